#!/usr/bin/python3
"""Runs PROGRAM in DIRECTORY on a pseudo-terminal (80 x 25, or ROWS rows from
$BENCH_ROWS) whose output is drained; prints the wall time in seconds, the
bytes that reached the terminal and the user CPU seconds of the program and
what it waited for: pty_run.py COMMAND... DIRECTORY

The terminal answers the program's question at once, as one that drew the
glyph asked about one cell wide would: the cursor position (ESC [ 6 n) with
ESC [ 1 ; 2 R, and the device attributes request that follows it (ESC [ c)
with ESC [ ? 1 ; 2 c, so that no run waits for an answer that does not
come. With BENCH_SILENT=1 it answers nothing, as a terminal that does not
know the questions, or whose answers are lost on the way."""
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
    rows = int(os.environ.get("BENCH_ROWS", "25"))
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    silent = os.environ.get("BENCH_SILENT") == "1"
    total = 0
    tail = b""
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
        # A question split across two reads is still one question, and one
        # whose end was in the last read was answered then; the answers go
        # in the order asked.
        seen = tail + chunk
        asked = []
        for question, answer in ((b"\x1b[6n", b"\x1b[1;2R"), (b"\x1b[c", b"\x1b[?1;2c")):
            where = seen.find(question)
            while where >= 0:
                if where + len(question) > len(tail):
                    asked.append((where, answer))
                where = seen.find(question, where + 1)
        for _, answer in sorted(asked) if not silent else ():
            os.write(master, answer)
        tail = seen[-3:]
    _, _, usage = os.wait4(pid, 0)
    print("%.3f %d %.3f" % (time.monotonic() - start, total, usage.ru_utime))


if __name__ == "__main__":
    main()
