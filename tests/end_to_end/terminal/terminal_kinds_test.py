"""What reaches terminals of every kind: a character set other than UTF-8,
glyphs drawn two cells wide, a terminal that takes no escape sequence,
24-bit colour, and a terminal grown taller during the run, whose history
keeps every line."""
import fcntl
import os
import select
import struct
import subprocess
import termios
import unicodedata
import unittest

import quorvalist_test
from quorvalist_test import (HEADER, NOTICE, PROGRAM, PROMPT, PURPOSE, RUN, TITLE, BoardTest, ListingPipe,
                             ScreenAssertions, WhenShown, at_prompt, board, record, require_emulator,
                             run_in_terminal, screen_line, waiting_briefly, waiting_to_write)

require_emulator()
import pyte  # noqa: E402
import pyte.screens  # noqa: E402

# Two boards whose one conference holds code page 437 bytes from 128 up.
ACCENTED = (b"Caf\x82 Soci\x82t\x82", b"K\x94ln & D\x81sseldorf")
BOXED = (b"\xc4\xc4\xc4 Programming \xc4\xc4\xc4", b"\xb3 Door Games \xb3")


def row_six(description, network):
    """Row 6 as the PC shows the conference, every byte as its glyph."""
    return screen_line(1, description.decode("cp437"), network.decode("cp437").ljust(29)).ljust(80)


def history_text(screen):
    return ["".join(line[x].data for x in range(screen.columns)).rstrip() for line in screen.history.top]


class CharacterSets(BoardTest):
    def test_a_latin1_terminal_gets_its_own_characters_stand_ins_and_no_c1_byte(self):
        env = self.latin1()
        for (description, network), shown in (
                (ACCENTED, screen_line(1, "Café Société", "Köln & Düsseldorf".ljust(29))),
                (BOXED, screen_line(1, "--- Programming ---", "| Door Games |".ljust(29)))):
            with self.subTest(description=description):
                self.write("mconf.dat", record(description, network))
                run = run_in_terminal(PROGRAM, self.board, environment=env)
                self.assertEqual(run.status, 0)
                self.assertEqual([b for b in run.raw if 0x80 <= b <= 0x9F], [])
                screen = pyte.Screen(80, 25)
                pyte.Stream(screen).feed(run.raw.decode("latin-1"))
                self.assertEqual(screen.display[5], shown.ljust(80))
                self.assertEqual(screen.display[0], TITLE.ljust(80))

    def test_utf8_and_the_c_locale_get_the_code_page_glyphs(self):
        self.write("mconf.dat", record(*BOXED))
        for locale in ("C", "C.UTF-8"):
            with self.subTest(locale=locale):
                run = run_in_terminal(PROGRAM, self.board, environment=dict(os.environ, LC_ALL=locale))
                self.assertEqual(run.status, 0)
                self.assertEqual(run.row(6), row_six(*BOXED))


class AmbiguousWidth(BoardTest):
    """A terminal set up for East Asian text, which draws every glyph of
    East Asian width "A" two cells wide, but does not say so: it answers no
    cursor position report, and the locale is no East Asian one."""

    def setUp(self):
        super().setUp()
        narrow = pyte.screens.wcwidth

        def wide(char):
            return 2 if unicodedata.east_asian_width(char) == "A" else narrow(char)

        pyte.screens.wcwidth = wide
        self.addCleanup(setattr, pyte.screens, "wcwidth", narrow)

    def test_every_cell_stays_in_its_column(self):
        for description, network in (ACCENTED, BOXED):
            with self.subTest(description=description):
                self.write("mconf.dat", record(description, network))
                run = run_in_terminal(PROGRAM, self.board, answer_reports=False,
                                      environment=dict(os.environ, LC_ALL="C.UTF-8"))
                self.assertEqual(run.status, 0)
                cells = "".join(run.screen.buffer[5][x].data or "\0" for x in range(80))
                self.assertEqual(cells, row_six(description, network))
                self.assertEqual("".join(run.screen.buffer[8][x].data for x in range(80)), " Done!".ljust(80))


class PlainTerminal(BoardTest):
    """TERM=dumb: the plain text of a redirected run, and the key prompt."""

    def redirected(self):
        with open(self.path("run.txt"), "wb") as out:
            subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL, stdout=out, timeout=RUN)
        return self.read("run.txt")

    def test_a_dumb_terminal_gets_the_plain_text_of_a_redirected_run(self):
        self.write("mconf.dat", record(*ACCENTED))
        text = self.redirected()
        run = run_in_terminal(PROGRAM, self.board, term="dumb", environment=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(run.status, 0)
        # The terminal's line discipline adds a CR before each LF; the
        # board's bytes are shown as their glyphs.
        self.assertEqual(run.raw, text.decode("cp437").encode().replace(b"\n", b"\r\n"))
        self.assertNotIn(b"\x1b", run.raw)

    def test_a_failure_at_a_dumb_terminal_waits_for_a_key(self):
        self.write("mconf.dat", record(b"One", b"a") + record(b"X" * 41, b"n"))
        key = at_prompt()
        run = run_in_terminal(PROGRAM, self.board, term="dumb", on_output=key)
        self.assertTrue(key.fired)
        self.assertEqual(run.status, 5)
        self.assertNotIn(b"\x1b", run.raw)
        self.assertIn(PROMPT.encode(), run.raw)


class TrueColour(BoardTest, ScreenAssertions):
    def test_a_terminal_that_announces_24_bit_colour_gets_the_pcs_own_colours(self):
        self.write("mconf.dat", record(b"General chat", b"none"))
        # A terminal of 256 colours that announces no 24-bit ones gets the
        # sixteen, as one of 16 does.
        for term, colours, expected in (("xterm", "truecolor", ("ffffff", "ff5555", "ffff55")),
                                        ("xterm", "24bit", ("ffffff", "ff5555", "ffff55")),
                                        ("xterm", None, ("white", "red", "brown")),
                                        ("xterm-256color", None, ("white", "red", "brown"))):
            with self.subTest(term=term, colours=colours):
                env = dict(os.environ)
                env.pop("COLORTERM", None)
                if colours is not None:
                    env["COLORTERM"] = colours
                run = run_in_terminal(PROGRAM, self.board, environment=env, term=term)
                self.assertEqual(run.status, 0)
                for row, colour in zip((1, 5, 6), expected):
                    self.assertEqual(run.screen.buffer[row - 1][1].fg, colour, "row %d" % row)
                if colours is None:
                    self.assertRow(run, 1, TITLE, 15)
                    self.assertRow(run, 6, screen_line(1, "General chat", "none".ljust(29)), 14)


class History(BoardTest):
    def test_lines_a_terminal_grown_taller_pulls_back_stay_in_its_history(self):
        data, lines = board(3000, b"General chat", b"none")
        self.write("mconf.dat", data)
        pipe = ListingPipe(self)
        screen = pyte.HistoryScreen(80, 25, history=500)
        for number in range(1, 31):
            screen.draw("earlier line %d" % number)
            screen.carriage_return()
            screen.linefeed()
        grown = []

        def quiet(master, run):
            # No frame is on its way: the run waits for the pipe, everything
            # it wrote is read, and the screen shows the last conference
            # listed, which a run that waits draws once and then nothing.
            if not (waiting_briefly(run.pid, 16) or waiting_to_write(run.pid)):
                return False
            if select.select([master], [], [], 0)[0]:
                return False
            held = struct.unpack("i", fcntl.ioctl(pipe.fd, termios.FIONREAD, b"\0" * 4))[0]
            last = (len(pipe.received) + held + 512) // 76
            return run.row(6).startswith("%5s" % "{:,}".format(last))

        def grow(master, run):
            # Once the first frame stands and the run waits, the terminal
            # grows by ten rows and, as xterm does, pulls ten lines back out
            # of its history.
            if grown or TITLE not in run.text() or not quiet(master, run):
                return
            grown.append(True)
            kept = [screen.buffer[y] for y in range(screen.lines)]
            pulled = [screen.history.top.pop() for _ in range(10)][::-1]
            screen.resize(35, 80)
            for y, line in enumerate(pulled + kept):
                screen.buffer[y] = line
            screen.cursor.y += 10
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 35, 80, 0, 0))

        def read(master, run):
            # The run is held until the terminal has grown.
            if grown:
                pipe.read()
            else:
                grow(master, run)

        run = run_in_terminal(PROGRAM, self.board, screen=screen, on_tick=read)
        self.assertTrue(grown)
        self.assertEqual(run.status, 0)
        self.assertEqual(pipe.read(), lines)
        kept = history_text(screen) + [run.row(row).rstrip() for row in range(1, 36)]
        for number in range(1, 31):
            self.assertIn("earlier line %d" % number, kept)
        self.assertEqual(run.row(1).rstrip(), TITLE)
        self.assertEqual(run.row(9).rstrip(), " Done!")


if __name__ == "__main__":
    quorvalist_test.main()
