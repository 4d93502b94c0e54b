"""How a host starts, limits and stops the program, end to end: closed
standard handles, a file-size limit, the signals that end or stop it, a
listing that is a device or a pipe, the report near the bottom of the screen,
a whole key at the prompt, and where the print command's interpreter comes
from. Nothing may be lost, and the terminal is always given back."""
import ctypes
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import quorvalist_test
from quorvalist_test import (DONE, GIVE_BACK, HEADER, PLACE, PROGRAM, PROMPT, RUN, STEP, TITLE, BoardTest,
                             ListingPipe, ScreenAssertions, WhenShown, at_key_read, at_prompt, board,
                             listing_line, mid_run, record, require_emulator, run_in_terminal, screen_line,
                             wait_until, waited, waiting_briefly)

require_emulator()
import pyte  # noqa: E402


def group_states(group):
    """(pid, state, parent, command) of every member of process group
    `group`."""
    states = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                command, fields = stat.read().rsplit(")", 1)
        except OSError:
            continue
        fields = fields.split()
        if int(fields[2]) == group:
            states.append((int(entry), fields[0], int(fields[1]), command.split("(", 1)[1]))
    return states


def group_stopped(group):
    """True when process group `group` has members and none of them runs:
    each is stopped, or has ended and waits to be reaped, or waits without
    end (D) for a stopped child of the group, as a shell's vfork waits for
    its child to start the next program."""
    members = group_states(group)
    stopped = {pid for pid, state, _, _ in members if state in "tT"}
    parents = {parent for pid, _, parent, _ in members if pid in stopped}
    live = [(pid, state) for pid, state, _, _ in members if state not in "ZX"]
    return bool(stopped) and all(state in "tT" or (state == "D" and pid in parents) for pid, state in live)


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class StartAndLimits(BoardTest):
    def test_closed_standard_handles_never_become_the_boards_files(self):
        mconf, lines = board(300)
        for closing in (">&-", "<&- >&-", "2>&-", "<&- >&- 2>&-"):
            with self.subTest(closing=closing):
                self.write("mconf.dat", mconf)
                self.write("conflist.txt", b"old listing\r\n")
                result = subprocess.run(["/bin/sh", "-c", 'exec "$0" ' + closing, PROGRAM],
                                        cwd=self.board, stdout=subprocess.DEVNULL, timeout=RUN)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.read("mconf.dat"), mconf)
                self.assertEqual(self.read("conflist.txt"), lines)

    @staticmethod
    def limited(size):
        def prepare():
            # As a shell does under `ulimit -f`: the limit, and the usual
            # action of SIGXFSZ, which Python itself ignores.
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        return prepare

    def test_a_file_size_limit_is_disk_full_and_keeps_what_reached_the_disk(self):
        mconf, lines = board(300)
        self.write("mconf.dat", mconf)
        result = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=self.limited(10000), timeout=RUN)
        self.assertEqual(result.returncode, 61)
        self.assertRegex(result.stdout.decode("latin-1"),
                         r"\r\n\r\nDisk full in module QUORVALS at address " + PLACE + r"00B6\r\n$")
        self.assertEqual(self.read("conflist.txt"), lines[:10000])
        self.assertEqual(self.read("mconf.dat"), mconf)

    def test_a_file_size_limit_at_a_terminal_is_reported_and_gives_the_terminal_back(self):
        mconf, lines = board(300)
        self.write("mconf.dat", mconf)
        run = run_in_terminal(PROGRAM, self.board, prepare=self.limited(10000),
                              on_output=at_prompt())
        self.assertEqual(run.status, 61)
        self.assertRegex(run.row(8).rstrip(), r"^Disk full in module QUORVALS at address " + PLACE + "00B6$")
        self.assertEqual(run.row(10).rstrip(), PROMPT)
        self.assertEqual(run.cursor(), ((11, 1), True))
        self.assertTrue(run.echo)
        self.assertTrue(run.raw.endswith(b"\x1b[0m\x1b[?7h"))
        self.assertEqual(self.read("conflist.txt"), lines[:10000])


class Devices(BoardTest):
    def test_a_listing_linked_to_the_null_device_is_written_not_cut(self):
        self.write("mconf.dat", board(20)[0])
        os.symlink("/dev/null", self.path("conflist.txt"))
        result = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, timeout=RUN)
        self.assertEqual(result.returncode, 0)
        self.assertNotIn(b"QUORVALS", result.stdout)
        self.assertTrue(os.path.islink(self.path("conflist.txt")))

    def test_a_listing_that_is_a_terminal_is_refused_before_a_byte_reaches_it(self):
        # A board whose text would set the window's title and the clipboard
        # if its bytes reached the terminal raw. The board's folder is the
        # test's own (mode 700), where the user's own links are followed.
        self.write("mconf.dat", record(b"\x1b]2;owned\x07\x1b]52;c;b3duZWQ=\x07", b"Net"))
        os.chmod(self.board, 0o700)
        for target in ("/dev/tty", "/proc/self/fd/1"):
            with self.subTest(target=target):
                if os.path.lexists(self.path("conflist.txt")):
                    os.unlink(self.path("conflist.txt"))
                os.symlink(target, self.path("conflist.txt"))
                run = run_in_terminal(PROGRAM, self.board, on_output=at_prompt())
                self.assertEqual(run.status, 75)
                self.assertRegex(run.text(), r"Path/File access error in module QUORVALS at address "
                                 + PLACE + "004A")
                self.assertIn(PROMPT, run.text())
                self.assertNotIn(b"owned", run.raw)
                self.assertNotIn(b"\x1b]", run.raw)
                self.assertEqual(run.screen.title, "")
                self.assertTrue(os.path.islink(self.path("conflist.txt")))

    def test_a_listing_on_a_device_that_is_no_terminal_is_written(self):
        self.write("mconf.dat", board(20)[0])
        for target in ("/dev/null", "/dev/zero"):
            with self.subTest(target=target):
                if os.path.lexists(self.path("conflist.txt")):
                    os.unlink(self.path("conflist.txt"))
                os.symlink(target, self.path("conflist.txt"))
                run = run_in_terminal(PROGRAM, self.board)
                self.assertEqual(run.status, 0)
                self.assertIn(" Done!", run.text())

    def test_a_listing_that_is_a_fifo_reaches_its_reader_byte_for_byte(self):
        mconf, lines = board(500)
        self.write("mconf.dat", mconf)
        os.mkfifo(self.path("conflist.txt"))
        received = []

        def reader():
            with open(self.path("conflist.txt"), "rb") as fifo:
                received.append(fifo.read())

        thread = threading.Thread(target=reader)
        thread.start()
        result = subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, timeout=RUN)
        thread.join(RUN)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(received, [lines])


# A board longer than the pipe that holds the listing: the run stays in its
# middle until the test reads.
LONG_COUNT = 40000
LONG_BOARD, LONG_LISTING = board(LONG_COUNT, b"Conference", b"Net")


class Signals(BoardTest, ScreenAssertions):
    def assertGivenBack(self, run):
        self.assertTrue(run.raw.endswith(GIVE_BACK), run.raw[-60:])
        self.assertTrue(run.cursor()[1], "the cursor is shown again")
        self.assertTrue(run.echo, "the terminal echoes again")
        self.assertTrue(run.canonical, "the terminal reads lines again")

    def test_every_ending_signal_mid_run_gives_the_terminal_back(self):
        self.write("mconf.dat", LONG_BOARD)
        for number in (signal.SIGUSR1, signal.SIGALRM, signal.SIGSEGV, signal.SIGABRT,
                       signal.SIGXCPU, signal.SIGPROF, signal.SIGRTMIN):
            with self.subTest(signal=signal.Signals(number).name):
                pipe = ListingPipe(self)
                send = mid_run(lambda master, run, number=number: os.kill(run.pid, number), pipe)
                run = run_in_terminal(PROGRAM, self.board, on_tick=send, prepare=no_core)
                self.assertTrue(send.fired)
                self.assertEqual(run.status, 128 + number)
                self.assertGivenBack(run)
                listing = pipe.read()
                self.assertLess(len(listing), len(LONG_LISTING))
                self.assertEqual(listing, LONG_LISTING[:len(listing)])

    def test_a_sigfpe_from_another_process_ends_the_program_mid_run_and_at_the_prompt(self):
        libc = ctypes.CDLL(None, use_errno=True)

        def sigqueue(pid):
            libc.sigqueue(pid, signal.SIGFPE, ctypes.c_long(1))

        cases = (("mid-run, kill", LONG_BOARD, None, os.kill),
                 ("at the prompt, kill", record(b"X" * 41, b"n"), PROMPT, os.kill),
                 ("at the prompt, sigqueue", record(b"X" * 41, b"n"), PROMPT,
                  lambda pid, _: sigqueue(pid)))
        for name, data, seen, send in cases:
            with self.subTest(name):
                self.write("mconf.dat", data)

                def fire(master, run):
                    send(run.pid, signal.SIGFPE)

                if seen is None:
                    fired = mid_run(fire, ListingPipe(self))
                    run = run_in_terminal(PROGRAM, self.board, on_tick=fired, prepare=no_core)
                else:
                    fired = WhenShown(seen, action=fire, at_key_read=True)
                    run = run_in_terminal(PROGRAM, self.board, on_output=fired, prepare=no_core)
                self.assertTrue(fired.fired)
                self.assertEqual(run.status, 128 + signal.SIGFPE)
                self.assertNotIn(b"terminate", run.raw)
                self.assertNotIn(b"Division by zero", run.raw)
                self.assertGivenBack(run)


class ReportLayout(BoardTest, ScreenAssertions):
    def answered(self, **options):
        return run_in_terminal(PROGRAM, self.board, on_output=at_prompt(),
                               **options)

    def test_a_report_from_the_last_rows_keeps_its_empty_rows_and_its_prompt(self):
        # Carriage returns in the description move the cursor down: after
        # the conference it stands on row 23, or on row 24 below which the
        # console scrolls the whole screen.
        for returns, cursor_row in ((15, 23), (16, 24)):
            with self.subTest(row=cursor_row):
                self.write("mconf.dat", record(b"\r" * returns + b"end", b"n") + record(b"X" * 41, b"n"))
                run = self.answered()
                self.assertEqual(run.status, 5)
                last = min(cursor_row + 4, 25)
                self.assertEqual(run.cursor(), ((last, 1), True))
                self.assertRow(run, last, "")
                self.assertRow(run, last - 1, PROMPT)
                self.assertRow(run, last - 2, "")
                self.assertRegex(run.row(last - 3).rstrip(),
                                 r"^Illegal function call in module QUORVALS at address " + PLACE + "0070$")
                self.assertRow(run, last - 4, "")

    def test_a_report_that_wraps_in_forty_columns_keeps_its_empty_row(self):
        self.write("mconf.dat", record(b"X" * 41, b"n"))
        run = self.answered(columns=40)
        self.assertEqual(run.status, 5)
        # The banner fills rows 1 to 5 in 40 columns; the report wraps.
        self.assertRow(run, 6, "")
        self.assertRegex(run.row(7) + run.row(8),
                         r"^Illegal function call in module QUORVALS at address " + PLACE + "0070 *$")
        self.assertRow(run, 9, "")
        self.assertRow(run, 10, PROMPT)
        self.assertEqual(run.cursor(), ((11, 1), True))


class JobControl(BoardTest, ScreenAssertions):
    """Ctrl+Z (byte 26 typed at the terminal) under a shell with job
    control, then the job continued in the foreground: the shell gets its
    terminal back while the program is stopped, and none of what it wrote
    meanwhile survives the program's repaint."""

    def run_job(self, arguments, steps, environment=None, on_tick=None, end=None, background=False,
                screen=None, terminal=None):
        """Runs the program in an interactive bash; each step (condition,
        keys) types its keys once the condition holds of the screen (and
        the terminal, `run.master`), in turn, and fails the test when it
        does not hold within STEP of the step before. The command line is
        typed at the shell's first prompt; once the program has ended and
        the shell's prompt is back (or once `end(run)` holds), "exit": the
        rest of a run may take RUN. With `background` the command line
        ends with "&". `screen` is the emulator's screen, if not a plain
        one; `terminal` the test terminal (test_terminal.py), if not pyte
        answering at once."""
        if shutil.which("bash") is None:
            self.skipTest("the job-control tests need bash")
        line = " ".join([PROGRAM, *arguments]) + (" &" if background else "") + "\r"
        if end is None:
            def end(run):
                return run.row(15).startswith("$ ") or run.row(11).startswith("$ ")
        pending = [(lambda run: run.row(1).startswith("$ "), line.encode())] + list(steps) + [(end, b"exit\r")]
        typed = []
        since = [time.monotonic()]

        def drive(master, run):
            run.master = master
            if pending and pending[0][0](run):
                step = pending.pop(0)
                typed.append(step[1])
                os.write(master, step[1])
                waited(STEP if pending else RUN, time.monotonic() - since[0], "job step %d" % len(typed))
                since[0] = time.monotonic()
            elif len(pending) > 1 and time.monotonic() - since[0] > STEP:
                shown = run.text().rstrip()
                raise AssertionError("step %d did not come within %g s of the keys %r; the screen:\n%s"
                                     % (len(typed), STEP, typed[-1:], shown))
            if on_tick is not None:
                on_tick(master, run)

        env = dict(os.environ if environment is None else environment, PS1="$ ", HISTFILE="/dev/null")
        env.pop("PROMPT_COMMAND", None)
        run = run_in_terminal("/bin/bash", self.board, arguments=("--norc", "--noprofile", "-i"),
                              environment=env, on_tick=drive, screen=screen, terminal=terminal)
        self.assertEqual(pending, [], "steps left: the keys typed were %r" % typed)
        return run

    @staticmethod
    def held_listing(pipe, continued=()):
        """For on_tick: the listing read a little at a time until the program
        shows its header, nothing while it is stopped, all of it once
        `continued` holds anything."""
        def read(master, run):
            if continued:
                pipe.read()
            elif HEADER not in run.text():
                pipe.read(4096)
        return read

    def assertNothingOfTheShell(self, run, last_row):
        text = run.text()
        self.assertNotIn("Stopped", text)
        self.assertNotIn("fg", text)
        for row in range(last_row + 2, 26):
            self.assertRow(run, row, "")

    def test_ctrl_z_mid_run(self):
        self.write("mconf.dat", LONG_BOARD)
        pipe = ListingPipe(self)
        continued = []

        def fg(run):
            if "Stopped" in run.text():
                continued.append(True)
                return True
            return False

        run = self.run_job([], [(lambda run: HEADER in run.text(), b"\x1a"), (fg, b"fg\r")],
                           on_tick=self.held_listing(pipe, continued))
        self.assertEqual(run.status, 0)
        self.assertRow(run, 1, TITLE, 15)
        self.assertRow(run, 5, HEADER, 12)
        self.assertRow(run, 6, screen_line(LONG_COUNT, "Conference", "Net".ljust(29)), 14)
        self.assertRow(run, 9, DONE)
        for row in (4, 7, 8, 10, 11, 12, 13, 14):
            self.assertRow(run, row, "")
        self.assertNothingOfTheShell(run, 15)
        self.assertEqual(pipe.read(), LONG_LISTING)

    def test_what_the_user_ran_while_the_program_was_stopped_stays_in_the_history(self):
        self.write("mconf.dat", LONG_BOARD)
        pipe = ListingPipe(self)
        screen = pyte.HistoryScreen(80, 25, history=500)
        continued = []

        def answered(run):
            # The command line and its answer.
            if run.text().count("ran while stopped") >= 2:
                continued.append(True)
                return True
            return False

        run = self.run_job([], [(lambda run: HEADER in run.text(), b"\x1a"),
                                (lambda run: "Stopped" in run.text(), b"echo ran while stopped\r"),
                                (answered, b"fg\r")], on_tick=self.held_listing(pipe, continued),
                           screen=screen)
        self.assertEqual(run.status, 0)
        history = ["".join(line[x].data for x in range(80)).rstrip() for line in screen.history.top]
        self.assertIn("ran while stopped", history)
        self.assertTrue(any("Stopped" in line for line in history))
        self.assertRow(run, 9, DONE)
        self.assertEqual(pipe.read(), LONG_LISTING)

    def test_ctrl_z_at_the_key_prompt(self):
        self.write("mconf.dat", record(b"One", b"a") + record(b"X" * 41, b"n"))
        run = self.run_job([], [(lambda run: PROMPT in run.text(), b"\x1a"),
                                (lambda run: "Stopped" in run.text(), b"fg\r"),
                                # Once the prompt reads again: keys typed before it are thrown away.
                                (lambda run: PROMPT in run.text() and "Stopped" not in run.text()
                                 and at_key_read(run.master), b"k")])
        self.assertEqual(run.status, 5)
        self.assertRow(run, 6, screen_line(1, "One", "a"))
        self.assertRow(run, 7, "")
        self.assertRegex(run.row(8), r"^Illegal function call in module QUORVALS at address " + PLACE + "0070 *$")
        self.assertRow(run, 9, "")
        self.assertRow(run, 10, PROMPT)
        self.assertNothingOfTheShell(run, 11)

    def test_ctrl_z_while_the_print_command_runs(self):
        self.write("mconf.dat", record(b"One", b"a"))
        fake = self.path("fake.sh")
        with open(fake, "w") as out:
            # "second" only once the test says so, after the job went on.
            out.write("#!/bin/sh\necho $$ > command.pid\necho first\n"
                      "while [ ! -e go ]; do sleep 0.01; done\necho second\n")
        os.chmod(fake, 0o755)
        env = dict(os.environ, COMSPEC=fake)

        def go(run):
            if run.row(10).startswith("first") and "Stopped" not in run.text() and "fg" in typed:
                open(self.path("go"), "w").close()
            return False

        typed = []

        def fg(run):
            if "Stopped" in run.text():
                # The command is stopped with the program, every process of it.
                with open(self.path("command.pid")) as pid:
                    group = int(pid.read())
                try:
                    wait_until(lambda: group_stopped(group), what="the command's process group")
                except AssertionError:
                    raise AssertionError("the command's group is not stopped: %r" % group_states(group))
                typed.append("fg")
                return True
            return False

        run = self.run_job(["/PR"], [(lambda run: run.row(10).startswith("first"), b"\x1a"), (fg, b"fg\r")],
                           env, on_tick=lambda master, run: go(run))
        self.assertEqual(run.status, 0)
        self.assertRow(run, 9, " Done!")
        self.assertRow(run, 10, "first")
        self.assertRow(run, 11, "second")
        for row in (12, 13, 14):
            self.assertRow(run, row, "")
        self.assertNothingOfTheShell(run, 15)


    def fake_command(self):
        """An interpreter that writes "first", then waits for the test (or
        30 s at most) before it writes "second"."""
        fake = self.path("fake.sh")
        with open(fake, "w") as out:
            out.write("#!/bin/sh\necho $$ > command.pid\necho first\ni=0\n"
                      "while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\necho second\n")
        os.chmod(fake, 0o755)
        return dict(os.environ, COMSPEC=fake)

    def test_an_ending_signal_and_a_continuation_end_a_stopped_job(self):
        # What kill %1 and kill -HUP %1 send a stopped job: the signal, then
        # SIGCONT. The job ends by the signal, wherever it was stopped.
        environment = self.fake_command()
        states = (
            ("mid-run", [], LONG_BOARD, HEADER, False),
            ("at the key prompt", [], record(b"X" * 41, b"n"), PROMPT, False),
            ("while printing", ["/PR"], record(b"One", b"a"), "first", False),
            ("started in the background", [], record(b"One", b"a"), None, True),
        )
        for state, arguments, data, seen, background in states:
            for kill, said in (("kill %1", "Terminated"), ("kill -HUP %1", "Hangup")):
                with self.subTest(state=state, kill=kill):
                    self.write("mconf.dat", data)
                    # The run is held in its middle until it is stopped.
                    pipe = ListingPipe(self)

                    if seen is None:
                        # Started with "&", it stops when it takes the
                        # terminal; the shell says so once it looks.
                        steps = [(lambda run: "[1] " in run.text(),
                                  b'for i in $(seq 500); do [ -n "$(jobs -s)" ] && break; sleep 0.01; done;'
                                  b' jobs\r')]
                    else:
                        steps = [(lambda run, seen=seen: seen in run.text(), b"\x1a")]
                    # The shell looks until the job is gone (5 s at most), so
                    # that its next prompt tells how the job ended.
                    steps.append((lambda run: "Stopped" in run.text(),
                                  (kill + "; for i in $(seq 500); do kill -0 %1 2>/dev/null || break;"
                                   " sleep 0.01; done\r").encode()))
                    run = self.run_job(arguments, steps, environment, on_tick=self.held_listing(pipe),
                                       background=background,
                                       end=lambda run, said=said: said in run.text() or "Stopped" in
                                       run.text().split("kill")[-1])
                    self.assertIn(said, run.text().split("kill")[-1])
                    self.assertTrue(run.echo, "the terminal echoes again")
                    if arguments:
                        # The print command, stopped with the program, ends
                        # with it: nothing of it stays stopped for ever.
                        with open(self.path("command.pid")) as pid:
                            group = int(pid.read())
                        os.remove(self.path("command.pid"))
                        wait_until(lambda: not [m for m in group_states(group) if m[1] not in "ZX"],
                                   what="the print command")


class SuspendedOutput(BoardTest):
    """Output suspended at the terminal (Ctrl+S) holds the program's frames,
    but never its end."""

    def test_an_ending_signal_ends_the_program_while_its_output_is_suspended(self):
        for state in ("mid-run", "at the key prompt"):
            for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(state=state, signal=signal.Signals(number).name):
                    if state == "mid-run":
                        self.write("mconf.dat", LONG_BOARD)
                        seen = HEADER
                    else:
                        self.write("mconf.dat", record(b"X" * 41, b"n"))
                        seen = PROMPT
                    pipe = ListingPipe(self)

                    def suspend_then_signal(master, run, number=number):
                        os.write(master, b"\x13")  # Ctrl+S
                        os.kill(run.pid, number)

                    fire = WhenShown(seen, action=suspend_then_signal)
                    run = run_in_terminal(PROGRAM, self.board, on_output=fire,
                                          on_tick=lambda master, run: None if fire.fired else pipe.read(4096))
                    self.assertTrue(fire.fired)
                    self.assertEqual(run.status, 128 + number)
                    self.assertTrue(run.echo, "the terminal echoes again")
                    self.assertTrue(run.canonical, "the terminal reads lines again")


def sanitized(program):
    """True for a build with the address or undefined-behaviour sanitizer."""
    with open(program, "rb") as binary:
        code = binary.read()
    return b"__asan_init" in code or b"__ubsan_handle" in code


class HandlesAndProcesses(BoardTest):
    def test_no_handle_left_to_start_the_print_command_is_too_many_files(self):
        if sanitized(PROGRAM):
            # Their runtime checks memory through a pipe of its own, and with
            # no handle free it reports what it cannot check as a fault.
            self.skipTest("the sanitizers need file handles of their own under ulimit -n")
        fake = self.path("fake.sh")
        with open(fake, "w") as out:
            out.write("#!/bin/sh\necho printed\n")
        os.chmod(fake, 0o755)
        self.write("mconf.dat", record(b"One", b"a"))
        for limit in (5, 6):
            with self.subTest(limit=limit):
                def prepare(limit=limit):
                    # The program starts with its three standard handles alone,
                    # whatever the test runner left open.
                    os.closerange(3, resource.getrlimit(resource.RLIMIT_NOFILE)[0])
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), prepare=prepare,
                                      environment=dict(os.environ, COMSPEC=fake), on_output=at_prompt())
                self.assertEqual(run.status, 67)
                self.assertRegex(run.text(), r"Too many files in module QUORVALS at address " + PLACE + "012D")
                self.assertEqual(self.read("conflist.txt"), listing_line(1, b"One", b"a"))


class BoardFilesAsStandardHandles(BoardTest):
    """A shell redirection that makes a board file the standard output or
    error: the run stops with 70 before it writes, and the file keeps what
    it had."""

    def test_the_listing_or_the_conference_file_as_a_standard_handle_is_refused(self):
        mconf, _ = board(3)
        old = b"the listing of yesterday\r\n"
        cases = (
            ('>> conflist.txt', "004A"), ('2>> conflist.txt', "004A"),
            ('>> CONFLIST.TXT', "004A"), ('>> mconf.dat', "0041"), ('2>> mconf.dat', "0041"),
        )
        for redirection, step in cases:
            with self.subTest(redirection=redirection):
                for name in os.listdir(self.board):
                    os.unlink(self.path(name))
                self.write("mconf.dat", mconf)
                self.write("CONFLIST.TXT" if "CONFLIST" in redirection else "conflist.txt", old)
                result = subprocess.run(["/bin/sh", "-c", 'exec "$0" ' + redirection, PROGRAM], cwd=self.board,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
                self.assertEqual(result.returncode, 70)
                self.assertEqual(self.read("mconf.dat"), mconf)
                listing = "CONFLIST.TXT" if "CONFLIST" in redirection else "conflist.txt"
                self.assertEqual(self.read(listing), old)
                place = r"Permission denied in module QUORVALS at address " + PLACE + step
                if redirection.startswith("2>>"):
                    self.assertRegex(result.stdout.decode("latin-1"), place + r"\r\n$")
                else:
                    self.assertRegex(result.stderr.decode(), r"^quorvalist: " + place + r"\n$")


# What is left to read at the terminal after the program. The rest of the
# key came in one write, before the program read any of it, so whatever of
# it the program left is there to read at once: nothing is waited for.
LEFT_OVER = r"""
import os, select, termios
modes = termios.tcgetattr(0)
raw = termios.tcgetattr(0)
raw[3] &= ~(termios.ICANON | termios.ECHO)
termios.tcsetattr(0, termios.TCSANOW, raw)
ready = select.select([0], [], [], 0)[0]
left = os.read(0, 100) if ready else b""
termios.tcsetattr(0, termios.TCSANOW, modes)
print("left:%r" % left)
"""


class WholeKey(BoardTest):
    @staticmethod
    def program_under(shell):
        """The program that the shell `shell` runs: its one child."""
        def child():
            try:
                with open("/proc/%d/task/%d/children" % (shell, shell)) as children:
                    return children.read().split()
            except OSError:
                return []
        wait_until(lambda: child(), what="the shell starting the program")
        return int(child()[0])

    def test_an_escape_sequence_in_pieces_is_one_key_and_none_of_it_reaches_the_shell(self):
        self.write("mconf.dat", record(b"X" * 41, b"n"))
        self.write("left.py", LEFT_OVER.encode())

        def arrow(master, run):
            # The rest of the key comes while the prompt waits for it.
            program = self.program_under(run.pid)
            os.write(master, b"\x1b")
            wait_until(lambda: waiting_briefly(program, 50), what="the key prompt's wait for the rest")
            os.write(master, b"[A")

        key = WhenShown(PROMPT, action=arrow, at_key_read=True)
        run = run_in_terminal("/bin/sh", self.board, on_output=key,
                              arguments=("-c", '"$0"; /usr/bin/python3 left.py', PROGRAM))
        self.assertTrue(key.fired)
        self.assertIn(b"left:b''", run.raw)


class Interpreter(BoardTest):
    """The shipped interpreter is found only where the program really lies,
    and only when no other user could have put it there."""

    FAKE = "#!/bin/sh\ntouch \"$PWD/planted-ran\"\n"

    def plant(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(self.FAKE)
        os.chmod(path, 0o755)

    def environment(self, path):
        env = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
        env["PATH"] = path
        return env

    def run_print(self, program, env, runner=()):
        self.write("mconf.dat", record(b"One", b"a"))
        return subprocess.run([*runner, program, "/PR"], cwd=self.board, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=RUN)

    def test_a_program_under_a_folder_others_can_write_runs_no_interpreter_from_it(self):
        root = tempfile.mkdtemp(prefix="quorvalist-tree-")
        self.addCleanup(shutil.rmtree, root, True)
        os.chmod(root, 0o755)
        # Only a sticky folder of root's, such as /tmp, is safe to be writable.
        for mode, runs in ((0o755, True), (0o777, False), (0o775, False), (0o1777, os.geteuid() == 0)):
            with self.subTest(mode=oct(mode)):
                tree = tempfile.mkdtemp(dir=root)
                shutil.copy(PROGRAM, os.path.join(tree, "quorvalist"))
                self.plant(os.path.join(tree, "libexec", "quorvalist", "command"))
                os.makedirs(os.path.join(tree, "bin"))
                os.rename(os.path.join(tree, "quorvalist"), os.path.join(tree, "bin", "quorvalist"))
                os.chmod(tree, mode)
                if os.path.exists(self.path("planted-ran")):
                    os.remove(self.path("planted-ran"))
                self.run_print(os.path.join(tree, "bin", "quorvalist"), self.environment("/usr/bin:/bin"))
                self.assertEqual(os.path.exists(self.path("planted-ran")), runs)

    def test_a_link_beside_the_program_runs_by_its_real_path_and_only_from_a_folder_others_cannot_write(self):
        root = tempfile.mkdtemp(prefix="quorvalist-tree-")
        self.addCleanup(shutil.rmtree, root, True)
        os.chmod(root, 0o755)
        # The interpreter itself lies where no one else can change it; only
        # the folder that holds the link beside the program differs. A
        # sticky folder is writable by others too: its links are refused.
        target = os.path.join(root, "real", "interpreter")
        os.makedirs(os.path.dirname(target))
        with open(target, "w") as out:
            out.write('#!/bin/sh\nprintf "%s" "$0" > "$PWD/planted-ran"\n')
        os.chmod(target, 0o755)
        for mode, runs in ((0o755, True), (0o777, False), (0o1777, False)):
            with self.subTest(mode=oct(mode)):
                folder = tempfile.mkdtemp(dir=root)
                shutil.copy(PROGRAM, os.path.join(folder, "quorvalist"))
                os.symlink(target, os.path.join(folder, "quorvalist-command"))
                os.chmod(folder, mode)
                if os.path.exists(self.path("planted-ran")):
                    os.remove(self.path("planted-ran"))
                self.run_print(os.path.join(folder, "quorvalist"), self.environment("/usr/bin:/bin"))
                if runs:
                    self.assertEqual(self.read("planted-ran"), os.path.realpath(target).encode())
                else:
                    self.assertFalse(os.path.exists(self.path("planted-ran")))

    def test_without_proc_no_interpreter_is_taken_from_the_current_directory(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("hiding /proc needs root and unshare")
        bin_dir = tempfile.mkdtemp(prefix="quorvalist-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        os.chmod(bin_dir, 0o755)
        shutil.copy(PROGRAM, os.path.join(bin_dir, "quorvalist"))
        self.plant(self.path("quorvalist-command"))
        self.write("mconf.dat", record(b"One", b"a"))
        # Started by name from the PATH, with /proc hidden behind an empty
        # tmpfs: the program cannot know where it lies.
        script = "mount -t tmpfs none /proc && cd \"$1\" && exec quorvalist /PR"
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("cannot hide /proc here: %r" % probe.stderr)
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", self.board],
                                env=self.environment(bin_dir + ":/usr/bin:/bin"),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=RUN)
        self.assertFalse(os.path.exists(self.path("planted-ran")))
        self.assertIn(b"Printing output", result.stdout)
        self.assertEqual(self.read("conflist.txt"), listing_line(1, b"One", b"a"))


# The case that hides /proc runs as a ctest test of its own
# (host_safety_hidden_proc, "--hidden-proc"), which ends with 77 when the
# host cannot hide /proc, so that ctest shows it skipped, never passed.
HIDDEN_PROC = "Interpreter.test_without_proc_no_interpreter_is_taken_from_the_current_directory"

if __name__ == "__main__":
    import sys
    if sys.argv[1:] not in ([], ["--hidden-proc"]):
        quorvalist_test.main()
    only = sys.argv[1:] == ["--hidden-proc"]
    loaded = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    suite = unittest.TestSuite(case for group in loaded for case in group
                               if case.id().endswith(HIDDEN_PROC) == only)
    result = unittest.TextTestRunner(verbosity=2, failfast=quorvalist_test.FAIL_FAST).run(suite)
    sys.exit(1 if not result.wasSuccessful() else 77 if only and result.skipped else 0)
