"""Runs a program on a pseudo-terminal and types lines into it, as a person at a terminal would.

Usage: settings_on_terminal.py LINE1 LINE2 -- PROGRAM ARGUMENTS...

Each line is typed after the program asked for it (a prompt ending in ": ") with echo off. Everything the program
wrote to the terminal is printed to standard output; the exit code is the program's.
"""

import os
import pty
import sys
import termios
import time

TIMEOUT = 20


def read_until_prompt(fd, seen):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            return seen, False
        if not chunk:
            return seen, False
        seen += chunk
        if seen.rstrip(b"\r\n").endswith(b":") or seen.endswith(b": "):
            return seen, True
    return seen, False


def main():
    split = sys.argv.index("--")
    lines, program = sys.argv[1:split], sys.argv[split + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(program[0], program)
    seen = b""
    for line in lines:
        seen, asked = read_until_prompt(fd, seen)
        if not asked:
            break
        if termios.tcgetattr(fd)[3] & termios.ECHO:
            sys.stdout.write("echo was on\n")
        os.write(fd, line.encode() + b"\n")
        seen += b"|"
    while True:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(seen.decode("utf-8", "replace"))
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
