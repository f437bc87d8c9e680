#!/usr/bin/env python3
"""Writes the golden settings files of the cipher tests with an implementation
of the file layout that is independent of the C++ code (Python's
cryptography package, one AES block at a time). Run from this folder."""
import hashlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PASSWORD = "k9Tq2Wm4Zr7Lb8Nx3Vc"
NONCE = bytes.fromhex("0102030405060708")
PLAIN = ("\ufeff[دفتر مرکزی]\r\nSysName=Fin\r\nHostName=10.0.0.5\r\nHostPort=501\r\n"
         "HostUserName=admin\r\nHostPass=s3cret\r\n\r\n[Test]\r\nHostName=localhost\r\n\r\n").encode("utf-8")


def key_of(password_bytes):
    h = hashlib.sha1(password_bytes).digest()
    return h + h[:12]


def block(key, data):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def encrypt(key, nonce, plain):
    iv = nonce + bytes(8)
    if len(plain) < 16:
        enc = Cipher(algorithms.AES(key), modes.CFB8(iv)).encryptor()
        return nonce + enc.update(plain) + enc.finalize()
    out, cv, n = b"", iv, len(plain)
    r = n % 16
    full = n if r == 0 else n - r - 16
    for i in range(0, full, 16):
        cv = block(key, xor(plain[i:i + 16], cv))
        out += cv
    if r:
        stolen = block(key, xor(plain[full:full + 16], cv))
        out += block(key, xor(plain[full + 16:] + stolen[r:], cv)) + stolen[:r]
    return nonce + out


assert len(PLAIN) % 16 != 0
with open("settings-ascii.bin", "wb") as f:
    f.write(encrypt(key_of(PASSWORD.encode("ascii")), NONCE, PLAIN))
with open("settings-utf16.bin", "wb") as f:
    f.write(encrypt(key_of(PASSWORD.encode("utf-16-le")), NONCE, PLAIN))
with open("settings-plain.txt", "wb") as f:
    f.write(PLAIN)
