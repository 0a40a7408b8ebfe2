"""What the test peers of the wire format share: messages put together with struct, and a socket read exactly."""

import struct


class Mismatch(Exception):
    pass


def message(tag, fixed=b"", payload=b""):
    return tag + struct.pack("<i", 8 + len(fixed) + len(payload)) + fixed + payload


class WireSocket:
    """A connected socket whose reads take exactly the bytes asked for."""

    def __init__(self, sock):
        self.sock = sock

    def send(self, data):
        self.sock.sendall(data)

    def recv_exact(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise Mismatch("connection ended after %d of %d bytes" % (len(data), count))
            data += chunk
        return data
