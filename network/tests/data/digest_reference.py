"""Reference digests of passwords over a challenge, computed with Python's own HMAC.

Usage: digest_reference.py CHALLENGE_HEX PASSWORD_HEX...   (passwords as hex of their UTF-8 bytes)

Prints one line a password: the standard HMAC-MD5 keyed with the password's UTF-16LE bytes, then the same with
the key cut to its first 64 bytes (the two differ only for keys longer than 64 bytes), both in hex.
"""

import hmac
import sys


def main():
    challenge = bytes.fromhex(sys.argv[1])
    for password_hex in sys.argv[2:]:
        key = bytes.fromhex(password_hex).decode("utf-8").encode("utf-16-le")
        standard = hmac.new(key, challenge, "md5").hexdigest()
        truncated = hmac.new(key[:64], challenge, "md5").hexdigest()
        print(standard, truncated)


if __name__ == "__main__":
    main()
