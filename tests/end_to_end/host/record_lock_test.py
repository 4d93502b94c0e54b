"""Beside a live board: while another program holds a write lock over a
conference's description or network, as a board in a DOS emulator holds one
while it rewrites the record, the run refuses that read with 70 "Permission
denied" and keeps the complete lines before it. A lock elsewhere in the
record, or one given back before the run, stops nothing."""
import fcntl
import os
import struct
import subprocess
import unittest

import quorvalist_test
from quorvalist_test import PROGRAM, RUN, BoardTest, ListingPipe, board, wait_until, waiting_to_write

RECORD = 256
DESCRIPTION = 20  # the field's offset in its record
NETWORK = 61
FIELD = 41


def flock(kind, start, length):
    """A struct flock of `kind` over `length` bytes from `start`."""
    return struct.pack("hhxxxxqqixxxx", kind, os.SEEK_SET, start, length, 0)


class RecordLocks(BoardTest):
    def setUp(self):
        super().setUp()
        self.data, self.lines = board(100, b"Conference %d", b"Net %d")
        self.write("mconf.dat", self.data)

    def lock(self, kind, start, length):
        """The test takes a write lock on mconf.dat as a program of its own:
        an open-file-description lock (`ofd`) or a classic POSIX lock; it is
        held until the test ends, or given back at once with `released`."""
        handle = os.open(self.path("mconf.dat"), os.O_RDWR)
        self.addCleanup(os.close, handle)
        if kind == "ofd":
            if not hasattr(fcntl, "F_OFD_SETLK"):
                self.skipTest("this host has no open-file-description locks")
            fcntl.fcntl(handle, fcntl.F_OFD_SETLK, flock(fcntl.F_WRLCK, start, length))
        else:
            fcntl.lockf(handle, fcntl.LOCK_EX | fcntl.LOCK_NB, length, start, os.SEEK_SET)
        return handle

    def release(self, kind, handle, start, length):
        if kind == "ofd":
            fcntl.fcntl(handle, fcntl.F_OFD_SETLK, flock(fcntl.F_UNLCK, start, length))
        else:
            fcntl.lockf(handle, fcntl.LOCK_UN, length, start, os.SEEK_SET)

    def run_program(self):
        return subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN)

    def test_a_locked_field_is_refused_and_a_lock_elsewhere_stops_nothing(self):
        fiftieth = 49 * RECORD
        cases = (
            # where, the bytes locked, the step that fails (None: the run ends well)
            ("the description", fiftieth + DESCRIPTION, FIELD, "0063"),
            ("one byte of the description", fiftieth + DESCRIPTION + 40, 1, "0063"),
            ("the network", fiftieth + NETWORK, FIELD, "0081"),
            ("the bytes before the fields", fiftieth, DESCRIPTION, None),
            ("the bytes after the fields", fiftieth + NETWORK + FIELD, RECORD - NETWORK - FIELD, None),
        )
        for kind in ("ofd", "classic"):
            for where, start, length, step in cases + (("a lock given back", fiftieth, RECORD, "released"),):
                with self.subTest(kind=kind, where=where):
                    if os.path.exists(self.path("conflist.txt")):
                        os.remove(self.path("conflist.txt"))
                    handle = self.lock(kind, start, length)
                    try:
                        if step == "released":
                            self.release(kind, handle, start, length)
                            step = None
                        result = self.run_program()
                    finally:
                        self.release(kind, handle, 0, 0)
                    listing = self.read("conflist.txt")
                    if step is None:
                        self.assertEqual(result.returncode, 0, result.stdout[-300:])
                        self.assertEqual(listing, self.lines)
                    else:
                        self.assertEqual(result.returncode, 70, result.stdout[-300:])
                        self.assertRegex(result.stdout.decode("latin-1"),
                                         r"Permission denied in module QUORVALS at address "
                                         r"[0-9A-F]{4}:%s\r\n" % step)
                        # The 49 complete lines before the locked record.
                        self.assertEqual(listing, b"".join(self.lines.splitlines(True)[:49]))

    def test_the_run_takes_no_lock_the_board_could_wait_for(self):
        # Held in its middle, blocked writing to a listing that is a full
        # pipe, the run holds no lock: the board locks the whole file at
        # once, and gives it back before the run reads on.
        data, lines = board(3000, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        pipe = ListingPipe(self)
        program = subprocess.Popen([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL)
        self.addCleanup(program.kill)
        wait_until(lambda: pipe.has_data() and waiting_to_write(program.pid), pid=program.pid)
        for kind in ("ofd", "classic"):
            handle = self.lock(kind, 0, 0)
            self.release(kind, handle, 0, 0)

        def read_to_the_end():
            pipe.read()
            return pipe.ended

        wait_until(read_to_the_end, timeout=RUN, what="the listing's end")
        self.assertEqual(program.wait(timeout=RUN), 0)
        self.assertEqual(pipe.read(), lines)


if __name__ == "__main__":
    quorvalist_test.main()
