"""A failure as a person sees it: the report on the screen, the key prompt."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import (HEADER, PROGRAM, PROMPT, RUN, WhenShown, alive, at_key_read, listing_line,
                             record, require_emulator, run_in_terminal, wait_until, waiting_for_input)

require_emulator()

REPORT = re.compile(r"Illegal function call in module QUORVALS at address [0-9A-F]{4}:0070$")
# The third record's description has no NUL.
BOARD = record(b"One", b"a") + record(b"Two", b"b") + record(b"X" * 41, b"c")


class FailureScreenTest(unittest.TestCase):
    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-failure-")
        self.addCleanup(shutil.rmtree, self.board)
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(BOARD)

    def listing(self):
        with open(os.path.join(self.board, "conflist.txt"), "rb") as listing:
            return listing.read()

    def test_the_report_and_the_prompt_land_below_the_conference(self):
        prompted = []

        def answer(master, run):
            # One key as soon as the prompt shows, then another once the
            # program reads a key.
            os.write(master, b"k")
            prompted.append(True)
            wait_until(lambda: at_key_read(master), what="the key prompt")
            os.write(master, b"j")

        run = run_in_terminal(PROGRAM, self.board, on_output=WhenShown(PROMPT, action=answer))
        self.assertEqual(run.status, 5)
        self.assertEqual(run.row(5).rstrip(), HEADER)
        self.assertTrue(run.row(6).startswith("    2  Two"))
        self.assertEqual(run.row(7).strip(), "")
        self.assertRegex(run.row(8).rstrip(), REPORT)
        self.assertEqual(run.row(9).strip(), "")
        self.assertEqual(run.row(10).rstrip(), PROMPT)
        self.assertEqual(run.cursor(), ((11, 1), True))
        # Neither key was echoed: the prompt's row ends with it and every row
        # below is empty.
        for row in range(11, 26):
            self.assertEqual(run.row(row).strip(), "", "row %d" % row)
        self.assertTrue(prompted)
        self.assertNotIn(b"k", run.raw[run.raw.index(b"system"):])
        self.assertEqual(self.listing(), listing_line(1, b"One", b"a") + listing_line(2, b"Two", b"b"))

    def test_a_key_typed_before_the_prompt_does_not_end_the_wait(self):
        # "a" is typed before the program starts. The prompt must throw it
        # away and wait, with no time limit, for another key: "b".
        waited = []

        def answer(master, run):
            wait_until(lambda: waiting_for_input(run.pid), what="the key prompt", pid=run.pid)
            waited.append(alive(run.pid))
            os.write(master, b"b")

        run = run_in_terminal(PROGRAM, self.board, keys=b"a", on_output=WhenShown(PROMPT, action=answer))
        self.assertEqual(run.status, 5)
        self.assertEqual(waited, [True])
        self.assertEqual(run.cursor(), ((11, 1), True))

    def test_redirected_output_gets_the_report_and_no_prompt(self):
        source = os.path.join(self.board, "keys.txt")
        with open(source, "wb") as keys:
            keys.write(b"k\n")
        for stdin in ("terminal", "file"):
            with self.subTest(stdin=stdin):
                if stdin == "terminal":
                    # A terminal nobody types at: a prompt would wait forever.
                    master, slave = os.openpty()
                    self.addCleanup(os.close, master)
                    self.addCleanup(os.close, slave)
                    self.assertTrue(os.isatty(slave))
                else:
                    slave = open(source, "rb")
                    self.addCleanup(slave.close)
                result = subprocess.run([PROGRAM], cwd=self.board, stdin=slave,
                                        stdout=subprocess.PIPE, timeout=RUN)
                self.assertEqual(result.returncode, 5)
                self.assertRegex(result.stdout.decode("latin-1"),
                                 r"    2  Two[^\n]*\r\n\r\nIllegal function call in module "
                                 r"QUORVALS at address [0-9A-F]{4}:0070\r\n$")
                self.assertNotIn(PROMPT.encode(), result.stdout)

    def test_input_from_a_file_shows_the_report_without_a_prompt(self):
        run = run_in_terminal("/bin/sh", self.board,
                              arguments=("-c", "exec %s < /dev/null" % PROGRAM))
        self.assertEqual(run.status, 5)
        self.assertRegex(run.row(8).rstrip(), REPORT)
        self.assertEqual(run.row(10).strip(), "")
        self.assertNotIn(b"system", run.raw)
        self.assertEqual(run.cursor(), ((9, 1), True))


if __name__ == "__main__":
    quorvalist_test.main()
