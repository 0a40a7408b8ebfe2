"""Clients of the calculation server, written from the wire format alone: every message is put together and taken
apart here with struct, zlib and hmac, independently of the program's code.

Usage: server_client.py SCENARIO SETUP.json

SETUP names the server's port, the program's major version and the jobs (a job text file, its strip's area and
the file of the data the strip must give back). Each scenario runs against the server and ends with exit code 0;
the first difference is printed and ends it with exit code 1.
"""

import hmac
import json
import os
import re
import socket
import struct
import sys
import threading
import time
import zlib

from wire_socket import Mismatch, WireSocket, message

TIMEOUT = 120


def open_client(setup):
    """A client of the setup's server, from the setup's source address when it names one."""
    return Client(setup["port"], setup.get("source"), setup.get("host", "127.0.0.1"))


def fail(code):
    return message(b"FAIL", struct.pack("<i", code))


GOOD = message(b"GOOD")
CALL = message(b"CALL")


class Job:
    def __init__(self, setup):
        with open(setup["text"], "rb") as f:
            self.text = f.read()
        self.area = setup["area"]
        with open(setup["data"], "rb") as f:
            self.data = f.read()

    def parm(self, source, text=None, checksum=None, length=None, area=None, payload=None):
        text = self.text if text is None else text
        checksum = zlib.crc32(text) if checksum is None else checksum
        length = len(text) if length is None else length
        area = self.area if area is None else area
        fixed = struct.pack("<iii4iiiI", 1, 0, 0, *area, source, length, checksum)
        if payload is None:
            payload = zlib.compress(text) if source == 0 else b""
        return message(b"PARM", fixed, payload)


class Client(WireSocket):
    def __init__(self, port, source=None, host="127.0.0.1"):
        super().__init__(socket.socket(socket.AF_INET, socket.SOCK_STREAM))
        self.sock.settimeout(TIMEOUT)
        if source:
            self.sock.bind((source, 0))
        self.sock.connect((host, port))

    def close(self):
        self.sock.close()

    def receive(self):
        header = self.recv_exact(8)
        tag, size = struct.unpack("<4si", header)
        return tag, self.recv_exact(size - 8)

    def expect(self, what, expected):
        got = self.recv_exact(len(expected))
        if got != expected:
            if got.startswith(b"FAIL") and len(got) == 8:
                got += self.recv_exact(4)
            raise Mismatch("%s: expected %r, got %r" % (what, expected, got))

    def ask(self, what, request, expected):
        """Sends Request and checks its reply; a CALL that comes first is counted, as a client does."""
        self.send(request)
        while True:
            tag, body = self.receive()
            if tag == b"CALL" and expected != CALL:
                self.calls += 1
                continue
            got = tag + struct.pack("<i", 8 + len(body)) + body
            if got != expected:
                raise Mismatch("%s: expected %r, got %r" % (what, expected, got))
            return

    def expect_end(self, what):
        try:
            data = self.sock.recv(1)
        except ConnectionResetError:
            return
        if data != b"":
            raise Mismatch("%s: the connection was not ended (%r)" % (what, data))

    def connect(self, major):
        self.ask("CONN", message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", major, 8)), GOOD)

    def status(self, data):
        """RQST: (pixels per second, finished, data)."""
        self.send(message(b"RQST", struct.pack("<i", -1 if data else 0)))
        while True:
            tag, body = self.receive()
            if tag == b"CALL":
                self.calls += 1
                continue
            if tag != b"STAT":
                raise Mismatch("RQST answered with %r %r" % (tag, body[:8]))
            whole, thousandths, finished, size = struct.unpack("<iiii", body[:16])
            payload = body[16:]
            if len(payload) != size:
                raise Mismatch("STAT carries %d bytes, says %d" % (len(payload), size))
            return whole + thousandths / 1000.0, finished != 0, zlib.decompress(payload) if payload else b""

    def wait_call(self):
        if self.calls > 0:
            self.calls -= 1
            return
        self.expect("CALL", CALL)

    calls = 0


def calculate(client, job, cached):
    """One strip from PARM to STOP; returns its data."""
    if not cached:
        client.ask("PARM from the cache", job.parm(1), fail(7))
    client.ask("PARM", job.parm(0 if not cached else 1), GOOD)
    client.ask("CALC", message(b"CALC"), GOOD)
    client.wait_call()
    speed, finished, data = client.status(True)
    if not finished:
        raise Mismatch("a strip that called back is not finished")
    client.ask("STOP", message(b"STOP"), GOOD)
    return data


def check_data(what, data, job):
    if data != job.data:
        raise Mismatch("%s: %d bytes of data differ from the client's %d" % (what, len(data), len(job.data)))


def protocol(setup):
    port, major = setup["port"], setup["major"]
    small, long = Job(setup["small"]), Job(setup["long"])
    c = Client(port)
    c.ask("KEEP before CONN", message(b"KEEP"), GOOD)
    for wrong in (b"ZTCLIENX" + struct.pack("<ii", major, 8), b"ZTCLIENT" + struct.pack("<ii", major + 1, 8),
                  b"ZTCLIENT" + struct.pack("<ii", major, 7)):
        c.ask("CONN not supported", message(b"CONN", wrong), fail(2))
    # Before the login nothing longer than 24 bytes is read as one message.
    for request in (message(b"PARM", bytes(16)), message(b"CALC"), message(b"RQST", bytes(4)), message(b"STOP"),
                    message(b"AUTH", bytes(16))):
        c.ask("before the login", request, fail(1))
    c.connect(major)
    c.ask("CONN twice", message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", major, 8)), fail(1))
    c.ask("junk tag", message(b"JUNK", bytes(30)), fail(1))
    for request in (message(b"CALC"), message(b"RQST", bytes(4)), message(b"STOP")):
        c.ask("no strip yet", request, fail(1))

    # Two strips in a row: the second waits for the first, which calls back; then the second runs and calls.
    c.ask("PARM from the cache", small.parm(1), fail(7))
    c.ask("PARM", small.parm(0), GOOD)
    c.ask("CALC", message(b"CALC"), GOOD)
    c.ask("PARM cached", small.parm(1), GOOD)
    c.ask("CALC queued", message(b"CALC"), GOOD)
    c.wait_call()
    speed, finished, data = c.status(True)
    if not finished:
        raise Mismatch("the first strip is not finished")
    check_data("first strip", data, small)
    c.ask("STOP", message(b"STOP"), GOOD)
    c.wait_call()
    check_data("second strip", c.status(True)[2], small)
    c.ask("STOP", message(b"STOP"), GOOD)

    # A long strip: its data while it runs, and it goes on; STOP starts the strip queued behind it, without CALL.
    c.ask("PARM long", long.parm(0), GOOD)
    c.ask("CALC long", message(b"CALC"), GOOD)
    time.sleep(0.3)
    speed, finished, data = c.status(True)
    if finished or len(data) != len(long.data):
        raise Mismatch("a running strip's data: finished %s, %d bytes" % (finished, len(data)))
    time.sleep(0.2)
    speed, finished, _ = c.status(False)
    if finished:
        raise Mismatch("the long strip ended")
    c.ask("PARM behind the long one", small.parm(1), GOOD)
    c.ask("CALC behind the long one", message(b"CALC"), GOOD)
    c.ask("STOP the long one", message(b"STOP"), GOOD)
    c.wait_call()
    check_data("strip after the stopped one", c.status(True)[2], small)
    c.ask("STOP", message(b"STOP"), GOOD)
    c.sock.settimeout(0.5)
    try:
        extra = c.sock.recv(8)
        raise Mismatch("unexpected %r after the last strip" % extra)
    except socket.timeout:
        pass
    c.sock.settimeout(TIMEOUT)
    c.ask("KEEP", message(b"KEEP"), GOOD)
    c.close()


def served(setup):
    """The server still answers and calculates (once the clients that went have made room)."""
    for attempt in range(50):
        try:
            c = Client(setup["port"])
            c.connect(setup["major"])
            break
        except (Mismatch, ConnectionResetError, BrokenPipeError):
            if attempt == 49:
                raise
            time.sleep(0.1)
    check_data("after the hostile clients", calculate(c, Job(setup["small"]), False), Job(setup["small"]))
    c.close()


def hostile(setup):
    port, major = setup["port"], setup["major"]
    small = Job(setup["small"])
    # Every tag cut short: a header that promises more than comes, then the end of the connection.
    for tag in (b"CONN", b"AUTH", b"PARM", b"CALC", b"RQST", b"STOP", b"KEEP", b"XXXX"):
        for cut in (2, 8, 12, 30):
            c = Client(port)
            if tag not in (b"CONN", b"AUTH", b"KEEP", b"XXXX"):
                c.connect(major)
            c.send((tag + struct.pack("<i", 48) + bytes(40))[:cut])
            c.close()
    # Fixed parts too short for their message.
    c = Client(port)
    c.ask("short CONN", message(b"CONN", b"ZTCLIENT"), fail(1))
    c.ask("size below a header", b"KEEP" + struct.pack("<i", -5), GOOD)
    c.connect(major)
    c.ask("short PARM", message(b"PARM", bytes(20)), fail(1))
    c.ask("short RQST", message(b"RQST"), fail(1))
    for junk in (b"\x00\x01\x02\x03", b"good", b"CALL", b"STAT", b"RQAU", b"FAIL"):
        c.ask("junk tag %r" % junk, message(junk, bytes(8)), fail(1))
    # Texts and areas the server must refuse.
    w, h = setup["width"], setup["height"]
    bomb = zlib.compress(bytes(64 * 1024 * 1024))
    for what, request in (
            ("area outside the image", small.parm(0, area=[0, 0, w + 1, h])),
            ("area turned over", small.parm(0, area=[10, 0, 5, h])),
            ("negative area", small.parm(0, area=[-4, 0, 5, h])),
            ("wrong checksum", small.parm(0, checksum=zlib.crc32(small.text) ^ 1)),
            ("longer than stated", small.parm(0, length=len(small.text) - 1)),
            ("shorter than stated", small.parm(0, length=len(small.text) + 1)),
            ("negative length", small.parm(0, length=-1)),
            ("far too long", small.parm(0, length=0x7FFFFFF0)),
            ("zip bomb", small.parm(0, length=1000000, payload=bomb)),
            ("no zlib", small.parm(0, payload=b"\x78\x9c" + bytes(100))),
            ("no job text", Job.parm(small, 0, text=b"no entries {" * 3))):
        c.ask(what, request, fail(5))
    # Start data that does not fit.
    resumable = small.text.replace(b"resumable=no", b"resumable=yes")
    c.ask("PARM resumable", Job.parm(small, 0, text=resumable), GOOD)
    for what, data in (("garbage start data", bytes(range(200))), ("cut start data", zlib.compress(bytes(100))[:-3]),
                       ("short start data", zlib.compress(bytes(10)))):
        c.ask(what, message(b"CALC", b"", data), fail(6))
    c.ask("STOP the refused strip", message(b"STOP"), GOOD)
    # A size no message has ends the connection.
    c.send(b"KEEP" + struct.pack("<i", 0x7FFFFFFF))
    c.expect_end("oversized message")
    c.close()
    served(setup)


def control(setup):
    """An entry name with ESC, a colour sequence and BEL in a job text: refused, as any missing entry."""
    small = Job(setup["small"])
    c = open_client(setup)
    c.connect(setup["major"])
    text = small.text.replace(b"Mandel", b"Man\x1b[31mdel\x07", 1)
    c.ask("PARM with control characters", Job.parm(small, 0, text=text), fail(5))
    c.close()


def oversized(setup):
    """Job texts for an image of 8192 x 8192 float colours with a 16 x 16 strip, on connections at once: refused;
    the next client is served."""
    small = Job(setup["small"])
    text = re.sub(rb"\bwidth=\d+", b"width=8192", small.text, count=1)
    text = re.sub(rb"\bheight=\d+", b"height=8192", text, count=1)
    text = re.sub(rb"\bformat=\w+", b"format=floatcolor", text, count=1)
    if b"width=8192" not in text or b"height=8192" not in text or b"format=floatcolor" not in text:
        raise Mismatch("the job text has no image size and format to change")
    clients = []
    for i in range(4):
        c = open_client(setup)
        c.connect(setup["major"])
        for strip in range(4):
            c.ask("oversized PARM", Job.parm(small, 0, text=text, area=[16 * strip, 0, 16 * strip + 16, 16]), fail(5))
        clients.append(c)
    for c in clients:
        c.close()
    served(setup)


def crowd(setup):
    """200 connections at once: each is served or closed; the server goes on."""
    port = setup["port"]
    clients = [Client(port) for _ in range(200)]
    answered = closed = 0
    for c in clients:
        try:
            c.send(message(b"KEEP"))
            tag, _ = c.receive()
            answered += tag == b"GOOD"
        except (Mismatch, ConnectionResetError, BrokenPipeError):
            closed += 1
    for c in clients:
        c.close()
    if answered + closed != 200 or answered < 100 or answered > 128:
        raise Mismatch("of 200 connections %d answered and %d were closed" % (answered, closed))
    served(setup)


def slow(setup):
    """A client sending a byte at a time holds only its own connection."""
    port, major = setup["port"], setup["major"]
    s = Client(port)
    request = message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", major, 8))
    half = len(request) // 2
    for byte in request[:half]:
        s.send(bytes([byte]))
        time.sleep(0.1)
    served(setup)
    for byte in request[half:]:
        s.send(bytes([byte]))
        time.sleep(0.1)
    s.expect("slow CONN", GOOD)
    # Gone half way through a message.
    s.send(message(b"PARM", bytes(40))[:20])
    s.close()
    served(setup)


def silence(setup):
    c = Client(setup["port"])
    c.connect(setup["major"])
    start = time.time()
    c.expect_end("silent client")
    waited = time.time() - start
    if waited < setup["silence"] * 0.9:
        raise Mismatch("closed after %.2f s of silence" % waited)


def digest(password, challenge):
    key = password.encode("utf-16-le")[:64]
    return hmac.new(key, challenge, "md5").digest()


def login(setup, password):
    c = open_client(setup)
    c.send(message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", setup["major"], 8)))
    tag, challenge = c.receive()
    if tag != b"RQAU" or len(challenge) != 16:
        raise Mismatch("CONN answered with %r" % tag)
    start = time.time()
    c.send(message(b"AUTH", digest(password, challenge)))
    tag, body = c.receive()
    return c, tag + body, time.time() - start


def passwords(setup):
    first = setup["delay"]
    # Waits before the reply: none, then the first delay after a wrong password, doubled after the next.
    for password, expected, wait in (("wrong", fail(4)[8:], 0), ("wronger", fail(4)[8:], first),
                                     (setup["password"], b"", 2 * first), (setup["password"], b"", 0)):
        c, reply, waited = login(setup, password)
        if expected:
            if reply != b"FAIL" + expected:
                raise Mismatch("wrong password answered %r" % reply)
            c.expect_end("after a wrong password")
        elif reply != b"GOOD":
            raise Mismatch("right password answered %r" % reply)
        if waited < wait * 0.9 or (wait == 0 and waited > first):
            raise Mismatch("the reply to %r came after %.2f s, expected %.2f s" % (password, waited, wait))
        c.close()


def rejected(setup):
    """The peer's address is not accepted: FAIL 3, and the connection stays open."""
    c = open_client(setup)
    for _ in range(2):
        c.ask("CONN from a rejected address", message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", setup["major"], 8)),
              fail(3))
    c.ask("KEEP", message(b"KEEP"), GOOD)
    c.close()


def refused(setup):
    try:
        Client(setup["port"], None, setup["host"])
    except ConnectionRefusedError:
        return
    raise Mismatch("%s:%d accepted a connection" % (setup["host"], setup["port"]))


def crowd_calculating(setup):
    """64 clients calculate at once, each its own strips."""
    small = Job(setup["small"])
    errors = []

    def run():
        try:
            c = open_client(setup)
            c.connect(setup["major"])
            for cached in (False, True):
                check_data("one of 64", calculate(c, small, cached), small)
            c.close()
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(repr(error))

    threads = [threading.Thread(target=run) for _ in range(64)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise Mismatch("%d of 64 clients failed: %s" % (len(errors), errors[0]))


SCENARIOS = {"protocol": protocol, "hostile": hostile, "crowd": crowd, "slow": slow, "silence": silence,
             "passwords": passwords, "rejected": rejected, "refused": refused, "many": crowd_calculating,
             "control": control, "oversized": oversized}


def main():
    with open(sys.argv[2]) as f:
        setup = json.load(f)
    try:
        SCENARIOS[sys.argv[1]](setup)
    except (Mismatch, OSError) as error:
        print("server client %s: %s" % (sys.argv[1], error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
