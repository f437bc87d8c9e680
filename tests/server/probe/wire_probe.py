#!/usr/bin/env python3
"""An independent client of ztserver's wire protocol that behaves as an
attacker would, for measuring what the server holds up to.

Starts its own ztserver (the program given, usually a release build) on a
free loopback port with a fresh demo database, runs one scenario and prints
its figures: the server's resident memory (now and at its peak), times and
counts. Only loopback is ever addressed.

    wire_probe.py build-release/bin/ztserver SCENARIO

Scenarios: neverread-connect, neverread-ping, neverread-login, bigframe,
attach, errortext, docfields, rules, locks, slots-passport, slots-anonymous,
slots-plain, spray, connect-refusals, passports, lockout-name,
lockout-transport, idle-addresses, admission-passports.
"""

import json
import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

ADMIN, ACCOUNTANT, SUPERVISOR, INSPECTOR = "مدیر", "حسابدار", "سرپرست", "بازرس"
PASSWORD = "1234"
M = "TZTServerMethods."


class Server:
    def __init__(self, program, extra=()):
        self.dir = tempfile.TemporaryDirectory(prefix="wire-probe-")
        self.proc = subprocess.Popen(
            [program, "--port", "0", "--db", os.path.join(self.dir.name, "zt.db"), "--seed-demo", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        self.port = int(re.search(r"port (\d+)", line).group(1))
        self.peak = 0
        self._watching = True
        threading.Thread(target=self._watch, daemon=True).start()

    def _status(self, key):
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith(key + ":"):
                        return int(line.split()[1]) // 1024
        except OSError:
            pass
        return 0

    def rss(self):
        return self._status("VmRSS")

    def hwm(self):
        return self._status("VmHWM")

    def _watch(self):
        while self._watching:
            self.peak = max(self.peak, self.rss())
            time.sleep(0.02)

    def db(self):
        return os.path.join(self.dir.name, "zt.db")

    def stop(self):
        self._watching = False
        self.proc.terminate()
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def frame(obj):
    body = obj if isinstance(obj, bytes) else json.dumps(obj, ensure_ascii=False).encode()
    return struct.pack(">I", len(body)) + body


class Client:
    _ids = 0

    def __init__(self, port, address="127.0.0.1", timeout=30):
        ctx = ssl.create_default_context()
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(address, 0))
        self.sock = ctx.wrap_socket(raw)
        self.sock.settimeout(timeout)

    def send(self, data):
        self.sock.sendall(data)

    def recv(self):
        head = self._exact(4)
        return json.loads(self._exact(struct.unpack(">I", head)[0]))

    def _exact(self, n):
        out = bytearray()
        while len(out) < n:
            chunk = self.sock.recv(min(n - len(out), 1 << 20))
            if not chunk:
                raise ConnectionError("closed")
            out += chunk
        return bytes(out)

    def call(self, method, params):
        Client._ids += 1
        self.send(frame({"jsonrpc": "2.0", "id": Client._ids, "method": method, "params": params}))
        return self.recv()

    def connect(self, user="ZTVer3", password="7093"):
        return self.call("$connect", {"protocol": 1, "user": user, "password": password, "appName": "probe"})

    def login(self, user, password=PASSWORD):
        self.connect()
        r = self.call(M + "CanUseZTServer", ["Demo", "", "", ""])
        passport = r["result"]["io"][0]
        r = self.call(M + "Login", [user, password, passport, ""])
        return r["result"]["return"], r["result"]["io"][0]

    def relogin(self, passport):
        return self.call(M + "ReLogin", [passport])["result"]["return"]

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def signed_in(port, user):
    c = Client(port)
    code, passport = c.login(user)
    assert code == 0, (user, code)
    return c, passport


def fields_json(count=0, extra=None):
    rows = [
        ("DocNo", "258", "7"), ("DocDate", "7", "1403/01/05"), ("Description", "258", "probe"),
        ("AccountNo", "258", "1101"), ("CreditAccountNo", "258", "4101"),
        ("Debit", "20", "100"), ("Credit", "20", "100"),
    ]
    rows += [(f"F{i}", "258", "x") for i in range(count)]
    rows += extra or []
    return json.dumps([{"FieldName": n, "FieldType": t, "FieldValue": v} for n, t, v in rows])


def report(name, **figures):
    print(name + ": " + ", ".join(f"{k}={v}" for k, v in figures.items()), flush=True)


# ---- memory

def never_read(server, kind, seconds=float(os.environ.get("PROBE_SECONDS", "10.5"))):
    c = Client(server.port, timeout=2)
    if kind == "login":
        c.login(INSPECTOR)
        body = frame({"jsonrpc": "2.0", "id": 1, "method": "$ping"})
    elif kind == "ping":
        body = frame({"jsonrpc": "2.0", "id": 1, "method": "$ping"})
    else:
        size = 60_000 if kind == "connect60k" else 900_000
        body = frame({"jsonrpc": "2.0", "id": 1, "method": "$connect", "params": {"protocol": "x" * size}})
    batch = body * max(1, 256 * 1024 // len(body))
    before = server.rss()
    sent = 0
    end = time.time() + seconds
    while time.time() < end:
        try:
            c.send(batch)
            sent += len(batch)
        except (socket.timeout, ssl.SSLError, OSError):
            if server.proc.poll() is not None:
                break
            time.sleep(0.05)
            try:
                c.sock.settimeout(2)
            except OSError:
                break
    report(f"neverread-{kind}", before_mb=before, peak_mb=server.peak, sent_mb=sent >> 20, after_mb=server.rss())
    c.close()


def big_frame(server, parallel=tuple(int(n) for n in os.environ.get("PROBE_PARALLEL", "1,4").split(","))):
    for n in parallel:
        clients = [signed_in(server.port, INSPECTOR)[0] for _ in range(n)]
        items = int(float(os.environ.get("PROBE_MB", "60")) * 1024 * 1024 / 3)
        body = b'{"jsonrpc":"2.0","id":1,"method":"$ping","params":[' + b"{}," * (items - 1) + b"{}]}"
        before = server.rss()
        server.peak = 0

        def one(c):
            try:
                c.send(frame(body))
                c.recv()
            except Exception as e:  # noqa: BLE001
                print("  ", type(e).__name__, e)

        ts = [threading.Thread(target=one, args=(c,)) for c in clients]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        time.sleep(1)
        report(f"bigframe-{n}x{len(body) >> 20}MiB", before_mb=before, peak_mb=server.peak, after_mb=server.rss())
        for c in clients:
            c.close()


def attach(server):
    c, _ = signed_in(server.port, ADMIN)
    r = c.call(M + "TempSaveDoc", [0, "Voucher", fields_json(), ""])
    doc = r["result"]["return"]
    c.close()
    import base64
    data = base64.b64encode(b"%PDF-" + os.urandom(46 * 1024 * 1024)).decode()
    clients = [signed_in(server.port, ADMIN)[0] for _ in range(4)]
    before = server.rss()
    server.peak = 0
    answers = []

    def one(cl):
        try:
            answers.append(cl.call(M + "SaveDocAttach", [doc, "Voucher", data, "pdf", ""])["result"]["io"][0][:60])
        except Exception as e:  # noqa: BLE001
            answers.append(f"{type(e).__name__}")

    ts = [threading.Thread(target=one, args=(cl,)) for cl in clients]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    time.sleep(2)
    report(f"attach-4x{len(data) >> 20}MB", before_mb=before, peak_mb=server.peak, after_mb=server.rss(),
           answer=answers[0] if answers else None)


def error_text(server):
    c, _ = signed_in(server.port, ACCOUNTANT)
    for n in (1_000_000,):
        bad = "[" + ",".join(["1"] * n) + "]"
        t = time.time()
        r = c.call(M + "GetDocList", ["Voucher", "dcTemp", bad, "", ""])
        took = time.time() - t
        text = r["result"]["io"][1] if "result" in r else json.dumps(r)
        report(f"errortext-{n}", filter_mb=round(len(bad) / 1e6, 1), seconds=round(took, 2),
               error_chars=len(text), peak_mb=server.peak)


# ---- one document

def timed_save_and_read(port, who=SUPERVISOR, rounds=5):
    c, _ = signed_in(port, who)
    saves, reads = [], []
    doc = 0
    for _ in range(rounds):
        t = time.time()
        r = c.call(M + "TempSaveDoc", [0, "Voucher", fields_json(), ""])
        saves.append(time.time() - t)
        doc = r["result"]["return"]
        t = time.time()
        c.call(M + "GetDoc", [doc, "Voucher", "dcTemp", "naGoto", "", -1, "", False])
        reads.append(time.time() - t)
    c.close()
    return round(1000 * sorted(saves)[rounds // 2], 1), round(1000 * sorted(reads)[rounds // 2], 1)


def doc_fields(server, count=700_000):
    save_ms, read_ms = timed_save_and_read(server.port)
    c, _ = signed_in(server.port, ACCOUNTANT)
    body = fields_json(count)
    logins = []

    def login_meanwhile():
        time.sleep(0.5)
        for _ in range(3):
            t = time.time()
            lc = Client(server.port)
            try:
                code, _ = lc.login(SUPERVISOR)
            except Exception as e:  # noqa: BLE001
                code = type(e).__name__
            logins.append((code, round(time.time() - t, 1)))
            lc.close()

    th = threading.Thread(target=login_meanwhile)
    th.start()
    t = time.time()
    r = c.call(M + "TempSaveDoc", [0, "Voucher", body, ""])
    took = time.time() - t
    th.join()
    answer = r["result"]["return"] if "result" in r else r["error"]["message"][:80]
    message = r["result"]["io"][0][:80] if "result" in r else ""
    save_after, read_after = timed_save_and_read(server.port)
    names = subprocess.run(["sqlite3", server.db(), "SELECT count(*) FROM doc_field_names"],
                           capture_output=True, text=True).stdout.strip()
    t = time.time()
    c.call(M + "GetZTDocsFieldsName", ["", ""])
    fields_name = round(time.time() - t, 1)
    report(f"docfields-{count}", frame_mb=len(body) >> 20, save_seconds=round(took, 1), answer=answer,
           message=message, logins_meanwhile=logins, save_ms_before=save_ms, read_ms_before=read_ms,
           save_ms_after=save_after, read_ms_after=read_after, field_name_rows=names,
           fieldsname_seconds=fields_name, peak_mb=server.peak)


def rules(server, count=200_000):
    save_ms, _ = timed_save_and_read(server.port)
    c, _ = signed_in(server.port, ADMIN)
    doc = json.dumps({"Rules": [{"Kind": "Required", "Field": f"F{i}", "Level": "elInformation",
                                 "Message": "m"} for i in range(count)]})
    r = c.call(M + "SetConsistencyScript", ["Voucher", doc, ""])
    answer = r["result"]["return"] if "result" in r else r["error"]["message"][:80]
    message = r["result"]["io"][0][:80] if "result" in r else ""
    save_after, _ = timed_save_and_read(server.port)
    report(f"rules-{count}", rules_mb=len(doc) >> 20, answer=answer, message=message, save_ms_before=save_ms,
           save_ms_after=save_after)


# ---- locks

def locks(server):
    c, _ = signed_in(server.port, ACCOUNTANT)
    last = c.call(M + "GetEdgyDocID", ["Voucher", "dcTemp", "naLast", ""])["result"]["return"]
    t = time.time()
    locked = sum(1 for i in range(1, 2001) if c.call(M + "LockDoc", ["Voucher", last + i])["result"]["return"])
    odd = [c.call(M + "LockDoc", ["Voucher", v])["result"]["return"] for v in (-5, 2 ** 62)]
    took = time.time() - t
    s, _ = signed_in(server.port, SUPERVISOR)
    new = s.call(M + "TempSaveDoc", [0, "Voucher", fields_json(), ""])["result"]["return"]
    again = s.call(M + "TempSaveDoc", [new, "Voucher", fields_json(), ""])["result"]
    rows = subprocess.run(["sqlite3", server.db(), "SELECT count(*) FROM doc_locks"],
                          capture_output=True, text=True).stdout.strip()
    report("locks", locked_of_2000=locked, odd_ids=odd, seconds=round(took, 1), new_doc=new,
           save_again=again["return"], message=again["io"][0], lock_rows=rows)


# ---- connection slots

def held(port, make, limit=1100):
    kept = []
    for _ in range(limit):
        try:
            kept.append(make())
        except Exception:  # noqa: BLE001
            break
    return kept


def second_user(port):
    t = time.time()
    try:
        c = Client(port, timeout=5)
        code, _ = c.login(SUPERVISOR)
        c.close()
    except Exception as e:  # noqa: BLE001
        code = type(e).__name__
    return code, round(time.time() - t, 2)


def slots_passport(server):
    first, passport = signed_in(server.port, INSPECTOR)

    def make():
        c = Client(server.port, timeout=3)
        c.connect()
        if not c.relogin(passport):
            c.close()
            raise RuntimeError("refused")
        return c

    t = time.time()
    kept = held(server.port, make)
    report("slots-passport", held=len(kept), seconds=round(time.time() - t, 1), second_user=second_user(server.port))
    for c in kept:
        c.close()


def slots_anonymous(server):
    kept = []
    for a in range(17):
        addr = f"127.0.0.{a + 2}"

        def make():
            c = Client(server.port, address=addr, timeout=3)
            c.connect()
            return c

        kept += held(server.port, make, 80)
    report("slots-anonymous", held=len(kept), second_user=second_user(server.port))
    for c in kept:
        c.close()


def slots_plain(server):
    plain = []
    for _ in range(64):
        s = socket.create_connection(("127.0.0.1", server.port), timeout=3)
        plain.append(s)
    t = time.time()
    code = second_user(server.port)
    # How long the server keeps a connection that never starts TLS.
    s = plain[0]
    s.settimeout(30)
    try:
        s.recv(1)
    except OSError:
        pass
    report("slots-plain", second_user=code, plain_closed_after_s=round(time.time() - t, 1))
    for s in plain:
        s.close()


# ---- throttling

def spray(server, seconds=10):
    tried = 0
    t = time.time()
    c = Client(server.port)
    c.connect()
    passport = c.call(M + "CanUseZTServer", ["Demo", "", "", ""])["result"]["io"][0]
    while time.time() - t < seconds:
        r = c.call(M + "Login", [f"name{tried}", PASSWORD, passport, ""])
        tried += 1
        if tried % 2 == 0:
            r = c.call(M + "Login", [INSPECTOR, PASSWORD, passport, ""])
    checked = subprocess.run(["sqlite3", server.db(), "SELECT count(*) FROM log WHERE message LIKE '%name%'"],
                             capture_output=True, text=True).stdout.strip()
    report("spray", names_tried=tried, logged_checks=checked, seconds=seconds)


def connect_refusals(server, seconds=3):
    c = Client(server.port)
    n = 0
    t = time.time()
    while time.time() - t < seconds:
        c.connect("demo", "wrong")
        n += 1
    t2 = time.time()
    ok = "result" in c.connect("demo", "secret")
    logged = subprocess.run(["sqlite3", server.db(), "SELECT count(*) FROM log WHERE action = 'error'"],
                            capture_output=True, text=True).stdout.strip()
    report("connect-refusals", refusals_per_second=round(n / seconds), right_pair_accepted=ok,
           right_pair_seconds=round(time.time() - t2, 2), logged=logged)


def passports(server, count=2000):
    c = Client(server.port)
    t = time.time()
    for _ in range(count):
        c.connect()
        p = c.call(M + "CanUseZTServer", ["Demo", "", "", ""])["result"]["io"][0]
        c.call(M + "Login", [INSPECTOR, PASSWORD, p, ""])
    rows = subprocess.run(["sqlite3", server.db(), "SELECT count(*) FROM passports"],
                          capture_output=True, text=True).stdout.strip()
    report("passports", logins=count, per_second=round(count / (time.time() - t)), kept_passports=rows)


# ---- rightful users beside an attack

def hammer(port, addresses, request, first=None, stop=None):
    """Threads that send the request as fast as the server answers, one
    connection per address given, until stop is set; returns the threads and
    a list whose length counts the answers."""
    answered = []

    def run(address):
        try:
            c = Client(port, address=address, timeout=30)
            if first:
                first(c)
            while not stop.is_set():
                c.call(*request)
                answered.append(1)
        except Exception:  # noqa: BLE001
            pass

    threads = [threading.Thread(target=run, args=(a,), daemon=True) for a in addresses]
    for t in threads:
        t.start()
    return threads, answered


def timed(attempt):
    t = time.time()
    try:
        ok = attempt()
    except Exception:  # noqa: BLE001
        ok = False
    return ok, time.time() - t


def log_rows(server, where):
    out = subprocess.run(["sqlite3", server.db(), f"SELECT message FROM log WHERE {where}"],
                         capture_output=True, text=True).stdout.splitlines()
    counted = sum(int(m.group(1)) if (m := re.search(r"؛ (\d+) ", line)) else 1 for line in out)
    return len(out), counted


def lockout_name(server, rounds=15):
    stop = threading.Event()
    threads, answered = hammer(server.port, ["127.3.0.1", "127.3.0.1", "127.3.0.2", "127.3.0.2"],
                               (M + "Login", [ADMIN, "wrong", "", ""]), first=lambda c: c.connect(), stop=stop)
    time.sleep(1)
    results = []
    for _ in range(rounds):
        results.append(timed(lambda: Client(server.port, timeout=15).login(ADMIN)[0] == 0))
        time.sleep(2)
    stop.set()
    for t in threads:
        t.join()
    attempts = len(answered)
    server.stop()
    rows, counted = log_rows(server, "action = 'error'")
    report("lockout-name", logins_ok_within_2s=f"{sum(ok and t <= 2 for ok, t in results)}/{rounds}",
           slowest_login_s=round(max(t for _, t in results), 2), attempts=attempts,
           attempts_per_s=round(attempts / (rounds * 2 + 1)), log_rows=rows, attempts_logged=counted)


def lockout_transport(server, rounds=15):
    stop = threading.Event()
    threads, answered = hammer(server.port, ["127.4.0.1", "127.4.0.1", "127.4.0.2", "127.4.0.2"],
                               ("$connect", {"protocol": 1, "user": "tu", "password": "wrong"}), stop=stop)
    time.sleep(1)
    results = []
    for _ in range(rounds):
        results.append(timed(lambda: "result" in Client(server.port, timeout=15).connect("tu", "tp")))
        time.sleep(2)
    stop.set()
    for t in threads:
        t.join()
    report("lockout-transport", connects_ok_within_2s=f"{sum(ok and t <= 2 for ok, t in results)}/{rounds}",
           slowest_connect_s=round(max(t for _, t in results), 2), wrong_attempts=len(answered))


def idle_addresses(server, count=800, logins=20):
    idle = []
    for i in range(count):
        try:
            c = Client(server.port, address=f"127.1.{i // 250}.{i % 250 + 1}", timeout=5)
            c.connect()
            idle.append(c)
        except Exception:  # noqa: BLE001
            pass
    time.sleep(0.5)

    def alive(c):
        try:
            return "result" in c.call("$ping", [])
        except Exception:  # noqa: BLE001
            return False

    held_before = sum(alive(c) for c in idle)
    fresh = [timed(lambda i=i: Client(server.port, address=f"127.2.0.{i + 1}", timeout=5).login(INSPECTOR)[0] == 0)
             for i in range(logins)]
    neighbour = timed(lambda: Client(server.port, address="127.1.0.7", timeout=5).login(INSPECTOR)[0] == 0)
    here = timed(lambda: Client(server.port, timeout=5).login(SUPERVISOR)[0] == 0)
    report("idle-addresses", idle_opened=len(idle), idle_held=held_before,
           fresh_ok_within_2s=f"{sum(ok and t <= 2 for ok, t in fresh)}/{logins}",
           slowest_fresh_s=round(max(t for _, t in fresh), 2), from_idle_address=neighbour[0], from_here=here[0],
           rss_mb=server.rss())
    for c in idle:
        c.close()


def admission_passports(server, calls=200_000, connections=8):
    time.sleep(0.5)
    before = server.rss()
    per = calls // connections

    def run(n):
        c = Client(server.port, address=f"127.6.0.{n + 1}")
        c.connect()
        for i in range(per):
            if i % 2:
                c.connect()
                c.call(M + "CanUseZTServer", ["Demo", "", "", ""])
            else:
                Client._ids += 1
                c.send(frame({"jsonrpc": "2.0", "id": Client._ids, "method": M + "CanUseZTServer",
                              "params": ["Demo", "", "", ""], "session": {"protocol": 1}}))
                c.recv()
        c.close()

    t = time.time()
    threads = [threading.Thread(target=run, args=(n,)) for n in range(connections)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    report("admission-passports", calls=per * connections, seconds=round(time.time() - t, 1), before_mb=before,
           after_mb=server.rss(), peak_mb=server.peak)


SCENARIOS = {
    "neverread-connect": lambda s: never_read(s, "connect"),
    "neverread-connect60k": lambda s: never_read(s, "connect60k"),
    "neverread-ping": lambda s: never_read(s, "ping"),
    "neverread-login": lambda s: never_read(s, "login"),
    "bigframe": big_frame,
    "attach": attach,
    "errortext": error_text,
    "docfields": doc_fields,
    "rules": rules,
    "locks": locks,
    "slots-passport": slots_passport,
    "slots-anonymous": slots_anonymous,
    "slots-plain": slots_plain,
    "spray": spray,
    "connect-refusals": connect_refusals,
    "passports": passports,
    "lockout-name": lockout_name,
    "lockout-transport": lockout_transport,
    "idle-addresses": idle_addresses,
    "admission-passports": admission_passports,
}


def main():
    program, scenario = sys.argv[1], sys.argv[2]
    extra = {"connect-refusals": ["--transport-user", "demo", "--transport-password", "secret"],
             "lockout-transport": ["--transport-user", "tu", "--transport-password", "tp"]}.get(scenario, [])
    server = Server(program, extra)
    try:
        time.sleep(0.3)
        report("start", rss_mb=server.rss())
        SCENARIOS[scenario](server)
    finally:
        server.stop()


if __name__ == "__main__":
    main()
