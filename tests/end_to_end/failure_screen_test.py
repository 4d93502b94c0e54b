"""A failure as a person sees it: the report on the screen, the key prompt."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_run import listing_line, record, require_emulator, run_in_terminal  # noqa: E402

require_emulator()

PROGRAM = os.path.abspath(os.environ["QUORVALIST_PROGRAM"])
REPORT = re.compile(r"Illegal function call in module QUORVALS at address [0-9A-F]{4}:0070$")
PROMPT = b"Hit any key to return to system"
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

        def answer(raw, master, run):
            # One key as soon as the prompt shows, then (after the pause) another.
            # The frame skips the cells that are already blank, so look for
            # the prompt's last word.
            if b"system" in raw and not prompted:
                prompted.append(True)
                os.write(master, b"k")

        run = run_in_terminal(PROGRAM, self.board, on_output=answer,
                              keys=[(3.0, b"j")])
        self.assertEqual(run.status, 5)
        self.assertEqual(run.row(5).rstrip(), " conf# desc                                   network")
        self.assertTrue(run.row(6).startswith("    2  Two"))
        self.assertEqual(run.row(7).strip(), "")
        self.assertRegex(run.row(8).rstrip(), REPORT)
        self.assertEqual(run.row(9).strip(), "")
        self.assertEqual(run.row(10).rstrip(), PROMPT.decode())
        self.assertEqual(run.cursor(), ((11, 1), True))
        # Neither key was echoed: the prompt's row ends with it and every row
        # below is empty.
        for row in range(11, 26):
            self.assertEqual(run.row(row).strip(), "", "row %d" % row)
        self.assertTrue(prompted)
        self.assertNotIn(b"k", run.raw[run.raw.index(b"system"):])
        self.assertEqual(self.listing(), listing_line(b"    1", b"One", b"a")
                         + listing_line(b"    2", b"Two", b"b"))

    def test_a_key_typed_before_the_prompt_does_not_end_the_wait(self):
        # Typed at once, long before the prompt's pause is over; the second key
        # comes two seconds later and is the one that ends the wait.
        import time
        start = time.monotonic()
        run = run_in_terminal(PROGRAM, self.board, keys=[(0.0, b"a"), (2.0, b"b")])
        self.assertEqual(run.status, 5)
        self.assertGreaterEqual(time.monotonic() - start, 2.0)
        self.assertEqual(run.cursor(), ((11, 1), True))

    def test_redirected_output_gets_the_report_and_no_prompt(self):
        for stdin in ("terminal", "file"):
            with self.subTest(stdin=stdin):
                result = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 5)
                self.assertRegex(result.stdout.decode("latin-1"),
                                 r"    2  Two[^\n]*\r\n\r\nIllegal function call in module "
                                 r"QUORVALS at address [0-9A-F]{4}:0070\r\n$")
                self.assertNotIn(PROMPT, result.stdout)

    def test_input_from_a_file_shows_the_report_without_a_prompt(self):
        run = run_in_terminal("/bin/sh", self.board,
                              arguments=("-c", "exec %s < /dev/null" % PROGRAM))
        self.assertEqual(run.status, 5)
        self.assertRegex(run.row(8).rstrip(), REPORT)
        self.assertEqual(run.row(10).strip(), "")
        self.assertNotIn(b"system", run.raw)
        self.assertEqual(run.cursor(), ((9, 1), True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
