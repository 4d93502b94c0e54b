"""A lock taken between any two of the run's calls on mconf.dat: a preloaded
shim counts the program's lock questions and reads, and just before a chosen
one takes a write lock over a field from an open file description of its
own. The locked field is refused at its own step, with exactly the lines
before its record listed, whenever a question covering it was still to come;
the one question over a record and the next refuses nothing by itself, and
the network of the record that ends the list is never refused."""
import os
import subprocess
import unittest

import quorvalist_test
from quorvalist_test import PROGRAM, RUN, BoardTest, board, skip

SHIM = os.environ.get("QUORVALIST_LOCK_SHIM", "")
RECORD = 256
DESCRIPTION = 20
NETWORK = 61
FIELD = 41


class LockGaps(BoardTest):
    def setUp(self):
        super().setUp()
        self.data, self.lines = board(3, b"Conference %d", b"Net %d")
        self.write("mconf.dat", self.data)
        self.trace = self.path("trace")

    def run_with_lock(self, at=0, start=0, length=0):
        if os.path.exists(self.trace):
            os.remove(self.trace)
        if os.path.exists(self.path("conflist.txt")):
            os.remove(self.path("conflist.txt"))
        environment = dict(os.environ, LD_PRELOAD=SHIM, LOCK_SHIM_FILE=self.path("mconf.dat"),
                           LOCK_SHIM_TRACE=self.trace, LOCK_SHIM_AT=str(at),
                           LOCK_SHIM_START=str(start), LOCK_SHIM_LENGTH=str(length),
                           ASAN_OPTIONS="verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""))
        result = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                capture_output=True, env=environment, timeout=RUN)
        with open(self.trace) as trace:
            calls = [(kind, int(offset), int(size)) for kind, offset, size in
                     (line.split() for line in trace)]
        return result, calls

    def test_one_question_per_record_and_each_gap_refused_at_its_field(self):
        result, unlocked = self.run_with_lock()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("conflist.txt"), self.lines)
        self.assertEqual(unlocked, [
            ("Q", 20, 41), ("R", 20, 41), ("Q", 61, 41), ("R", 61, 41), ("Q", 20, 338),
            ("R", 276, 41), ("R", 317, 41), ("Q", 276, 338),
            ("R", 532, 41), ("R", 573, 41), ("Q", 532, 338),
            ("R", 788, 41), ("Q", 788, 41)])
        lines = self.lines.splitlines(True)
        regions = (
            # what, start, length, its record, the refusal's step (None: never refused)
            ("record 0's description", DESCRIPTION, FIELD, 0, "0063"),
            ("record 0's network", NETWORK, FIELD, 0, "0081"),
            ("record 1's description", RECORD + DESCRIPTION, FIELD, 1, "0063"),
            ("the last byte of record 1's network", RECORD + NETWORK + 40, 1, 1, "0081"),
            ("record 2's description", 2 * RECORD + DESCRIPTION, FIELD, 2, "0063"),
            ("record 2's network", 2 * RECORD + NETWORK, FIELD, 2, "0081"),
            ("the end's description", 3 * RECORD + DESCRIPTION, FIELD, 3, "0063"),
            ("the end's network", 3 * RECORD + NETWORK, FIELD, 3, None),
            ("record 1's first bytes", RECORD, DESCRIPTION, 1, None),
            ("record 1's bytes after its fields", RECORD + NETWORK + FIELD,
             RECORD - NETWORK - FIELD, 1, None),
        )
        for what, start, length, record, step in regions:
            for at in range(1, len(unlocked) + 2):
                with self.subTest(what=what, before_call=at):
                    seen = any(kind == "Q" and offset < start + length and start < offset + size
                               for kind, offset, size in unlocked[at - 1:])
                    refused = step is not None and seen
                    result, calls = self.run_with_lock(at, start, length)
                    listing = self.read("conflist.txt")
                    output = result.stdout.decode("latin-1")
                    if refused:
                        self.assertEqual(result.returncode, 70, output[-300:])
                        self.assertRegex(output, r"\r\nPermission denied in module QUORVALS at "
                                                 r"address [0-9A-F]{4}:%s\r\n" % step)
                        self.assertEqual(listing, b"".join(lines[:record]))
                    else:
                        self.assertEqual(result.returncode, 0, output[-300:])
                        self.assertEqual(listing, self.lines)


if __name__ == "__main__":
    if not os.path.exists(SHIM):
        skip("the lock shim was not built")
    quorvalist_test.main()
