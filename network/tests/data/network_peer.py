"""The other end of a network rendering connection, written from the wire format alone: every message is put
together and taken apart here with struct and zlib, byte by byte, independently of the program's code.

Usage: network_peer.py PORT MAJOR_VERSION

Connects to 127.0.0.1:PORT and runs the conversation that NetworkConnection_test.cpp runs from its side; any
difference is printed and ends the peer with exit code 1.
"""

import socket
import struct
import sys
import zlib

from wire_socket import Mismatch, WireSocket, message

PARAMETER_TEXT = b"parameters {\r\nnetwork:\r\n  width=640\r\n}\r\n" * 20
START_DATA = bytes(range(256)) * 4
STATUS_DATA = b"0123456789"


class Peer(WireSocket):
    def __init__(self, port):
        super().__init__(socket.create_connection(("127.0.0.1", port), timeout=30))

    def expect(self, what, expected):
        got = self.recv_exact(len(expected))
        if got != expected:
            raise Mismatch("%s: expected %r, got %r" % (what, expected, got))

    def expect_with_payload(self, what, tag, fixed):
        """A message whose payload is not known in advance: checks header and fixed part, returns the payload."""
        header = self.recv_exact(8)
        got_tag, size = struct.unpack("<4si", header)
        if got_tag != tag:
            raise Mismatch("%s: tag %r, expected %r" % (what, got_tag, tag))
        self.expect(what + " fixed part", fixed)
        return self.recv_exact(size - 8 - len(fixed))

    def expect_end(self):
        if self.sock.recv(1) != b"":
            raise Mismatch("the connection was not ended")


def client_messages_to_server(peer, major):
    """The program sends the client's messages; the peer answers as a server would."""
    peer.expect("CONN", b"CONN" + struct.pack("<i", 24) + b"ZTCLIENT" + struct.pack("<ii", major, 8))
    challenge = bytes(range(16))
    peer.send(message(b"RQAU", challenge))

    digest = bytes(range(16, 32))
    peer.expect("AUTH", message(b"AUTH", digest))
    peer.send(message(b"CALL") + message(b"GOOD"))

    crc = zlib.crc32(PARAMETER_TEXT)
    fixed = struct.pack("<iii4iiiI", 3, -16, 32, 0, 0, 64, 480, 1, len(PARAMETER_TEXT), crc)
    peer.expect("PARM from the cache", message(b"PARM", fixed))
    peer.send(message(b"FAIL", struct.pack("<i", 7)))
    fixed = struct.pack("<iii4iiiI", 3, -16, 32, 0, 0, 64, 480, 0, len(PARAMETER_TEXT), crc)
    payload = peer.expect_with_payload("PARM with the text", b"PARM", fixed)
    text = zlib.decompress(payload)
    if text != PARAMETER_TEXT or zlib.crc32(text) != crc:
        raise Mismatch("PARM payload does not decompress to the text")
    peer.send(message(b"GOOD"))

    peer.expect("CALC without start data", message(b"CALC"))
    peer.send(message(b"GOOD"))
    payload = peer.expect_with_payload("CALC with start data", b"CALC", b"")
    if zlib.decompress(payload) != START_DATA:
        raise Mismatch("CALC payload")
    peer.send(message(b"FAIL", struct.pack("<i", 6)))

    peer.expect("RQST status only", message(b"RQST", struct.pack("<i", 0)))
    peer.send(message(b"CALL") + message(b"STAT", struct.pack("<iiii", 193, 217, 0, 0)))
    peer.expect("RQST with data", message(b"RQST", struct.pack("<i", -1)))
    # The data size field claims more than the payload holds.
    peer.send(message(b"STAT", struct.pack("<iiii", 7, 5, -1, 100), STATUS_DATA))

    peer.expect("KEEP", message(b"KEEP"))
    peer.send(message(b"STAT", struct.pack("<iiii", 1, 0, 0, 0)))
    peer.expect("STOP", message(b"STOP"))
    peer.send(message(b"GOOD"))

    # A 48-byte message that the program reads with a maximum of 24; it reads the rest as raw bytes.
    peer.send(message(b"XXXX", bytes(range(40))))
    # Sizes below a header, short FAIL and STAT.
    peer.send(b"GOOD" + struct.pack("<i", 3))
    peer.send(message(b"FAIL"))
    peer.send(message(b"STAT", struct.pack("<ii", 1, 2)))


def server_messages_to_client(peer):
    """The program sends the server's messages, then reads the client's messages that the peer sends."""
    peer.expect("RQAU", message(b"RQAU", bytes(range(100, 116))))
    peer.expect("STAT with data", message(b"STAT", struct.pack("<iiii", 193, 217, -1, len(STATUS_DATA)), STATUS_DATA))
    peer.expect("STAT without data", message(b"STAT", struct.pack("<iiii", 0, 500, 0, 0)))
    peer.expect("GOOD", message(b"GOOD"))
    peer.expect("FAIL", message(b"FAIL", struct.pack("<i", 4)))
    peer.expect("CALL", message(b"CALL"))

    peer.send(message(b"CONN", b"ZTCLIENT" + struct.pack("<ii", 5, 8)))
    peer.send(message(b"AUTH", bytes(range(200, 216))))
    fixed = struct.pack("<iii4iiiI", 2, 10, 20, 1, 2, 3, 4, 0, len(PARAMETER_TEXT), zlib.crc32(PARAMETER_TEXT))
    peer.send(message(b"PARM", fixed, zlib.compress(PARAMETER_TEXT)))
    peer.send(message(b"CALC", b"", zlib.compress(START_DATA)))
    peer.send(message(b"RQST", struct.pack("<i", -1)))
    peer.send(message(b"STOP") + message(b"KEEP"))

    # A message far beyond anything the protocol carries ends the connection.
    peer.send(b"STAT" + struct.pack("<i", 0x7FFFFFFF))
    peer.expect_end()


def main():
    port, major = int(sys.argv[1]), int(sys.argv[2])
    peer = Peer(port)
    try:
        client_messages_to_server(peer, major)
        server_messages_to_client(peer)
    except (Mismatch, OSError) as error:
        print("network peer: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
