"""The progress screen as a person sees it in an 80 x 25 terminal."""
import os
import shutil
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import HEADER, PROGRAM, ScreenAssertions, record, require_emulator, run_in_terminal

require_emulator()


def screen_line(number, description, network):
    """Row 6 for a number's field text as shown, the texts cut to their columns."""
    return number + "  " + description.ljust(39)[:39] + network.ljust(29)[:29]


class ScreenTest(ScreenAssertions, unittest.TestCase):
    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-screen-")
        self.addCleanup(shutil.rmtree, self.board)

    def run_board(self, data, **options):
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(data)
        return run_in_terminal(PROGRAM, self.board, **options)

    def test_three_conferences_show_the_banner_the_last_conference_and_done(self):
        run = self.run_board(record(b"General chat", b"none") + record(b"Sysop", b"FidoNet")
                             + record(b"Files", b""))
        self.assertEqual(run.status, 0)
        self.assertRow(run, 1, "Quorvalist v1.0", 15)
        self.assertRow(run, 2, "-prints TriBBS conferences and their networks to an ascii file/printer", 11)
        self.assertEqual(run.colour(3, 1), 9)
        self.assertTrue(run.row(3).strip(), "the maker's notice")
        self.assertRow(run, 4, "")
        self.assertRow(run, 5, HEADER, 12)
        self.assertRow(run, 6, screen_line("    3", "Files", ""), 14)
        self.assertRow(run, 7, "")
        self.assertRow(run, 8, "")
        self.assertRow(run, 9, " Done!")
        for column in range(2, 33):
            self.assertEqual(run.colour(9, column), 10)
        for row in range(10, 26):
            self.assertRow(run, row, "")
        self.assertEqual(run.cursor(), ((15, 1), True))
        with open(os.path.join(self.board, "conflist.txt"), "rb") as listing:
            self.assertEqual(len(listing.read()), 3 * 76)

    def test_an_empty_board_leaves_rows_five_and_six_empty(self):
        run = self.run_board(b"")
        self.assertEqual(run.status, 0)
        self.assertRow(run, 5, "")
        self.assertRow(run, 6, "")
        self.assertRow(run, 9, " Done!")
        self.assertEqual(run.cursor(), ((15, 1), True))

    def test_numbers_from_ten_thousand_shift_the_line_by_two(self):
        data = b"".join(record(b"Conf %d" % k, b"Net") for k in range(1, 10001))
        run = self.run_board(data)
        self.assertEqual(run.status, 0)
        self.assertRow(run, 6, "%10,000  " + "Conf 10000".ljust(39) + "Net".ljust(29), 14)

    def test_control_bytes_in_a_description_act_and_no_raw_escape_reaches_the_terminal(self):
        # 12 clears the screen, 13 breaks the line, 9 moves to the next tab
        # stop, 27 shows as its glyph.
        run = self.run_board(record(b"Old\x0cAB\rC\tD\x1b[31mE\x01", b"Net"))
        self.assertEqual(run.status, 0)
        # After the clear: "AB" on row 1 at columns 1-2 (the clear homed the
        # cursor), then the line end, "C", a tab to column 9, "D", the glyph.
        self.assertEqual(run.row(1)[:2], "AB")
        self.assertEqual(run.row(2)[:16], "C       D\u2190[31mE\u263a")
        self.assertEqual(run.colour(2, 10), 14)
        self.assertNotIn(b"\x1b[31m", run.raw)
        self.assertEqual(run.cursor(), ((15, 1), True))

    def test_the_listing_is_drawn_in_frames_not_per_conference(self):
        data = b"".join(record(b"Conference %d" % k, b"Net") for k in range(1, 20001))
        run = self.run_board(data)
        self.assertEqual(run.status, 0)
        self.assertLess(len(run.raw), 200_000)


FAILED_PRINT = "quorvalist: the print command ended with status 1: the list may not be printed"


class PrintScreenTest(unittest.TestCase):
    """The print step as seen in the terminal, with a fake interpreter."""

    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-print-")
        self.addCleanup(shutil.rmtree, self.board)
        self.fake = os.path.join(self.board, "fake.sh")
        with open(self.fake, "w") as out:
            # It ends once the test has seen its lines.
            out.write("#!/bin/sh\necho 'first line of the interpreter'\necho 'second line'\n"
                      "while [ ! -e go ]; do sleep 0.01; done\nexit 1\n")
        os.chmod(self.fake, 0o755)

    def run_board(self, data, **options):
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(data)
        environment = {"PATH": "/usr/bin:/bin", "COMSPEC": self.fake}
        return run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=environment,
                               **options)

    def test_the_printing_message_takes_the_colour_in_force_and_done_covers_it(self):
        for data, colour in ((record(b"One", b"a"), 14), (b"", 9)):
            with self.subTest(colour=colour):
                # The screen as the interpreter's output arrives: the message
                # stands on row 9 in the colour in force.
                seen = {}
                if os.path.exists(os.path.join(self.board, "go")):
                    os.unlink(os.path.join(self.board, "go"))

                def watch(raw, master, now):
                    if now.row(11).startswith("second line") and "row" not in seen:
                        seen["row"] = now.row(9)
                        seen["colour"] = now.colour(9, 2)
                        open(os.path.join(self.board, "go"), "w").close()

                run = self.run_board(data, on_output=watch)
                self.assertEqual(run.status, 0)
                self.assertEqual(seen["row"], " Printing output. Please wait..".ljust(80))
                self.assertEqual(seen["colour"], colour)
                # "Done!" covers row 9 only; the interpreter's lines stay below.
                self.assertEqual(run.row(9), " Done!".ljust(80))
                for column in range(2, 33):
                    self.assertEqual(run.colour(9, column), 10)
                self.assertEqual(run.row(10).rstrip(), "first line of the interpreter")
                self.assertEqual(run.row(11).rstrip(), "second line")
                # The interpreter failed: the line that says so, below the screen.
                self.assertEqual(run.row(15).rstrip(), FAILED_PRINT)
                self.assertEqual(run.cursor(), ((16, 1), True))

    def test_a_terminal_that_does_not_report_its_cursor_still_ends_normally(self):
        open(os.path.join(self.board, "go"), "w").close()
        run = self.run_board(record(b"One", b"a"), answer_reports=False)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.row(9), " Done!".ljust(80))
        self.assertEqual(run.row(15).rstrip(), FAILED_PRINT)
        self.assertEqual(run.cursor(), ((16, 1), True))


if __name__ == "__main__":
    quorvalist_test.main()
