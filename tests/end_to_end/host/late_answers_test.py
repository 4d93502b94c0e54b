"""A terminal far away answers late: the program's question about a glyph's
width, asked only by a frame that draws a glyph in doubt, is answered by a
test terminal at once or 150, 300 or 1,000 ms after it was seen. No byte of
the answers reaches the shell after the run, the print command that reads
the terminal, or the key prompt: under a real interactive bash the next
command typed runs as typed. A key typed while the answers are on their way
is dropped with them. A board with no glyph in doubt asks nothing, and the
program draws on while an answer is on its way: when it says wide, the
next frame draws the stand-ins."""
import os

import host_safety_test
import quorvalist_test
from quorvalist_test import (DONE, HEADER, PROGRAM, PROMPT, TITLE, BoardTest, ListingPipe, ScreenAssertions,
                             WhenShown, at_key_read, board, record, require_emulator, run_in_terminal, screen_line,
                             wait_until)
from test_terminal import TestTerminal

require_emulator()

# ═ (205) has the East Asian width "ambiguous": a frame that draws it asks.
BOXED = record(b"\xcd\xcd Games \xcd\xcd", b"Net")
# The conference after it has no NUL in its description: the run fails there.
FAILING = BOXED + record(b"X" * 41, b"n")
DELAYS = (0, 0.15, 0.3, 1.0)
QUESTION = b"\x1b[6n\x1b[c"
UTF8 = dict(os.environ, LC_ALL="C.UTF-8")


class UnderBash(BoardTest, ScreenAssertions):
    run_job = host_safety_test.JobControl.run_job

    def assertTypedLineRan(self, run, row):
        """Row `row` holds what `echo typed` wrote, and nothing of an answer
        showed or was run anywhere."""
        self.assertRow(run, row, "typed")
        text = run.text()
        self.assertNotIn("command not found", text)
        self.assertNotIn("^[", text)
        self.assertNotIn(";2R", text)

    def typed_after_the_run(self, terminal, steps=(), prompt_row=15):
        """Runs the program under bash at `terminal`; once it has ended, the
        answers have all gone out and the shell's prompt is back on row
        `prompt_row` (with whatever of them reached it), types `echo typed`.
        The screen at the end."""
        def prompt_back(run):
            return run.row(prompt_row).startswith("$ ") and terminal.answers_out()

        def typed(run):
            return run.row(prompt_row + 1) == "typed".ljust(80) or "command not found" in run.text()

        return self.run_job([], list(steps) + [(prompt_back, b"echo typed\r")], UTF8,
                            end=lambda run: typed(run) and run.row(prompt_row + 2).startswith("$ "),
                            terminal=terminal)

    def test_after_a_run_the_next_command_runs_as_typed(self):
        self.write("mconf.dat", BOXED)
        for delay in DELAYS:
            with self.subTest(delay=delay):
                terminal = TestTerminal(delay=delay)
                run = self.typed_after_the_run(terminal)
                self.assertRow(run, 9, DONE)
                self.assertTypedLineRan(run, 16)
                self.assertEqual(len(terminal.asked), 2, "the position and the attributes, once")

    def test_after_a_failure_and_its_key_prompt_the_next_command_runs_as_typed(self):
        self.write("mconf.dat", FAILING)
        for delay in DELAYS:
            with self.subTest(delay=delay):
                terminal = TestTerminal(delay=delay)
                key = (lambda run: PROMPT in run.text() and at_key_read(run.master) and terminal.answers_out(),
                       b"k")
                run = self.typed_after_the_run(terminal, steps=[key], prompt_row=11)
                self.assertIn("Illegal function call", run.row(8))
                self.assertRow(run, 10, PROMPT)
                self.assertTypedLineRan(run, 12)

    def test_a_key_typed_while_the_answers_are_on_their_way_is_dropped_with_them(self):
        # "x" reaches the terminal's input between the question and its
        # answers: the program reads it to get past it, and drops it.
        self.write("mconf.dat", BOXED)
        terminal = TestTerminal(delay=0.3, before_answer=lambda master: os.write(master, b"x"))
        run = self.typed_after_the_run(terminal)
        self.assertTypedLineRan(run, 16)
        self.assertNotIn("xecho", run.text())


    def test_a_stop_while_the_answers_are_on_their_way_leaves_none_for_the_shell(self):
        # The run is held in its middle by the listing's pipe; Ctrl+Z comes
        # while the answers are on their way, and the shell's next command
        # runs as typed. After fg the run ends.
        self.write("mconf.dat", board(3000, b"\xcd Conference %d", b"Net")[0])
        pipe = ListingPipe(self)
        # Late enough that Ctrl+Z comes well before the answers, within the
        # 2 s that they are waited for.
        terminal = TestTerminal(delay=1.5)
        continued = []

        def asking(run):
            return HEADER in run.text() and terminal.asked and not terminal.answers_out()

        def read_once_continued(master, run):
            if continued:
                pipe.read()

        def fg(run):
            # The shell's screen, before fg has the program paint its own.
            rows = [run.row(row) for row in range(1, 26)]
            if "typed".ljust(80) in rows or "command not found" in run.text():
                continued.append(run.text())
                return True
            return False

        run = self.run_job([], [
            (asking, b"\x1a"),
            (lambda run: "Stopped" in run.text() and terminal.answers_out(), b"echo typed\r"),
            (fg, b"fg\r"),
        ], UTF8, on_tick=read_once_continued, end=lambda run: run.row(15).startswith("$ ") and pipe.ended,
            terminal=terminal)
        shell = continued[0]
        self.assertIn("$ echo typed".ljust(80) + "\n" + "typed".ljust(80), shell)
        self.assertNotIn("command not found", shell)
        self.assertNotIn("^[", shell)
        self.assertRow(run, 9, DONE)
        self.assertEqual(pipe.received, board(3000, b"\xcd Conference %d", b"Net")[1])


class PrintCommand(BoardTest, ScreenAssertions):
    def test_a_print_command_that_reads_its_input_gets_the_line_typed_alone(self):
        # The command reads the terminal drawn on, its standard input; the
        # line is typed once every answer has gone out.
        env = dict(self.fake('echo "type a line"\nIFS= read -r line\necho "got [$line]"\n'), LC_ALL="C.UTF-8")
        self.write("mconf.dat", BOXED)
        for delay in DELAYS:
            with self.subTest(delay=delay):
                terminal = TestTerminal(delay=delay)
                typed = WhenShown("type a line", action=lambda master, run: (
                    wait_until(terminal.answers_out, what="the test terminal's answers"),
                    os.write(master, b"typed\r")))
                run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env,
                                      terminal=terminal, on_output=typed)
                self.assertTrue(typed.fired)
                self.assertEqual(run.status, 0)
                self.assertRow(run, 9, DONE)
                self.assertRow(run, 10, "type a line")
                self.assertRow(run, 11, "got [typed]")


class OnlyWhereInDoubt(BoardTest, ScreenAssertions):
    def test_a_board_without_a_glyph_in_doubt_asks_nothing(self):
        self.write("mconf.dat", record(b"Main Board", b"Local") + record(b"General Chat", b"FidoNet"))
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                terminal = TestTerminal(answers=False)
                run = run_in_terminal(PROGRAM, self.board, environment=dict(os.environ, LC_ALL=locale),
                                      terminal=terminal)
                self.assertEqual(run.status, 0)
                self.assertEqual(terminal.asked, [])
                self.assertNotIn(b"\x1b[6n", run.raw)
                self.assertNotIn(b"\x1b[c", run.raw)
                self.assertRow(run, 6, screen_line(2, "General Chat", "FidoNet"))

    def test_the_frame_that_draws_the_glyph_asks_and_draws_on(self):
        # At a terminal that never answers: the banner is drawn before the
        # question, and the glyph in the very frame that asks.
        self.write("mconf.dat", BOXED)
        run = run_in_terminal(PROGRAM, self.board, environment=UTF8, terminal=TestTerminal(answers=False))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.raw.count(QUESTION), 1)
        asked = run.raw.index(QUESTION)
        self.assertLess(run.raw.index(TITLE.encode()), asked)
        self.assertLess(asked, run.raw.index("═".encode()))
        self.assertRow(run, 6, screen_line(1, "══ Games ══", "Net"))

    def test_a_late_answer_that_says_wide_has_the_next_frame_draw_stand_ins(self):
        self.write("mconf.dat", BOXED)
        for delay in DELAYS:
            with self.subTest(delay=delay):
                terminal = TestTerminal(delay=delay, wide=True)
                run = run_in_terminal(PROGRAM, self.board, environment=UTF8, terminal=terminal)
                self.assertEqual(run.status, 0)
                self.assertRow(run, 6, screen_line(1, "-- Games --", "Net"))
                self.assertRow(run, 9, DONE)
                # Drawn first as a narrow terminal shows it, then as the
                # answer says.
                self.assertIn(QUESTION, run.raw)
                glyphs = run.raw.index("═".encode(), run.raw.index(QUESTION))
                self.assertIn(b"-- Games --", run.raw[glyphs:])


if __name__ == "__main__":
    quorvalist_test.main()
