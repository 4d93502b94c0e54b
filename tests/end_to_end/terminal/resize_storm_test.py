"""A storm of resizes, while the print command runs and while the listing
runs: whenever the storm ends, the screen ends drawn for the terminal's last
size, whole, with "Done!" in view."""
import fcntl
import os
import signal
import struct
import termios
import unittest

import quorvalist_test
from quorvalist_test import (HEADER, NOTICE, PROGRAM, PURPOSE, TITLE, BoardTest, ListingPipe, ScreenAssertions,
                             WhenShown, board, record, require_emulator, run_in_terminal, screen_line)

require_emulator()

# The sizes the storm goes through, (columns, rows); it ends at 80 x 25.
SIZES = ((100, 30), (60, 10), (80, 5), (120, 40), (40, 12), (80, 9), (132, 50), (80, 25))
RESIZES = 3000
RUNS = 20


class Storm:
    """Resizes the terminal `RESIZES` times through SIZES: each time a new
    size on the pseudo-terminal's master and a SIGWINCH to the program. It
    ends at the last of SIZES, and then the emulator's screen is erased, as
    a resizing terminal may do: only what the program draws after the storm
    is on it."""

    def __init__(self):
        self.done = 0

    def __call__(self, master, run, count=RESIZES):
        for _ in range(min(count, RESIZES - self.done)):
            columns, rows = SIZES[self.done % len(SIZES)]
            self.done += 1
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            os.kill(run.pid, signal.SIGWINCH)
        if self.over:
            run.screen.erase_in_display(2)

    @property
    def over(self):
        return self.done == RESIZES


class ResizeStorm(BoardTest, ScreenAssertions):

    def assertWhole(self, run, rows):
        self.assertEqual((run.screen.columns, run.screen.lines), SIZES[-1])
        for row, text in rows.items():
            self.assertRow(run, row, text)
        for row in range(1, 26):
            if row not in rows:
                self.assertRow(run, row, "")

    def test_a_storm_while_the_print_command_runs_ends_with_the_whole_screen(self):
        # The command waits, after its line, until the storm is over.
        env = self.fake('echo "storm ahead"\nwhile [ ! -e go ]; do sleep 0.01; done\n')
        self.write("mconf.dat", record(b"One", b"a"))
        for number in range(RUNS):
            with self.subTest(run=number):
                if os.path.exists(self.path("go")):
                    os.unlink(self.path("go"))
                storm = Storm()

                def blow(master, run):
                    storm(master, run)
                    open(self.path("go"), "w").close()

                ready = WhenShown("storm ahead", action=blow)
                run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env,
                                      on_output=ready)
                self.assertTrue(storm.over)
                self.assertEqual(run.status, 0)
                self.assertWhole(run, {1: TITLE, 2: PURPOSE, 5: HEADER, 9: " Done!", 10: "storm ahead",
                                       3: NOTICE, 6: screen_line(1, "One", "a".ljust(29))})

    def test_a_storm_while_the_listing_runs_ends_with_the_whole_screen(self):
        count = 20000
        data, lines = board(count, b"General chat", b"none")
        self.write("mconf.dat", data)
        for number in range(RUNS):
            with self.subTest(run=number):
                pipe = ListingPipe(self)
                storm = Storm()

                def step(master, run):
                    # A part of the storm, then a little of the listing, so
                    # that the run draws its frames in the middle of it; once
                    # the storm is over, the whole listing.
                    if not pipe.has_data():
                        return
                    if not storm.over:
                        storm(master, run, 200)
                        pipe.read(8192)
                    else:
                        pipe.read()

                run = run_in_terminal(PROGRAM, self.board, on_tick=step)
                self.assertTrue(storm.over)
                self.assertEqual(run.status, 0)
                self.assertEqual(pipe.read(), lines)
                self.assertWhole(run, {1: TITLE, 2: PURPOSE, 5: HEADER, 9: " Done!",
                                       3: NOTICE,
                                       6: screen_line(count, "General chat", "none".ljust(29))})


if __name__ == "__main__":
    quorvalist_test.main()
