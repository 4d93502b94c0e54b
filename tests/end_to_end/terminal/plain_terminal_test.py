"""A terminal that takes no escape sequence (TERM=dumb) gets only the
program's own control bytes: the board's bytes reach it as the glyphs the
coloured screen shows, in UTF-8 and a Latin-1 locale, and in the C locale,
where such a terminal cannot be asked whether it decodes UTF-8, as ASCII
stand-ins; on a normal run and a failed one. A redirected run keeps the
bytes unchanged."""
import os
import re
import subprocess
import unittest

import quorvalist_test
from quorvalist_test import (PLACE, PROGRAM, PROMPT, RUN, BoardTest, at_prompt, record, require_emulator,
                             run_in_terminal)

require_emulator()

TITLE_SET = b"A\x1b]2;owned\x1b\\B"
CLEARED = b"C\x1b[2J\x1b[5;41mD"
CONTROLS = b"\x01\x02\x03\x04\x05\x06\x08\x0e\x0f\x10\x1a\x1b\x7f\x80\x9b\x9f"
ACTIONS = b"T\tU\x0cV\x0bW\x1cX\x07Y"
HOSTILE = (record(TITLE_SET, b"N\x1b[0m") + record(CLEARED, b"\x9b2J") + record(CONTROLS, b"n")
           + record(ACTIONS, b"\x1bc"))
# The last record has no NUL in its description: the run fails there.
FAILING = HOSTILE + record(b"X" * 41, b"n")


def glyphs(data, charset):
    """`data` as the screen shows it: code page 437's glyph of each byte, in
    UTF-8, in Latin-1 where that set has it, or in ASCII, else its
    stand-in."""
    text = "".join(" " if b == 0 else "⌂" if b == 127 else bytes([b]).decode("cp437") if b >= 32 else
                   "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"[b - 1] for b in data)
    if charset == "utf-8":
        return text.encode("utf-8")
    top = 256 if charset == "latin-1" else 127
    return "".join(c if ord(c) < top else stand_in(c) for c in text).encode("latin-1")


def stand_in(glyph):
    """The ASCII stand-in of a glyph that Latin-1 lacks: an arrow points the
    same way, a box shape is a line or a corner, a block is "#"."""
    code = ord(glyph)
    arrows = {0x2191: "^", 0x2193: "v", 0x2192: ">", 0x2190: "<"}
    if code in arrows:
        return arrows[code]
    for letter, accented in (("a", "àáâäå"), ("e", "èéêë"), ("i", "ìíîï"), ("o", "òóôö"), ("u", "ùúûü")):
        if glyph in accented:
            return letter
    if code in (0x2500, 0x2550):
        return "-"
    if code in (0x2502, 0x2551):
        return "|"
    if 0x2500 <= code <= 0x257F:
        return "+"
    if 0x2580 <= code <= 0x259F or code in (0x25A0, 0x25AC):
        return "#"
    return "?"


class PlainTerminal(BoardTest):
    def locales(self):
        yield "C.UTF-8", dict(os.environ, LC_ALL="C.UTF-8"), "utf-8"
        yield "C", dict(os.environ, LC_ALL="C"), "ascii"
        yield "Latin-1", self.latin1(), "latin-1"

    def assertOnlyOwnControls(self, raw, charset):
        self.assertEqual(sorted({b for b in raw if b < 32 or b == 127}), [7, 10, 13])
        if charset != "utf-8":
            self.assertEqual([b for b in raw if 128 <= b <= 159], [])
        if charset == "ascii":
            self.assertEqual([b for b in raw if b >= 128], [])

    def test_the_boards_bytes_reach_a_dumb_terminal_as_glyphs(self):
        self.write("mconf.dat", HOSTILE)
        for name, env, charset in self.locales():
            with self.subTest(locale=name):
                run = run_in_terminal(PROGRAM, self.board, term="dumb", environment=env)
                self.assertEqual(run.status, 0)
                self.assertOnlyOwnControls(run.raw, charset)
                for text in (TITLE_SET, CLEARED, CONTROLS, b"N\x1b[0m", b"\x9b2J"):
                    self.assertIn(glyphs(text, charset), run.raw)
                # Byte 7 rings once; 9 is spaces to the next tab column; 12
                # and 11 start a new line; 28 moves no cursor there.
                self.assertEqual(run.raw.count(b"\x07"), 1)
                self.assertRegex(run.raw, rb"\r\n    4  T {8}U\r\r\nV\r\r\nWX\x07Y {28}" + re.escape(glyphs(b"\x1bc", charset)))
                self.assertIn(b"Done!", run.raw)

    def test_a_failure_at_a_dumb_terminal_sends_no_control_of_the_boards(self):
        self.write("mconf.dat", FAILING)
        for name, env, charset in self.locales():
            with self.subTest(locale=name):
                key = at_prompt()
                run = run_in_terminal(PROGRAM, self.board, term="dumb", environment=env, on_output=key)
                self.assertTrue(key.fired)
                self.assertEqual(run.status, 5)
                self.assertOnlyOwnControls(run.raw, charset)
                self.assertRegex(run.raw.decode("latin-1"),
                                 r"Illegal function call in module QUORVALS at address " + PLACE + "0070")
                self.assertIn(PROMPT.encode(), run.raw)

    def test_the_coloured_screen_and_its_report_send_no_c1_byte_in_latin1(self):
        self.write("mconf.dat", FAILING)
        key = at_prompt()
        run = run_in_terminal(PROGRAM, self.board, environment=self.latin1(), on_output=key)
        self.assertTrue(key.fired)
        self.assertEqual(run.status, 5)
        self.assertEqual([b for b in run.raw if 128 <= b <= 159], [])
        self.assertNotIn(b"\x1b]", run.raw)
        self.assertNotIn(b"\x1b[5;41m", run.raw)
        self.assertIn("Illegal function call", run.text())
        self.assertIn(glyphs(b"Y\x1bc", "latin-1").decode("latin-1"), run.text().replace(" ", ""))

    def test_a_redirected_run_keeps_the_boards_bytes(self):
        self.write("mconf.dat", HOSTILE)
        for target in ("file", "pipe"):
            with self.subTest(target=target):
                if target == "file":
                    with open(self.path("run.txt"), "wb") as out:
                        subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL, stdout=out,
                                       env=dict(os.environ, TERM="dumb"), timeout=RUN)
                    text = self.read("run.txt")
                else:
                    text = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, env=dict(os.environ, TERM="dumb"),
                                          timeout=RUN).stdout
                for data in (TITLE_SET, CLEARED, CONTROLS, b"T\tU\x0cV\x0bW\x1cX\x07Y"):
                    self.assertIn(data, text)


if __name__ == "__main__":
    quorvalist_test.main()
