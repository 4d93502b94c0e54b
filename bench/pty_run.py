#!/usr/bin/python3
"""Runs PROGRAM in DIRECTORY on an 80 x 25 pseudo-terminal whose output is
drained; prints the wall time in seconds and the bytes that reached the
terminal: pty_run.py COMMAND... DIRECTORY"""
import fcntl
import os
import pty
import struct
import sys
import termios
import time


def main():
    command, directory = sys.argv[1:-1], sys.argv[-1]
    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execvp(command[0], command)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    total = 0
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
    os.waitpid(pid, 0)
    print("%.3f %d" % (time.monotonic() - start, total))


if __name__ == "__main__":
    main()
