"""The C locale at a terminal that is not UTF-8: an 8-bit terminal, as an
xterm started with LC_ALL=C is, takes the bytes 128 to 159 for controls
(0x9B begins a control sequence, 0x90 a device control string that
swallows what follows). The program asks whether the terminal decodes
UTF-8 before it sends anything beyond ASCII, with a question that holds no
such byte; until it knows, and here, every glyph beyond ASCII is its ASCII
stand-in: on the coloured screen, at TERM=dumb (which cannot be asked), and
at the failure report, whose key prompt stands on the screen."""
import os

import quorvalist_test
from quorvalist_test import (DONE, PLACE, PROGRAM, PROMPT, BoardTest, ScreenAssertions, at_prompt, record,
                             require_emulator, run_in_terminal, screen_line)
from test_terminal import TestTerminal

require_emulator()

# ☺ ← ─ é ¾c (0xBE is ╛: E2 95 9B in UTF-8, a CSI to an 8-bit terminal), as
# the board's own bytes.
DESCRIPTION = b"\x01 \x1b \xc4 \x82 \xbec"
NETWORK = b"Net \x1b"
SHOWN = screen_line(1, "? < - e +c", "Net <")
FAILING = record(DESCRIPTION, NETWORK) + record(b"X" * 41, b"n")
C_LOCALE = dict(os.environ, LC_ALL="C")
# Whether UTF-8 is decoded: ¢ (C2 A2) at the top left, then the cursor
# position and the device attributes asked for.
UTF8_QUESTION = b"\x1b[1;1H\xc2\xa2\x1b[6n\x1b[c"


class EightBitTerminal(BoardTest, ScreenAssertions):
    def assertNoC1(self, raw):
        self.assertEqual([b for b in raw if 0x80 <= b <= 0x9F], [])

    def test_the_coloured_screen_is_sent_ascii_once_the_terminal_shows_it_is_8_bit(self):
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        terminal = TestTerminal(eight_bit=True)
        run = run_in_terminal(PROGRAM, self.board, environment=C_LOCALE, terminal=terminal)
        self.assertEqual(run.status, 0)
        self.assertNoC1(run.raw)
        # Asked once; ¢ took two cells, so nothing beyond ASCII follows.
        self.assertEqual(run.raw.count(UTF8_QUESTION), 1)
        after = run.raw[run.raw.index(UTF8_QUESTION) + len(UTF8_QUESTION):]
        self.assertEqual([b for b in after if b >= 0x80], [])
        self.assertRow(run, 6, SHOWN)
        self.assertRow(run, 9, DONE)

    def test_the_failure_report_and_its_prompt_stand_on_the_screen(self):
        self.write("mconf.dat", FAILING)
        for term in ("xterm", "dumb"):
            with self.subTest(term=term):
                key = at_prompt()
                run = run_in_terminal(PROGRAM, self.board, environment=C_LOCALE, term=term, on_output=key,
                                      terminal=TestTerminal(eight_bit=True))
                self.assertTrue(key.fired, "the key prompt was never shown")
                self.assertEqual(run.status, 5)
                self.assertNoC1(run.raw)
                self.assertRegex(run.text(), r"Illegal function call in module QUORVALS at address " + PLACE + "0070")
                self.assertIn(PROMPT, run.text())
                self.assertIn("? < - e +c", run.text())

    def test_a_dumb_terminal_cannot_be_asked_and_gets_ascii(self):
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        terminal = TestTerminal(eight_bit=True)
        run = run_in_terminal(PROGRAM, self.board, environment=C_LOCALE, term="dumb", terminal=terminal)
        self.assertEqual(run.status, 0)
        self.assertEqual(terminal.asked, [])
        self.assertNotIn(b"\x1b", run.raw)
        self.assertEqual([b for b in run.raw if b >= 0x80], [])
        self.assertIn(b"? < - e +c", run.raw)

    def test_a_utf8_terminal_that_answers_gets_utf8_and_one_that_is_silent_ascii(self):
        self.write("mconf.dat", record(DESCRIPTION, NETWORK))
        for answers, shown in ((True, screen_line(1, "☺ ← ─ é ╛c", "Net ←")), (False, SHOWN)):
            with self.subTest(answers=answers):
                run = run_in_terminal(PROGRAM, self.board, environment=C_LOCALE,
                                      terminal=TestTerminal(answers=answers))
                self.assertEqual(run.status, 0)
                self.assertEqual(run.raw.count(UTF8_QUESTION), 1)
                self.assertNoC1(run.raw[:run.raw.index(UTF8_QUESTION)])
                self.assertRow(run, 6, shown)


if __name__ == "__main__":
    quorvalist_test.main()
