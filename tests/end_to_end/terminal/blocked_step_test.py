"""The screen while a file step waits: conflist.txt a FIFO that nothing reads
yet, so that opening it waits; and a reader that stops reading, so that a
write of the listing waits. While the program waits, the terminal shows the
banner and, for the write, the last conference listed before it; a terminal
that lost its picture meanwhile (a resize, a stop and fg under bash) is
painted again while the step still waits, and Ctrl+C or an ending signal
ends the wait with the terminal given back."""
import fcntl
import os
import select
import shutil
import signal
import struct
import termios
import time

import quorvalist_test
from quorvalist_test import (HEADER, NOTICE, PROGRAM, PURPOSE, STEP, TITLE, BoardTest, ListingPipe, board,
                             number_text, require_emulator, run_in_terminal, screen_line, wait_until,
                             stopped, waiting_briefly, waiting_to_open, waiting_to_write)

require_emulator()

SHIM = os.environ.get("QUORVALIST_FRAME_SHIM", "")
LINE = 76  # a listing line with its CR LF
BLOCK = 512  # the listing's buffer


def drained(master):
    """True when the terminal holds nothing the emulator has not read yet."""
    return not select.select([master], [], [], 0)[0]


def child_of(shell):
    """The process that `shell` runs, or None while it runs none."""
    try:
        with open("/proc/%d/task/%d/children" % (shell, shell)) as children:
            found = children.read().split()
    except OSError:
        return None
    return int(found[0]) if found else None


class BlockedSteps(BoardTest):
    def assertBanner(self, run):
        self.assertEqual(run.row(1).rstrip(), TITLE)
        self.assertEqual(run.row(2).rstrip(), PURPOSE)
        self.assertEqual(run.row(3).rstrip(), NOTICE)

    def test_the_banner_shows_before_the_conference_file_is_opened(self):
        # The program stops itself (a preloaded shim) just before it opens
        # mconf.dat: what the terminal shows then is what a hung file
        # system would leave it showing.
        if not os.path.exists(SHIM):
            self.skipTest("the frame shim was not built")
        data, lines = board(3, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        environment = dict(os.environ, LD_PRELOAD=SHIM, FRAME_SHIM_STOP_AT="mconf.dat",
                           ASAN_OPTIONS="verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""))
        seen = []

        def tick(master, run):
            if seen or not stopped(run.pid) or not drained(master):
                return
            seen.append(True)
            self.assertBanner(run)
            os.kill(run.pid, signal.SIGCONT)

        run = run_in_terminal(PROGRAM, self.board, environment=environment, on_tick=tick)
        self.assertTrue(seen, "the program never stopped before the open")
        self.assertEqual(run.status, 0)
        self.assertEqual(self.read("conflist.txt"), lines)

    def test_the_banner_shows_while_the_listing_cannot_be_opened(self):
        data, lines = board(3, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        fifo = self.path("conflist.txt")
        os.mkfifo(fifo)
        seen = []
        reader = []

        def tick(master, run):
            # Once the program waits in the open and everything it wrote
            # before has been read, the screen is what the user sees.
            if seen or not waiting_to_open(run.pid) or not drained(master):
                return
            seen.append(run.text())
            self.assertBanner(run)
            reader.append(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))

        run = run_in_terminal(PROGRAM, self.board, on_tick=tick)
        self.assertTrue(seen, "the program never waited in the open")
        listing = os.read(reader[0], 65536)
        os.close(reader[0])
        self.assertEqual(run.status, 0)
        self.assertEqual(listing, lines)

    def test_a_resize_while_the_open_waits_is_painted_while_it_still_waits(self):
        data, lines = board(3, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        fifo = self.path("conflist.txt")
        os.mkfifo(fifo)
        resized = []
        reader = []

        def tick(master, run):
            if not resized:
                if waiting_to_open(run.pid) and drained(master) and TITLE in run.text():
                    # The terminal grows and loses its picture.
                    run.screen.resize(30, 100)
                    run.screen.reset()
                    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
                    resized.append(time.monotonic())
                return
            if reader:
                return
            # Painted again, for the new size, while the open still waits
            # (nothing reads the FIFO yet: the open cannot have ended, and
            # the program is back in it between the frames it draws).
            if TITLE in run.text() and drained(master):
                wait_until(lambda: waiting_to_open(run.pid), what="the open", pid=run.pid)
                self.assertBanner(run)
                reader.append(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
            elif time.monotonic() - resized[0] > STEP:
                raise AssertionError("not painted in %g s while the open waited:\n%s" % (STEP, run.text()))

        run = run_in_terminal(PROGRAM, self.board, on_tick=tick)
        self.assertTrue(reader, "the program never waited in the open")
        listing = os.read(reader[0], 65536)
        os.close(reader[0])
        self.assertEqual(run.status, 0)
        self.assertEqual(listing, lines)

    def test_after_ctrl_z_and_fg_under_bash_the_waiting_open_paints_the_screen(self):
        if shutil.which("bash") is None:
            self.skipTest("the job-control test needs bash")
        data, lines = board(3, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        fifo = self.path("conflist.txt")
        os.mkfifo(fifo)
        line = PROGRAM.encode() + b"\r"
        steps = [
            (lambda run: run.row(1).startswith("$ "), line),
            # Waiting in the open, the banner shown: Ctrl+Z.
            (lambda run: TITLE in run.text() and child_of(run.pid) is not None and waiting_to_open(child_of(run.pid)),
             b"\x1a"),
            (lambda run: "Stopped" in run.text(), b"fg\r"),
        ]
        reader = []
        since = [time.monotonic()]

        def tick(master, run):
            if steps:
                if steps[0][0](run):
                    os.write(master, steps.pop(0)[1])
                    since[0] = time.monotonic()
                elif time.monotonic() - since[0] > STEP:
                    raise AssertionError("step %d not reached in %g s:\n%s" % (4 - len(steps), STEP, run.text()))
                return
            if reader:
                return
            # Continued, the program paints its screen over the shell's
            # while the open still waits.
            program = child_of(run.pid)
            if TITLE in run.text() and "Stopped" not in run.text() and drained(master):
                self.assertIsNotNone(program)
                wait_until(lambda: waiting_to_open(program), what="the open", pid=program)
                self.assertBanner(run)
                reader.append(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
                os.write(master, b"exit\r")
            elif time.monotonic() - since[0] > STEP:
                raise AssertionError("not painted in %g s after fg:\n%s" % (STEP, run.text()))

        # The UTF-8 locale the test process made, so that bash says nothing of it.
        env = dict(os.environ, LC_ALL="C.UTF-8", PS1="$ ", HISTFILE="/dev/null")
        env.pop("PROMPT_COMMAND", None)
        run = run_in_terminal("/bin/bash", self.board, arguments=("--norc", "--noprofile", "-i"),
                              environment=env, on_tick=tick)
        self.assertTrue(reader, "the screen was never painted after fg")
        listing = os.read(reader[0], 65536)
        os.close(reader[0])
        self.assertEqual(listing, lines)

    def test_ctrl_c_and_an_ending_signal_end_the_waiting_open(self):
        self.write("mconf.dat", board(3)[0])
        for name, end in (("Ctrl+C", b"\x03"), ("SIGTERM", signal.SIGTERM)):
            with self.subTest(name):
                fifo = self.path("conflist.txt")
                if os.path.lexists(fifo):
                    os.unlink(fifo)
                os.mkfifo(fifo)
                ended = []

                def tick(master, run, end=end):
                    if not ended and waiting_to_open(run.pid) and TITLE in run.text():
                        ended.append(True)
                        if isinstance(end, bytes):
                            os.write(master, end)
                        else:
                            os.kill(run.pid, end)

                run = run_in_terminal(PROGRAM, self.board, on_tick=tick)
                self.assertTrue(ended)
                self.assertEqual(run.status, 128 + (signal.SIGINT if name == "Ctrl+C" else signal.SIGTERM))
                self.assertTrue(run.echo, "the terminal echoes again")
                self.assertTrue(run.canonical, "the terminal reads lines again")

    def test_a_waiting_write_shows_the_last_conference_listed(self):
        data, lines = board(3000, b"Conference %d", b"Net %d")
        self.write("mconf.dat", data)
        pipe = ListingPipe(self)
        seen = []
        blocked = []  # the last conference listed, when the wait was seen, when repainted
        repaints = []
        in_pipe = []  # the bytes the pipe held when the wait was seen

        def waiting(pid):
            # In the wait for the pipe, a frame's time at a time, or (a build
            # that does not wait apart) in the write itself.
            return waiting_briefly(pid, 16) or waiting_to_write(pid)

        def tick(master, run):
            if seen or not pipe.has_data() or not waiting(run.pid):
                return
            # The bytes the pipe holds are whole blocks; the next block was
            # due when the first byte after it came, in the line of the
            # conference still being written, so the one before it is the
            # last listed. Within a frame's time of the wait, the screen
            # shows it.
            if not blocked:
                held = struct.unpack("i", fcntl.ioctl(pipe.fd, termios.FIONREAD, b"\0" * 4))[0]
                blocked.append((held + BLOCK) // LINE)
                blocked.append(time.monotonic())
                in_pipe.append(held)
            last, since = blocked[:2]
            if run.row(6).startswith(number_text(last)) or time.monotonic() - since > STEP:
                if not drained(master):
                    return
                seen.append(last)
                self.assertBanner(run)
                self.assertEqual(run.row(5).rstrip(), HEADER)
                self.assertEqual(run.row(6).rstrip(),
                                 screen_line(last, "Conference %d" % last, "Net %d" % last).rstrip())
                # The terminal loses its picture and says so, as after a
                # resize: the program, still waiting, paints it again.
                run.screen.reset()
                os.kill(run.pid, signal.SIGWINCH)
                blocked.append(time.monotonic())

        def repainted(master, run):
            since = blocked[2]
            if not drained(master):
                return
            if TITLE in run.text() or time.monotonic() - since > STEP:
                repaints.append(True)
                # Nothing more reached the pipe: the write still waits.
                held = struct.unpack("i", fcntl.ioctl(pipe.fd, termios.FIONREAD, b"\0" * 4))[0]
                self.assertEqual(held, in_pipe[0], "the write went on before the repaint was seen")
                self.assertBanner(run)
                self.assertTrue(run.row(6).startswith(number_text(blocked[0])))

        def keep_reading(master, run):
            if not seen:
                tick(master, run)
            elif not repaints:
                repainted(master, run)
            if repaints:
                pipe.read()

        run = run_in_terminal(PROGRAM, self.board, on_tick=keep_reading)
        pipe.read()
        self.assertTrue(seen, "the program never waited to write")
        self.assertTrue(repaints)
        self.assertEqual(run.status, 0)
        self.assertEqual(bytes(pipe.received), lines)


if __name__ == "__main__":
    quorvalist_test.main()
