"""The Windows program in Wine's console, in an 80 x 25 pseudo-terminal read
through pyte, and printing through Wine's own cmd.exe onto the printer port
LPT1 of the prefix, linked to a file."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import termios
import unittest

import quorvalist_test
from quorvalist_test import (HEADER, PROMPT, PURPOSE, RUN_UNDER_WINE, ScreenAssertions, at_key_read,
                             listing_line, record, require_emulator, run_in_terminal)

HERE = os.path.dirname(os.path.abspath(__file__))

if shutil.which("wine") is None:
    print("SKIPPED: the Windows tests need Wine (Debian's wine and wine64)")
    sys.exit(77)
require_emulator()

PROGRAM = os.path.abspath(os.environ["QUORVALIST_PROGRAM"])
PREFIX = os.environ["QUORVALIST_WINEPREFIX"]
WINE_RUN = os.path.join(HERE, "wine-run")
SAMPLE = os.path.join(HERE, "..", "..", "..", "sample", "mconf.dat")


def wine_reads_a_key(master):
    """True once Wine's console reads input for the program: it leaves the
    terminal's own echo on until then, and takes keys in meanwhile."""
    return not termios.tcgetattr(master)[3] & termios.ECHO


class KeyAtThePrompt:
    """For run_in_terminal's on_tick: types "j" once the key prompt shows
    and `reading(master)` says the program reads a key."""

    def __init__(self, reading=wine_reads_a_key):
        self.reading = reading
        self.typed = 0

    def __call__(self, master, run):
        if not self.typed and PROMPT in run.text() and self.reading(master):
            os.write(master, b"j")
            self.typed += 1


class WineConsoleTest(ScreenAssertions, unittest.TestCase):
    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-wine-")
        self.addCleanup(shutil.rmtree, self.board)

    def run_board(self, data, arguments=(), **options):
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(data)
        # The emulator's screen starts cleared with the cursor at row 1, which
        # is where Wine's console takes the terminal's cursor to be.
        return run_in_terminal(WINE_RUN, self.board, arguments=(PROGRAM, *arguments), timeout=RUN_UNDER_WINE,
                               **options)

    def listing(self):
        with open(os.path.join(self.board, "conflist.txt"), "rb") as listing:
            return listing.read()

    def test_the_sample_board_shows_as_in_a_terminal(self):
        with open(SAMPLE, "rb") as sample:
            data = sample.read()
        run = self.run_board(data)
        self.assertEqual(run.status, 0)
        self.assertRow(run, 1, "Quorvalist v1.0", 15)
        self.assertRow(run, 2, PURPOSE, 11)
        self.assertEqual(run.colour(3, 1), 9)
        self.assertRow(run, 4, "")
        self.assertRow(run, 5, HEADER, 12)
        # The last conference, its control bytes drawn as code page 437 glyphs.
        self.assertRow(run, 6, "   13  \u25ba ANSI Art Gallery \u2591\u2592\u2593\u2588 \u263a".ljust(46)
                       + "ArtNet \u2665", 14)
        self.assertRow(run, 9, " Done!")
        for column in range(2, 33):
            self.assertEqual(run.colour(9, column), 10)
        for row in (7, 8, *range(10, 26)):
            self.assertRow(run, row, "")
        self.assertEqual(run.cursor(), ((15, 1), True))
        self.assertEqual(len(self.listing()), 13 * 76)

    def test_the_screen_follows_the_console_window_and_stays_within_it(self):
        # 40 columns for a narrow window, drawn no further than its 10 rows,
        # which show the display's rows 6 to 15 around the cursor at the end;
        # 80 x 25 in the corner of a large one.
        for columns, rows, done, cursor in ((40, 10, 4, (10, 1)), (200, 60, 9, (15, 1))):
            with self.subTest(columns=columns, rows=rows):
                run = self.run_board(record(b"General chat", b"none"), columns=columns, rows=rows)
                self.assertEqual(run.status, 0)
                if columns == 200:
                    self.assertEqual(run.row(1)[:15], "Quorvalist v1.0")
                for row in range(1, rows + 1):
                    self.assertEqual(run.row(row)[80:].strip(), "", "row %d past column 80" % row)
                for row in range(26, rows + 1):
                    self.assertEqual(run.row(row).strip(), "", "row %d" % row)
                self.assertEqual(run.row(done)[:6], " Done!")
                self.assertEqual(run.cursor(), (cursor, True))

    def test_a_failure_reports_below_the_conference_and_waits_for_a_key(self):
        # Wine's console takes a terminal's keys in only when it is asked for
        # one, so a key typed before the prompt would end the wait here; on a
        # real console the prompt throws such keys away. Keys are typed only
        # once the prompt shows, and the program waits for them.
        key = KeyAtThePrompt()
        run = self.run_board(record(b"One", b"a") + record(b"Two", b"b") + record(b"X" * 41, b"c"),
                             on_tick=key)
        self.assertGreater(key.typed, 0, "the wait ended before a key")
        self.assertEqual(run.status, 5)
        self.assertTrue(run.row(6).startswith("    2  Two"))
        self.assertRow(run, 7, "")
        self.assertRegex(run.row(8).rstrip(),
                         r"^Illegal function call in module QUORVALS at address [0-9A-F]{4}:0070$")
        self.assertRow(run, 9, "")
        self.assertRow(run, 10, PROMPT)
        self.assertEqual(run.cursor(), ((11, 1), True))
        self.assertEqual(self.listing(), listing_line(1, b"One", b"a") + listing_line(2, b"Two", b"b"))

    def test_what_the_window_showed_before_the_run_stays_in_the_buffer(self):
        # A buffer taller than the window, 40 lines written: the 24 the
        # window showed (17 to 40) can be scrolled back to after the run,
        # also where the buffer had no room below the window.
        helper = os.environ.get("QUORVALIST_CONSOLE_HISTORY", "")
        if not os.access(helper, os.X_OK):
            self.skipTest("no console_history.exe (QUORVALIST_CONSOLE_HISTORY=%r)" % helper)
        for rows, first in ((300, 1), (60, 7)):
            with self.subTest(rows=rows):
                with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
                    out.write(record(b"General chat", b"none"))
                run = run_in_terminal(WINE_RUN, self.board,
                                      arguments=(helper, str(rows), "Z:" + PROGRAM.replace("/", "\\")),
                                      timeout=RUN_UNDER_WINE)
                self.assertEqual(run.status, 0)
                with open(os.path.join(self.board, "history.txt")) as history:
                    lines = history.read().splitlines()
                title = lines.index("Quorvalist v1.0")
                self.assertEqual(lines[:title], ["earlier line %d" % n for n in range(first, 41)] + [""])
                self.assertEqual(lines[title + 8], " Done!")

    def test_the_hidden_cursor_stands_after_the_last_text_at_the_prompt_and_after_ctrl_c(self):
        # The console's own cursor follows the display's while it is hidden:
        # at the prompt it stands after the prompt's text, and a break there
        # leaves it so for the shell.
        seen = []

        def at_prompt(master, run):
            if not seen and PROMPT in run.text() and wine_reads_a_key(master):
                seen.append(run.cursor()[0])
                os.write(master, b"\x03")

        run = self.run_board(record(b"One", b"a") + record(b"X" * 41, b"c"), on_tick=at_prompt)
        self.assertEqual(seen, [(10, len(PROMPT) + 1)])
        # Ended by the break: the cursor shown where the last text ended.
        self.assertEqual(run.cursor(), ((10, len(PROMPT) + 1), True))
        self.assertRow(run, 10, PROMPT)


class SameScreenTest(unittest.TestCase):
    """The Windows program in Wine's console shows, cell for cell, what the
    POSIX program shows in a terminal ($QUORVALIST_POSIX_PROGRAM, the
    test preset's build)."""

    BOARDS = {
        "control bytes": record(b"Old\x0cAB\rC\tD\x1b[31mE\x01\x07", b"Net\x08"),
        "line ends that scroll the screen":
            record(b"1\r2\r3\r4\r5\r6\r7\r8\r9\rA\rB\rC\rD\rE\rF\rG\rH\rI\rJ\r", b"N"),
        "a failure and its key prompt": record(b"One", b"a") + record(b"X" * 41, b"c"),
    }

    def setUp(self):
        self.posix = os.environ.get("QUORVALIST_POSIX_PROGRAM", "")
        if not os.access(self.posix, os.X_OK):
            self.skipTest("no POSIX build to compare with (QUORVALIST_POSIX_PROGRAM=%r)" % self.posix)
        self.board = tempfile.mkdtemp(prefix="quorvalist-same-")
        self.addCleanup(shutil.rmtree, self.board)

    def screens(self, data, **options):
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(data)
        posix = run_in_terminal(self.posix, self.board, on_tick=KeyAtThePrompt(at_key_read), **options)
        windows = run_in_terminal(WINE_RUN, self.board, arguments=(PROGRAM,), on_tick=KeyAtThePrompt(),
                                  timeout=RUN_UNDER_WINE, **options)
        return posix, windows

    def assertSameScreen(self, posix, windows, rows, columns):
        # The failure place's first half is where each host loaded the program.
        def same(text):
            return re.sub(r"address [0-9A-F]{4}:", "address ....:", text)

        self.assertEqual(windows.status, posix.status)
        for row in range(1, rows + 1):
            self.assertEqual(same(windows.row(row)), same(posix.row(row)), "row %d" % row)
            for column in range(1, columns + 1):
                if posix.row(row)[column - 1] != " ":
                    self.assertEqual(windows.colour(row, column), posix.colour(row, column),
                                     "colour at row %d, column %d" % (row, column))
        self.assertEqual(windows.cursor(), posix.cursor())

    def test_the_boards_look_the_same_on_both_hosts(self):
        with open(SAMPLE, "rb") as sample:
            boards = dict(self.BOARDS, sample=sample.read())
        for name, data in boards.items():
            with self.subTest(board=name):
                self.assertSameScreen(*self.screens(data), 25, 80)

    def test_a_narrow_short_window_looks_the_same_on_both_hosts(self):
        posix, windows = self.screens(self.BOARDS["line ends that scroll the screen"], columns=40, rows=10)
        self.assertSameScreen(posix, windows, 10, 40)


class WinePrintTest(unittest.TestCase):
    """/PR hands "copy conflist.txt prn" to Wine's cmd.exe, the interpreter
    that the prefix names in COMSPEC."""

    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-wine-print-")
        self.addCleanup(shutil.rmtree, self.board)
        self.port = os.path.join(PREFIX, "dosdevices", "lpt1")
        self.printer = os.path.join(self.board, "printer.out")
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(record(b"One", b"a") + record(b"Two", b"FidoNet"))

    def link_printer(self):
        open(self.printer, "wb").close()
        if os.path.lexists(self.port):
            os.remove(self.port)
        os.symlink(self.printer, self.port)
        self.addCleanup(os.remove, self.port)

    def run_print(self):
        return run_in_terminal(WINE_RUN, self.board, arguments=(PROGRAM, "/pr"), timeout=RUN_UNDER_WINE)

    def test_a_ctrl_c_while_the_command_runs_is_the_commands_alone(self):
        # The interpreter ends on the break and says so; the run goes on.
        helper = os.environ.get("QUORVALIST_BREAK_INTERPRETER", "")
        if not os.access(helper, os.X_OK):
            self.skipTest("no break_interpreter.exe (QUORVALIST_BREAK_INTERPRETER=%r)" % helper)
        typed = []

        def at_ready(master, run):
            if not typed and "ready" in run.text() and wine_reads_a_key(master):
                os.write(master, b"\x03")
                typed.append(True)

        run = run_in_terminal(WINE_RUN, self.board, on_tick=at_ready, timeout=RUN_UNDER_WINE,
                              arguments=(helper, "Z:" + PROGRAM.replace("/", "\\"), "/pr"))
        self.assertEqual(typed, [True])
        self.assertEqual(run.status, 0)
        self.assertEqual(run.row(9), " Done!".ljust(80))
        self.assertEqual(run.row(10).rstrip(), "ready")
        self.assertEqual(run.row(11).rstrip(), "broken")

    def test_the_printer_receives_the_listing_byte_for_byte(self):
        self.link_printer()
        run = self.run_print()
        self.assertEqual(run.status, 0)
        listing = listing_line(1, b"One", b"a") + listing_line(2, b"Two", b"FidoNet")
        with open(os.path.join(self.board, "conflist.txt"), "rb") as out:
            self.assertEqual(out.read(), listing)
        with open(self.printer, "rb") as printed:
            self.assertEqual(printed.read(), listing)
        self.assertEqual(run.row(9), " Done!".ljust(80))
        self.assertEqual(run.cursor(), ((15, 1), True))

    def test_what_the_interpreter_says_stays_below_done(self):
        # No printer: cmd.exe says so on the console, and the run goes on.
        if os.path.lexists(self.port):
            os.remove(self.port)
        run = self.run_print()
        self.assertEqual(run.status, 0)
        self.assertEqual(run.row(9), " Done!".ljust(80))
        self.assertTrue(run.row(10).strip(), "the interpreter's message on row 10")
        # cmd.exe's copy failed: the line that says so stands below the screen.
        self.assertRegex(run.row(15), r"^quorvalist: the print command ended with status \d+: "
                                      r"the list may not be printed *$")
        self.assertEqual(run.cursor(), ((16, 1), True))


class BatchJobTest(unittest.TestCase):
    """The program in a sysop's batch lines, through Wine's cmd.exe."""

    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-wine-batch-")
        self.addCleanup(shutil.rmtree, self.board)
        self.exe = "Z:" + PROGRAM.replace("/", "\\")

    def path(self, name):
        return os.path.join(self.board, name)

    def read(self, name):
        with open(self.path(name), "rb") as out:
            return out.read()

    def cmd(self, line):
        """cmd.exe /c `line` in the board; its own output goes to a pipe."""
        return subprocess.run([WINE_RUN, "cmd.exe", "/c", line.replace("EXE", self.exe)], cwd=self.board,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_UNDER_WINE)

    def test_a_redirection_after_the_print_switch_still_prints(self):
        port = os.path.join(PREFIX, "dosdevices", "lpt1")
        with open(self.path("mconf.dat"), "wb") as out:
            out.write(record(b"One", b"a") + record(b"Two", b"FidoNet"))
        listing = listing_line(1, b"One", b"a") + listing_line(2, b"Two", b"FidoNet")
        # cmd leaves the blank before the redirection in the command tail.
        for line in ("EXE /PR > o.txt", "EXE /PR 2>e.txt", "EXE /PR > o.txt 2>&1", "EXE /pr  >o.txt"):
            with self.subTest(line=line):
                open(self.path("printer.out"), "wb").close()
                if os.path.lexists(port):
                    os.remove(port)
                os.symlink(self.path("printer.out"), port)
                self.addCleanup(lambda: os.path.lexists(port) and os.remove(port))
                result = self.cmd(line)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.read("printer.out"), listing)
                said = result.stdout + result.stderr + b"".join(
                    self.read(name) for name in ("o.txt", "e.txt") if os.path.exists(self.path(name)))
                self.assertNotIn(b"not the print switch", said)
                for name in ("o.txt", "e.txt"):
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))

    def test_the_failure_line_comes_once_and_in_order_when_both_handles_are_one(self):
        # Enough conferences that the screen's text passes through the
        # output's buffer several times before the failure.
        with open(self.path("mconf.dat"), "wb") as out:
            for k in range(1, 501):
                out.write(record(b"Conference %d" % k, b"a"))
            out.write(record(b"X" * 41, b"n"))
        # "> log 2>&1": one file; "2>&1" with cmd's own output a pipe: the
        # error handle is a duplicate of the pipe's.
        for line, log in (("EXE > log.txt 2>&1", "log.txt"), ("EXE 2>&1", None)):
            with self.subTest(line=line):
                result = self.cmd(line)
                self.assertEqual(result.returncode, 5)
                text = (self.read(log) if log else result.stdout).decode("latin-1").splitlines()
                failures = [n for n, row in enumerate(text) if "Illegal function call" in row]
                self.assertEqual(len(failures), 1, [text[n] for n in failures])
                last = max(n for n, row in enumerate(text) if "Conference 500" in row)
                self.assertEqual(failures[0], last + 2)

    def test_the_help_names_cmd_exe_and_the_readme(self):
        for switch in ("/?", "-h", "--help"):
            with self.subTest(switch=switch):
                result = self.cmd("EXE " + switch)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"cmd.exe of the Windows system folder", result.stdout)
                self.assertIn(b"the README explains", result.stdout)
                self.assertNotIn(b"quorvalist(1)", result.stdout)
                self.assertNotIn(b"installed with quorvalist", result.stdout)


if __name__ == "__main__":
    quorvalist_test.main()
