// Arbitrary bytes as the settings file: read as a key-value text and
// decrypted with both password encodings. Nothing may crash, hang or leak,
// and the text form of what was read must read again to the same text.

#include "cipher/PasswordCodec.h"
#include "core/KeyValueStore.h"
#include "core/dmMain.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace harkel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QByteArray first = KeyValueStore::FromBytes(bytes).ToBytes();
    const QByteArray second = KeyValueStore::FromBytes(first).ToBytes();
    if (first != second) {
        std::fprintf(stderr, "text form does not read back:\n%s\n%s\n", first.constData(), second.constData());
        std::abort();
    }
    if (bytes.size() >= PasswordCodec::kNonceSize) {
        for (PasswordEncoding encoding : {PasswordEncoding::Ascii, PasswordEncoding::Utf16LE}) {
            const PasswordCodec codec(GetSettingsKey(), encoding);
            if (codec.Decrypt(bytes).size() != bytes.size() - PasswordCodec::kNonceSize)
                std::abort();
        }
    }
    return 0;
}
