"""A client of the calculation server that the server window's tests steer line by line.

Usage: server_window_client.py PORT MAJOR JOB.zpr

It connects and logs in (CONN), then prints "connected LOCALPORT". Commands on standard input, one a line:
"calc" sends the job as PARM and CALC and prints "calculating"; "stop" sends STOP and prints "stopped"; "conn [HOST
[SOURCE]]" connects again on a new connection (to HOST, default 127.0.0.1, from the local address SOURCE) and prints
what the server answered to CONN ("GOOD", "RQAU", "FAIL" and the error code) or "refused". The end of the input
closes the connection. Messages come from the network tests' wire format (server_client.py).
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "network", "tests", "data"))

from server_client import GOOD, Client  # noqa: E402
from wire_socket import message  # noqa: E402


def parm(text, width, height):
    fixed = struct.pack("<iii4iiiI", 1, 0, 0, 0, 0, width, height, 0, len(text), zlib.crc32(text))
    return message(b"PARM", fixed, zlib.compress(text))


def conn(major):
    return message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", major, 8))


def main():
    port, major = int(sys.argv[1]), int(sys.argv[2])
    with open(sys.argv[3], "rb") as f:
        text = f.read()
    client = Client(port)
    client.ask("CONN", conn(major), GOOD)
    print("connected %d" % client.sock.getsockname()[1], flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "calc":
            client.ask("PARM", parm(text, 64, 48), GOOD)
            client.ask("CALC", message(b"CALC"), GOOD)
            print("calculating", flush=True)
        elif command == "stop":
            client.ask("STOP", message(b"STOP"), GOOD)
            print("stopped", flush=True)
        elif command.split()[:1] == ["conn"]:
            words = command.split()
            host = words[1] if len(words) > 1 else "127.0.0.1"
            source = words[2] if len(words) > 2 else None
            try:
                other = Client(port, source, host)
            except ConnectionRefusedError:
                print("refused", flush=True)
                continue
            other.send(conn(major))
            tag, fixed = other.receive()
            other.close()
            if tag == b"FAIL":
                print("FAIL %d" % struct.unpack("<i", fixed[:4])[0], flush=True)
            else:
                print(tag.decode("latin-1"), flush=True)
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
