"""The keyboard and job control while the print command runs, under a real
interactive bash: the keys the command does not read are the shell's, a
command that reads its standard input gets the keys in order, /dev/tty has
no keys, Ctrl+\\ reaches the command, and `bg` gives the command none of the
shell's keys."""
import os
import time
import unittest

import host_safety_test
import quorvalist_test
from quorvalist_test import (DONE, HEADER, PROGRAM, BoardTest, ListingPipe, ScreenAssertions, WhenShown,
                             record, run_in_terminal, wait_until, waiting_for_input)

LONG_BOARD = host_safety_test.LONG_BOARD


def processes():
    """(pid, state, parent, group, session, name) of every process."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                name, fields = stat.read().rsplit(")", 1)
        except OSError:
            continue
        fields = fields.split()
        found.append((int(entry), fields[0], int(fields[1]), int(fields[2]), int(fields[3]),
                      name.split("(", 1)[1]))
    return found


def command_processes(leader):
    """(pid, state, name, parent) of every process of the session that
    `leader` leads, and of every process started by one of them."""
    every = processes()
    found = {pid for pid, _, _, _, session, _ in every if session == leader}
    grown = True
    while grown:
        more = {pid for pid, _, parent, _, _, _ in every if parent in found} - found
        found |= more
        grown = bool(more)
    return [(pid, state, name, parent) for pid, state, parent, _, _, name in every if pid in found]


def all_stopped(leader):
    """True when every process of the command is stopped (or has ended), or
    waits without end (D) for a stopped child, as a vfork does."""
    members = command_processes(leader)
    stopped = {pid for pid, state, _, _ in members if state in "tT"}
    parents = {parent for pid, _, _, parent in members if pid in stopped}
    return bool(stopped) and all(state in "tTZX" or (state == "D" and pid in parents)
                                 for pid, state, _, _ in members)


class Keyboard(BoardTest, ScreenAssertions):
    run_job = host_safety_test.JobControl.run_job

    def command(self, script, shell="/bin/sh"):
        """The environment whose COMSPEC runs `script` with `shell`."""
        path = self.path("command.sh")
        with open(path, "w") as out:
            out.write("#!%s\n%s" % (shell, script))
        os.chmod(path, 0o755)
        return dict(os.environ, COMSPEC=path)

    def held_with_keys(self, keys):
        """A step and an on_tick: the run is held in its middle by the
        listing's pipe until `keys` have been typed there, then let go."""
        pipe = ListingPipe(self)
        typed = []

        def shown(run):
            if HEADER in run.text():
                typed.append(True)
                return True
            return False

        def tick(master, run):
            pipe.read(1 << 30 if typed else 4096)

        return (shown, keys), tick

    def test_keys_typed_ahead_that_the_command_does_not_read_reach_the_shell(self):
        self.write("mconf.dat", LONG_BOARD)
        env = self.command('echo "printed"\n')
        step, tick = self.held_with_keys(b"touch marker\r")
        run = self.run_job(["/PR"], [step], env, on_tick=tick)
        self.assertRow(run, 9, DONE)
        self.assertRow(run, 10, "printed")
        self.assertTrue(os.path.exists(self.path("marker")), "the shell ran what was typed ahead")

    def test_a_command_that_reads_gets_the_keys_in_order_and_dev_tty_has_none(self):
        self.write("mconf.dat", LONG_BOARD)
        # A read that gets nothing ends within 20 s, so that a fault fails
        # the test soon.
        env = self.command('if read -r t < /dev/tty; then echo "tty [$t]"; else echo "tty at its end"; fi\n'
                           'read -t 20 -r a; echo "got [$a]"\necho "ready"\nread -t 20 -r b; echo "then [$b]"\n',
                           "/bin/bash")
        step, tick = self.held_with_keys(b"one\r")
        run = self.run_job(["/PR"], [step, (lambda run: run.row(12) == "ready".ljust(80), b"two\r")], env,
                           on_tick=tick)
        self.assertRow(run, 9, DONE)
        for row, text in enumerate(("tty at its end", "got [one]", "ready", "then [two]"), 10):
            self.assertRow(run, row, text)

    def test_after_ctrl_z_and_bg_the_shell_keeps_its_keys_until_fg(self):
        self.write("mconf.dat", record(b"One", b"a"))
        # A read that the mode changes around the stop end early reads again.
        env = self.command('echo "ready"\nwhile :; do read -r a; echo "got [$a]"; [ "$a" = late ] && break; done\n')
        ready = "ready".ljust(80)
        run = self.run_job(["/PR"], [
            (lambda run: run.row(10) == ready, b"\x1a"),
            (lambda run: "Stopped" in run.text(), b"bg\r"),
            # The run stops again when it would take the terminal.
            (lambda run: "$ bg" in run.text() and self.program_stopped(run.pid), b"echo shell-$((6*7))\r"),
            (lambda run: "shell-42" in run.text(), b"fg\r"),
            # Drawn again: the shell's lines are gone.
            (lambda run: run.row(10) == ready and "shell-42" not in run.text(), b"late\r"),
        ], env)
        self.assertRow(run, 9, DONE)
        self.assertRow(run, 10, "ready")
        read = [run.row(row).rstrip() for row in range(11, 15) if run.row(row).strip()]
        self.assertEqual(read[-1], "got [late]")
        self.assertEqual(set(read[:-1]) - {"got []"}, set(), "the command read none of the shell's keys")

    @staticmethod
    def program_stopped(shell):
        """True when the program, the child of `shell`, is stopped."""
        states = [state for _, state, parent, _, _, name in processes() if parent == shell and name == "quorvalist"]
        return states == ["T"]

    def test_ctrl_backslash_at_the_terminal_reaches_a_command_that_reads_it(self):
        env = self.command('ulimit -c 0\necho "waiting"\nexec sleep 1000\n')
        self.write("mconf.dat", record(b"One", b"a"))
        # Without the key the command would wait past the test's time limit.
        run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=env,
                              on_output=WhenShown("waiting", b"\x1c"))
        self.assertEqual(run.status, 0)
        self.assertRow(run, 9, DONE)
        self.assertRow(run, 10, "waiting")


class WholeCommandStops(BoardTest):
    """Ctrl+Z stops every process of the print command with the program, and
    fg carries them on: a job-control script's worker in a process group of
    its own, and a nested run's own print command in a session of its own.
    The worker writes a tick into "ticks" every 20 ms until "go" exists."""
    run_job = host_safety_test.JobControl.run_job

    WORKER = 'while [ -d "$BOARD" ] && [ ! -e "$BOARD/go" ]; do echo tick >> "$BOARD/ticks"; sleep 0.02; done\n'

    def script(self, name, text):
        path = self.path(name)
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)
        return path

    def ticks(self):
        try:
            with open(self.path("ticks")) as ticks:
                return ticks.read().count("tick")
        except OSError:
            return 0

    def test_ctrl_z_stops_every_process_of_the_command_until_fg(self):
        inner = self.path("inner")
        os.mkdir(inner)
        with open(os.path.join(inner, "mconf.dat"), "wb") as out:
            out.write(record(b"Inner", b"b"))
        self.script("worker.sh", "#!/bin/sh\n" + self.WORKER)
        self.script("inner.sh", '#!/bin/sh\nexec "$BOARD/worker.sh"\n')
        cases = (
            ("a job-control script's worker",
             '#!/bin/bash\necho $$ > "$BOARD/command.pid"\nset -m\n"$BOARD/worker.sh" &\nwait\n'),
            ("a nested run's own command",
             '#!/bin/sh\necho $$ > "$BOARD/command.pid"\ncd "$BOARD/inner"\n'
             'COMSPEC="$BOARD/inner.sh" "%s" /PR\n' % PROGRAM),
        )
        for name, command in cases:
            with self.subTest(name):
                for leftover in ("go", "ticks", "command.pid"):
                    if os.path.exists(self.path(leftover)):
                        os.remove(self.path(leftover))
                env = dict(os.environ, BOARD=self.board, COMSPEC=self.script("command.sh", command))
                self.write("mconf.dat", record(b"One", b"a"))
                pace = []

                def ticking(run):
                    # The worker's pace, from its own ticks: the time of 4.
                    count = self.ticks()
                    if count >= 1 and not pace:
                        pace.append((time.monotonic(), count))
                    return bool(pace) and count >= pace[0][1] + 4

                def stopped(run):
                    if "Stopped" not in run.text():
                        return False
                    with open(self.path("command.pid")) as pid:
                        leader = int(pid.read())
                    try:
                        wait_until(lambda: all_stopped(leader), what="the print command")
                    except AssertionError:
                        raise AssertionError("not all stopped: %r" % command_processes(leader))
                    before = self.ticks()
                    # Ten ticks' time, half a second at least: no tick comes.
                    bound = max(0.5, 2.5 * (time.monotonic() - pace[0][0]))
                    with self.assertRaises(AssertionError, msg="a tick came while stopped"):
                        wait_until(lambda: self.ticks() > before, timeout=bound, what="a tick")
                    return True

                def went_on(run):
                    if "Stopped" in run.text():
                        return False
                    count = self.ticks()
                    wait_until(lambda: self.ticks() > count, what="the worker, after fg")
                    open(self.path("go"), "w").close()
                    return True

                run = self.run_job(["/PR"], [(ticking, b"\x1a"), (stopped, b"fg\r"), (went_on, b"")], env)
                self.assertIn("Done!", run.row(9))

    def test_an_ending_signal_lets_every_stopped_process_of_the_command_go_on(self):
        # The worker's parent ignores the hang-up and lives in another
        # process group of the session, so the kernel neither hangs the
        # worker up nor lets its group go on: only the program can.
        self.script("worker.sh", '#!/bin/sh\necho $$ > "$BOARD/worker.pid"\n' + self.WORKER)
        self.script("middle.sh", '#!/bin/bash\ntrap "" HUP\nset -m\n"$BOARD/worker.sh" &\nwait\n')
        command = self.script("command.sh", '#!/bin/bash\necho $$ > "$BOARD/command.pid"\nset -m\n'
                              '"$BOARD/middle.sh" &\nwait\n')
        env = dict(os.environ, BOARD=self.board, COMSPEC=command)
        self.write("mconf.dat", record(b"One", b"a"))
        self.addCleanup(lambda: open(self.path("go"), "w").close())

        def stopped(run):
            if "Stopped" not in run.text() or self.ticks() < 2:
                return False
            with open(self.path("command.pid")) as pid:
                leader = int(pid.read())
            wait_until(lambda: all_stopped(leader), what="the print command")
            return True

        def went_on(run):
            # The worker, which holds the terminal as its input, ends once
            # it has been seen going on.
            if "Terminated" not in run.text().split("kill")[-1]:
                return False
            with open(self.path("worker.pid")) as pid:
                worker = int(pid.read())
            wait_until(lambda: [state for number, state, _, _, _, _ in processes() if number == worker] != ["T"],
                       what="the worker, after the program ended")
            count = self.ticks()
            wait_until(lambda: self.ticks() > count, what="the worker's next tick")
            open(self.path("go"), "w").close()
            return True

        self.run_job(["/PR"], [(lambda run: self.ticks() >= 2, b"\x1a"),
                               (stopped, b"kill %1; for i in $(seq 500); do kill -0 %1 2>/dev/null || break;"
                                         b" sleep 0.01; done\r")], env, end=went_on)

class RelayWaits(BoardTest):
    def test_while_the_command_is_quiet_the_relay_sleeps_without_a_time_limit(self):
        # Woken by the command's end (SIGCHLD), not looking for it now and then.
        path = self.path("command.sh")
        with open(path, "w") as out:
            out.write('#!/bin/sh\necho "quiet"\nwhile [ ! -e go ]; do sleep 0.01; done\n')
        os.chmod(path, 0o755)
        self.write("mconf.dat", record(b"One", b"a"))
        slept = []

        def look(raw, master, run):
            if slept or not run.row(10).startswith("quiet"):
                return
            slept.append(True)
            try:
                wait_until(lambda: waiting_for_input(run.pid), what="the relay")
            finally:
                open(self.path("go"), "w").close()

        run = run_in_terminal(PROGRAM, self.board, arguments=("/PR",), environment=dict(os.environ, COMSPEC=path),
                              on_output=look)
        self.assertEqual(run.status, 0)
        self.assertIn("Done!", run.row(9))


if __name__ == "__main__":
    quorvalist_test.main()
