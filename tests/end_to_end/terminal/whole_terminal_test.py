"""The terminal is the program's screen, whole and true: the old screen moves
into the terminal's history, a shorter terminal follows the cursor, the print
command writes into the display on a terminal of its own, bells cost nothing,
and typed keys never echo."""
import fcntl
import os
import re
import struct
import termios
import unittest

import quorvalist_test
from quorvalist_test import (HEADER, NOTICE, PRINTING, PROGRAM, PROMPT, PURPOSE, TITLE, BoardTest,
                             ListingPipe, ScreenAssertions, WhenShown, at_key_read, at_prompt, board,
                             STEP, record, require_emulator, run_in_terminal, screen_line)

require_emulator()
import pyte  # noqa: E402


class DisplayModel:
    """The display as the program's rules make it: the text screen's lines
    and its scrolling region, and the console's teletype output, which
    scrolls the whole display. Cells are (character, PC colour)."""

    def __init__(self, width=80, height=25):
        self.width, self.height = width, height
        self.cells = [[(" ", 7)] * width for _ in range(height)]
        self.row, self.column, self.colour = 1, 1, 7

    def text(self, row):
        return "".join(char for char, _ in self.cells[row - 1])

    def place(self, row, column):
        self.row, self.column = row, column

    def line(self, text):
        for char in text:
            self.cells[self.row - 1][self.column - 1] = (char, self.colour)
            self.column += 1
        self.line_end()

    def line_end(self):
        # The text screen's line end: rows 1 to H-1 scroll, row H stays.
        self.column = 1
        self.row = min(self.row, self.height - 1)
        if self.row == self.height - 1:
            del self.cells[0]
            self.cells.insert(self.height - 2, [(" ", self.colour)] * self.width)
        else:
            self.row += 1

    def teletype(self, text):
        # The console's output: each character in the colour already in its
        # cell; a line feed on the last row scrolls the whole display.
        for char in text:
            if char == "\r":
                self.column = 1
            elif char == "\n":
                if self.row < self.height:
                    self.row += 1
                else:
                    del self.cells[0]
                    self.cells.append([(" ", 7)] * self.width)
            else:
                colour = self.cells[self.row - 1][self.column - 1][1]
                self.cells[self.row - 1][self.column - 1] = (char, colour)
                self.column += 1

    def run_printing(self, conference, output):
        """A run of one conference with /PR whose command writes `output`."""
        for colour, text in ((15, TITLE), (11, PURPOSE), (9, NOTICE)):
            self.colour = colour
            self.line(text)
        self.place(5, 1)
        self.colour = 12
        self.line(HEADER)
        self.colour = 14
        self.line(conference)
        self.place(9, 2)
        self.line(PRINTING)
        self.teletype(output)
        if self.row == self.height:  # taken back on the last row
            self.line_end()
        self.place(9, 2)
        self.colour = 10
        self.line("Done!" + " " * 26)
        for _ in range(5):
            self.line_end()


class Board(BoardTest):
    """A board whose command interpreter a test writes (BoardTest.fake)."""


class WholeTerminal(Board):
    def test_the_old_screen_goes_into_the_history_and_the_whole_terminal_is_erased(self):
        self.write("mconf.dat", record(b"General chat", b"none"))
        screen = pyte.HistoryScreen(120, 40, history=500)
        for number in range(1, 41):
            screen.draw("old line %d of the shell" % number)
            if number < 40:
                screen.carriage_return()
                screen.linefeed()
        run = run_in_terminal(PROGRAM, self.board, columns=120, rows=40, screen=screen)
        self.assertEqual(run.status, 0)
        self.assertNotIn("old line", run.text())
        history = ["".join(line[x].data for x in range(120)).rstrip() for line in screen.history.top]
        self.assertEqual(history[-40:], ["old line %d of the shell" % n for n in range(1, 41)])
        # The display in the corner; beside and below it nothing.
        self.assertEqual(run.row(1).rstrip(), TITLE)
        self.assertEqual(run.row(9).rstrip(), " Done!")
        for row in range(1, 41):
            self.assertEqual(run.row(row)[80:].strip(), "", "row %d beside the display" % row)
        for row in range(26, 41):
            self.assertEqual(run.row(row).strip(), "", "row %d below the display" % row)
        self.assertEqual(run.cursor(), ((15, 1), True))


class ShortTerminal(Board, ScreenAssertions):
    """A terminal with fewer rows than the display shows the rows around the
    cursor."""

    def seen(self, rows, data, keys=False, hold_until=None):
        """The run, and every screen it showed, in a terminal of `rows`.
        With `hold_until(screen)`, the listing is a pipe read a little at a
        time until a screen shown satisfies it, then whole."""
        self.write("mconf.dat", data)
        screens = []
        key = at_prompt()
        pipe = ListingPipe(self) if hold_until is not None else None

        def watch(raw, master, run):
            screens.append(run.text())
            if keys:
                key(raw, master, run)

        def read(master, run):
            if pipe is not None:
                pipe.read(1 << 30 if any(hold_until(screen) for screen in screens[-2:]) else 4096)

        run = run_in_terminal(PROGRAM, self.board, columns=80, rows=rows, on_output=watch, on_tick=read)
        if pipe is not None:
            run.listing = pipe.read()
        return run, screens

    def test_the_conference_and_done_are_seen_and_the_cursor_ends_below_done(self):
        # Enough conferences for a few frames while the list is drawn.
        for rows, done_row, cursor in ((8, 2, (8, 1)), (20, 9, (15, 1))):
            with self.subTest(rows=rows):
                data, lines = board(5000, b"General chat", b"none")

                def conference_on_row_6(screen):
                    shown = screen.split("\n")
                    return len(shown) > 5 and HEADER in shown[4] and "General chat" in shown[5]

                run, screens = self.seen(rows, data, hold_until=conference_on_row_6)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.listing, lines)
                self.assertTrue(any(conference_on_row_6(screen) for screen in screens),
                                "the conference was seen on row 6")
                self.assertRow(run, done_row, " Done!")
                self.assertEqual(run.cursor(), (cursor, True))

    def test_the_failure_report_and_its_prompt_are_seen(self):
        for rows, report_row, cursor in ((8, 5, (8, 1)), (20, 8, (11, 1))):
            with self.subTest(rows=rows):
                run, _ = self.seen(rows, record(b"One", b"a") + record(b"X" * 41, b"n"), keys=True)
                self.assertEqual(run.status, 5)
                self.assertRegex(run.row(report_row), r"^Illegal function call in module QUORVALS")
                self.assertRow(run, report_row + 2, PROMPT)
                self.assertEqual(run.cursor(), (cursor, True))


    def test_six_rows_or_fewer_end_with_the_rows_down_to_the_cursor(self):
        # The cursor ends on row 15 of the screen, below "Done!" (row 9), or
        # one row below the prompt, which stands two rows below the report.
        one, failing = record(b"One", b"a"), record(b"One", b"a") + record(b"X" * 41, b"n")
        env = self.fake('echo "printed"\n')
        cases = (
            # rows, the board, /PR, the status, what the terminal's rows end with
            (6, one, False, 0, ["", "", "", "", "", ""]),
            (6, one, True, 0, ["printed", "", "", "", "", ""]),
            (1, one, False, 0, [""]),
            (4, failing, False, 5, ["Illegal function call", "", PROMPT, ""]),
            (3, failing, False, 5, ["", PROMPT, ""]),
            (1, failing, False, 5, [""]),
        )
        for rows, data, printing, status, shown in cases:
            with self.subTest(rows=rows, printing=printing, status=status):
                self.write("mconf.dat", data)
                typed = []

                def key(master, run):
                    # On one row the prompt may never stand on the screen:
                    # the key goes in once the prompt reads.
                    if status and not typed and at_key_read(master):
                        typed.append(os.write(master, b"k"))

                run = run_in_terminal(PROGRAM, self.board, rows=rows, environment=env,
                                      arguments=("/PR",) if printing else (), on_tick=key)
                self.assertEqual(run.status, status)
                for row, text in enumerate(shown, 1):
                    if text:
                        self.assertTrue(run.row(row).startswith(text), "row %d: %r" % (row, run.row(row)))
                    else:
                        self.assertRow(run, row, "")
                self.assertEqual(run.cursor(), ((rows, 1), True))

class Widths(Board, ScreenAssertions):
    def test_every_width_but_forty_shows_the_eighty_column_screen_cut_at_its_edge(self):
        self.write("mconf.dat", record(b"Programming", b"FidoNet"))
        rows = {1: TITLE, 2: PURPOSE, 3: NOTICE, 5: HEADER,
                6: screen_line(1, "Programming", "FidoNet".ljust(29)), 9: " Done!"}
        for columns in (79, 60, 41):
            with self.subTest(columns=columns):
                run = run_in_terminal(PROGRAM, self.board, columns=columns)
                self.assertEqual(run.status, 0)
                for row in range(1, 26):
                    self.assertEqual(run.row(row), rows.get(row, "").ljust(80)[:columns], "row %d" % row)
        # Exactly forty columns are the PC's 40-column mode: the banner wraps.
        run = run_in_terminal(PROGRAM, self.board, columns=40)
        self.assertEqual(run.row(2), PURPOSE[:40])
        self.assertEqual(run.row(3), PURPOSE[40:].ljust(40))

class CommandOnItsOwnTerminal(Board, ScreenAssertions):
    """At a terminal the print command runs on a pseudo-terminal of its own,
    and what it writes goes into the display."""

    def assertScreen(self, run, model, rows):
        for row in range(1, model.height + 1):
            self.assertEqual(run.row(row)[:model.width], model.text(row), "row %d" % row)
            for column in range(1, model.width + 1):
                self.assertEqual(run.colour(row, column), model.cells[row - 1][column - 1][1],
                                 "colour at row %d, column %d" % (row, column))
        for row in range(model.height + 1, rows + 1):
            self.assertRow(run, row, "")

    def test_thirty_lines_scroll_the_display_as_the_rules_say(self):
        env = self.fake('i=1; while [ $i -le 30 ]; do echo "printed line $i"; i=$((i+1)); done\n')
        self.write("mconf.dat", record(b"One", b"a"))
        output = "".join("printed line %d\r\n" % i for i in range(1, 31))
        for rows in (25, 30):
            with self.subTest(rows=rows):
                run = run_in_terminal(PROGRAM, self.board, rows=rows, arguments=("/PR",),
                                      environment=env)
                self.assertEqual(run.status, 0)
                model = DisplayModel()
                model.run_printing("    1  One".ljust(46) + "a".ljust(29), output)
                self.assertScreen(run, model, rows)
                self.assertEqual(run.cursor(), ((15, 1), True))
                # The cursor's shape stays the user's: no DECSCUSR, ever.
                self.assertIsNone(re.search(rb"\x1b\[\d* q", run.raw))

    def test_a_resize_while_the_command_waits_keeps_what_it_wrote(self):
        # "after it" only once the terminal has been resized.
        env = self.fake('echo "before the resize"\nwhile [ ! -e go ]; do sleep 0.01; done\necho "after it"\n')
        self.write("mconf.dat", record(b"One", b"a"))
        resized = []

        def resize(raw, master, run):
            if run.row(10).startswith("before the resize") and not resized:
                resized.append(True)
                fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
                run.screen.resize(30, 100)
                run.screen.erase_in_display(2)  # what a resizing terminal may do
                open(self.path("go"), "w").close()

        run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env, on_output=resize)
        self.assertTrue(resized)
        self.assertEqual(run.status, 0)
        self.assertRow(run, 1, TITLE)
        self.assertRow(run, 9, " Done!")
        self.assertRow(run, 10, "before the resize")
        self.assertRow(run, 11, "after it")
        self.assertEqual(run.cursor(), ((15, 1), True))

    def test_the_keys_typed_reach_the_command_and_ctrl_c_is_its_own(self):
        cases = (
            ("a key", 'echo "press a key"\nread -r key\necho "got [$key]"\n', "press a key", b"x\r",
             "got [x]"),
            # Without Ctrl+C the command would wait past the test's time limit.
            ("Ctrl+C", 'trap \'echo "interrupted"; exit 0\' INT\necho "press a key"\nsleep 1000\n',
             "press a key", b"\x03", "interrupted"),
        )
        for name, script, ready, keys, answer in cases:
            with self.subTest(name):
                env = self.fake(script)
                self.write("mconf.dat", record(b"One", b"a"))
                run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env,
                                      on_output=WhenShown(ready, keys))
                self.assertEqual(run.status, 0)
                self.assertIn(answer, run.text())
                self.assertRow(run, 9, " Done!")

    def test_a_command_that_reads_no_keys_runs_when_the_input_is_no_terminal(self):
        env = self.fake('echo "no keys wanted"\n')
        self.write("mconf.dat", record(b"One", b"a"))
        run = run_in_terminal("/bin/sh", self.board, environment=env,
                              arguments=("-c", 'exec "$0" /PR < /dev/null', PROGRAM))
        self.assertEqual(run.status, 0)
        self.assertRow(run, 10, "no keys wanted")
        self.assertRow(run, 9, " Done!")


    def test_the_command_reads_the_programs_own_input_when_it_is_no_terminal(self):
        script = 'if read -r line; then echo "got [$line]"; else echo "at the end"; fi\n'
        for name, line, answer in (("the null device", 'exec "$0" /PR < /dev/null', "at the end"),
                                   ("a pipe", 'printf "board\\n" | "$0" /PR', "got [board]")):
            with self.subTest(name):
                env = self.fake(script)
                self.write("mconf.dat", record(b"One", b"a"))
                run = run_in_terminal("/bin/sh", self.board, environment=env, arguments=("-c", line, PROGRAM))
                self.assertEqual(run.status, 0)
                self.assertRow(run, 9, " Done!")
                self.assertRow(run, 10, answer)
                self.assertRow(run, 11, "")

    def test_ctrl_c_and_ctrl_backslash_at_the_terminal_reach_a_command_that_has_other_input(self):
        # Without the key the command would wait past the test's time limit.
        for name, key in (("Ctrl+C", b"\x03"), ("Ctrl+\\", b"\x1c")):
            with self.subTest(name):
                env = self.fake('ulimit -c 0\necho "waiting"\nexec sleep 1000\n')
                self.write("mconf.dat", record(b"One", b"a"))
                run = run_in_terminal("/bin/sh", self.board, environment=env,
                                      arguments=("-c", 'exec "$0" /PR < /dev/null', PROGRAM),
                                      on_output=WhenShown("waiting", key))
                self.assertEqual(run.status, 0)
                self.assertRow(run, 9, " Done!")
                self.assertRow(run, 10, "waiting")

    def test_what_the_command_writes_to_its_terminal_after_closing_its_handles_is_shown(self):
        # "closed" tells the test the handles are gone; "later" comes only
        # once the test says so.
        env = self.fake('echo "first"\nexec 0<&- 1>&- 2>&-\ntouch closed\n'
                        'while [ ! -e go ]; do sleep 0.01; done\necho "later" > /dev/tty\n')
        self.write("mconf.dat", record(b"One", b"a"))

        def go(master, run):
            if os.path.exists(self.path("closed")) and not os.path.exists(self.path("go")):
                open(self.path("go"), "w").close()

        run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env, on_tick=go)
        self.assertEqual(run.status, 0)
        self.assertRow(run, 9, " Done!")
        self.assertRow(run, 10, "first")
        self.assertRow(run, 11, "later")

    def test_a_process_the_command_leaves_writing_does_not_hold_the_end(self):
        # The writer outlives the command and ignores the hang-up; it ends
        # when the program has closed the terminal and its write fails. The
        # command ends once the writer has written.
        env = self.fake("(trap '' HUP; echo \"left behind\"; touch writing; exec yes \"left behind\") &\n"
                        "while [ ! -e writing ]; do sleep 0.01; done\n")
        self.write("mconf.dat", record(b"One", b"a"))
        # A run of one conference and a command that ends at once: a step.
        run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env, timeout=STEP)
        self.assertEqual(run.status, 0)
        self.assertIn("Done!", run.row(9))
        self.assertIn("left behind", run.text())

class Bells(Board):
    def test_a_bell_in_every_description_rings_at_most_once_a_frame(self):
        count = 100000
        self.write("mconf.dat", record(b"Bell\x07 conference", b"Net") * count)
        run = run_in_terminal(PROGRAM, self.board)
        self.assertEqual(run.status, 0)
        self.assertLess(len(run.raw), 100000)
        self.assertIn(b"\a", run.raw)


class Echo(Board):
    def test_keys_typed_never_echo_whatever_the_standard_input(self):
        data, lines = board(5000, b"Conference", b"Net")
        self.write("mconf.dat", data)
        for stdin in ("/dev/null", "a file"):
            with self.subTest(stdin=stdin):
                source = "/dev/null" if stdin == "/dev/null" else self.path("mconf.dat")
                # Typed while the run is held in its middle by the listing's pipe.
                pipe = ListingPipe(self)
                typed = WhenShown(HEADER, b"typed-while-drawing")

                def read(master, run):
                    pipe.read(1 << 30 if typed.fired else 4096)

                run = run_in_terminal("/bin/sh", self.board, on_output=typed, on_tick=read,
                                      arguments=("-c", 'exec "$0" < "$1"', PROGRAM, source))
                self.assertEqual(run.status, 0)
                self.assertTrue(typed.fired)
                self.assertEqual(pipe.read(), lines)
                self.assertNotIn(b"typed-while-drawing", run.raw)
                self.assertTrue(run.echo, "the user's modes are back")


if __name__ == "__main__":
    quorvalist_test.main()
