"""How the terminal draws glyphs of East Asian width "ambiguous": asked once,
by the first frame that draws one (a glyph, a cursor position request and a
device attributes request), answered by a test terminal as a wide terminal,
as a narrow one, or not at all; where they are drawn wide every such glyph
is its one-cell stand-in. In the C locale the terminal is first asked
whether it decodes UTF-8. The question never takes a key typed before it,
and a late answer is no key."""
import os

import quorvalist_test
from quorvalist_test import (PROGRAM, PROMPT, TITLE, BoardTest, ScreenAssertions, WhenShown,
                             record, require_emulator, run_in_terminal, screen_line, wait_until,
                             waiting_for_input)
from test_terminal import TestTerminal

require_emulator()

# The row: ┌──┐ Café αßΓ ↑↓→← ♥♠, and "ArtNet ♥".
DESCRIPTION = b"\xda\xc4\xc4\xbf Caf\x82 \xe0\xe1\xe2 \x18\x19\x1a\x1b \x03\x06"
NETWORK = b"ArtNet \x03"
GLYPHS = screen_line(1, DESCRIPTION.decode("cp437").replace("\x18\x19\x1a\x1b", "↑↓→←")
                     .replace("\x03\x06", "♥♠"), "ArtNet ♥".ljust(29))
STAND_INS = screen_line(1, "+--+ Cafe ??? ^v>< ??", "ArtNet ?".ljust(29))
# The questions: ─ (or, whether UTF-8 is decoded, ¢) at the top left, then
# the cursor position and the device attributes asked for.
QUESTION = b"\x1b[1;1H\xe2\x94\x80\x1b[6n\x1b[c"
UTF8_QUESTION = b"\x1b[1;1H\xc2\xa2\x1b[6n\x1b[c"


class Board(BoardTest, ScreenAssertions):
    """A board whose command interpreter a test writes (BoardTest.fake)."""


class TheAnswer(Board):
    def test_the_answer_or_without_one_the_locale_decides_the_glyphs(self):
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        # Every locale named is the test's own, made with localedef (C.UTF-8
        # by the support module for every test), but "ko_XX", which no one
        # makes, and "C", built into the C library: an unknown locale leaves
        # the program in the "C" locale, which asks whether UTF-8 is decoded.
        made = self.own_locales("ja_JP.UTF-8", "zh_TW.utf8", "en_US.UTF-8")
        cases = (
            # the terminal, whether it answers, the locale, stand-ins expected,
            # the questions asked
            ("wide", True, "C.UTF-8", True, [QUESTION]),
            ("narrow", True, "ja_JP.UTF-8", False, [QUESTION]),
            ("wide", False, "ja_JP.UTF-8", True, [QUESTION]),
            ("wide", False, "zh_TW.utf8", True, [QUESTION]),
            ("narrow", False, "en_US.UTF-8", False, [QUESTION]),
            # In the C locale, first whether UTF-8 is decoded: without an
            # answer, ASCII alone.
            ("narrow", True, "C", False, [UTF8_QUESTION, QUESTION]),
            ("wide", True, "C", True, [UTF8_QUESTION, QUESTION]),
            ("narrow", False, "C", True, [UTF8_QUESTION]),
            ("narrow", False, "ko_XX.EUC-KR", True, [UTF8_QUESTION]),
        )
        for kind, answers, locale, stand_ins, questions in cases:
            with self.subTest(terminal=kind, answers=answers, locale=locale):
                env = dict(made, LC_ALL=locale)
                terminal = TestTerminal(answers=answers, wide=kind == "wide")
                run = run_in_terminal(PROGRAM, self.board, environment=env, terminal=terminal)
                self.assertEqual(run.status, 0)
                # Each asked once, after the screen was erased, by the frame
                # that first draws a glyph the question is about.
                self.assertEqual(run.raw.count(b"\x1b[6n"), len(questions))
                self.assertEqual(run.raw.count(b"\x1b[c"), len(questions))
                at = run.raw.index(b"\x1b[2J")
                for question in questions:
                    self.assertEqual(run.raw.count(question), 1)
                    self.assertLess(at, run.raw.index(question))
                    at = run.raw.index(question)
                # Drawn after the last question as the answer, or the locale,
                # has it: the frame that asks draws the locale's guess, the
                # next one what the answer says.
                drawn = run.raw[at + len(QUESTION):]
                if stand_ins:
                    self.assertIn(b"+--+ Cafe ??? ^v>< ??", drawn)
                else:
                    for glyph in "─é♥↑":
                        self.assertIn(glyph.encode(), drawn, glyph)
                # Without an answer the program went on.
                self.assertRow(run, 1, TITLE)
                self.assertRow(run, 9, " Done!")
                if stand_ins:
                    self.assertRow(run, 6, STAND_INS)
                else:
                    cells = "".join(run.screen.buffer[5][x].data or "\0" for x in range(80))
                    self.assertEqual(cells, GLYPHS.ljust(80))

    def test_a_terminal_in_another_character_set_is_asked_and_drawn_in_it(self):
        # A Korean terminal in EUC-KR: the question's glyph and the row's
        # are that set's bytes; a glyph the set lacks (é) is its stand-in.
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        env = dict(self.own_locales("ko_KR.EUC-KR"), LC_ALL="ko_KR.EUC-KR")
        run = run_in_terminal(PROGRAM, self.board, environment=env, answer_reports=False)
        self.assertEqual(run.status, 0)
        question = b"\x1b[1;1H" + "─".encode("euc_kr") + b"\x1b[6n\x1b[c"
        self.assertEqual(run.raw.count(b"\x1b[6n"), 1)
        self.assertEqual(run.raw.count(question), 1)
        self.assertLess(run.raw.index(b"\x1b[2J"), run.raw.index(question))
        drawn = run.raw[run.raw.index(question) + len(question):]
        for glyph in "┌─┐αßΓ↑↓→←♥♠":
            self.assertIn(glyph.encode("euc_kr"), drawn, glyph)
            self.assertNotIn(glyph.encode(), drawn, glyph)
        self.assertIn(b" Cafe ", drawn)
        self.assertIn(b"ArtNet " + "♥".encode("euc_kr"), drawn)
        self.assertRow(run, 1, TITLE)
        self.assertRow(run, 9, " Done!")

    def test_a_plain_terminal_and_a_redirected_run_never_ask(self):
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        # (The conference's own byte 27 goes out as it is in plain text.)
        run = run_in_terminal(PROGRAM, self.board, term="dumb")
        self.assertEqual(run.status, 0)
        self.assertNotIn(b"\x1b[", run.raw)
        run = run_in_terminal("/bin/sh", self.board, arguments=("-c", 'exec "$0" > out.txt', PROGRAM))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.raw, b"")
        self.assertNotIn(b"\x1b[", self.read("out.txt"))


class Keys(Board):
    def test_a_key_typed_before_the_start_is_not_taken_by_the_question(self):
        # "x" without its line end: only in non-canonical mode can it be
        # seen waiting. The shell reads the line once the program has ended.
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        typed = []

        def end_line(master, run):
            if not typed and " Done!" in run.text() and waiting_for_input(run.pid):
                typed.append(os.write(master, b"\n"))

        run = run_in_terminal("/bin/sh", self.board, keys=b"x", on_tick=end_line,
                              arguments=("-c", '"$0"; IFS= read -r line; echo "got [$line]"', PROGRAM))
        self.assertTrue(typed)
        self.assertEqual(run.status, 0)
        self.assertNotIn(b"\x1b[6n", run.raw)
        self.assertIn("got [x]", run.text())

    def test_a_late_answer_does_not_end_the_key_prompt(self):
        self.write("mconf.dat", record(b"One", b"a") + record(b"X" * 41, b"n"))
        # Later than it is waited for, the answer comes at the prompt.
        late = b"\x1b[12;34R\x1b[?64;1;2c"

        def answer_late(master, run):
            with open("/proc/%d/io" % run.pid) as io:
                read = int(dict(line.split(": ") for line in io.read().splitlines())["rchar"])
            os.write(master, late)

            def taken():
                # The prompt has read the answer, and waits for a key again.
                with open("/proc/%d/io" % run.pid) as io:
                    now = int(dict(line.split(": ") for line in io.read().splitlines())["rchar"])
                return now >= read + len(late) and waiting_for_input(run.pid)

            wait_until(taken, what="the key prompt", pid=run.pid)
            os.write(master, b"k")

        prompt = WhenShown(PROMPT, action=answer_late, at_key_read=True)
        run = run_in_terminal(PROGRAM, self.board, on_output=prompt)
        self.assertTrue(prompt.fired)
        self.assertEqual(run.status, 5)

    def test_a_late_answer_does_not_reach_the_print_command(self):
        # The command's own terminal echoes the line, then the command's
        # answer. With the terminal drawn on as its input the command reads
        # that terminal itself, unechoed, and what comes there is its own, a
        # late answer too, as it is the shell's without /PR.
        for name, line, reads, rows in (
                ("its input the terminal", '"$0" /PR', "", ["got [\u2190[5;9Rtyped]", ""]),
                ("its input the null device", '"$0" /PR < /dev/null', " < /dev/tty", ["typed", "got [typed]"])):
            with self.subTest(name):
                env = dict(self.fake('echo "type a line"\nIFS= read -r line%s\necho "got [$line]"\n' % reads),
                           LC_ALL="C.UTF-8")
                self.write("mconf.dat", record(b"One", b"a"))
                run = run_in_terminal("/bin/sh", self.board, environment=env, arguments=("-c", line, PROGRAM),
                                      on_output=WhenShown("type a line", b"\x1b[5;9Rtyped\r"))
                self.assertEqual(run.status, 0)
                self.assertRow(run, 9, " Done!")
                self.assertRow(run, 11, rows[0])
                self.assertRow(run, 12, rows[1])


if __name__ == "__main__":
    quorvalist_test.main()
