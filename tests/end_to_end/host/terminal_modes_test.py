"""Every terminal mode the program sets comes back, whatever ends or stops
it: the key prompt's modes at TERM=dumb and on an input terminal apart from
the output, the end's give-back when a continuation lands in it, and the
print command on the user's own terminal (no pseudo-terminal to be had)
after Ctrl+Z and fg, and a second Ctrl+Z the moment fg continues the
program. A preload shim (QUORVALIST_TERMINAL_SHIM) takes the
pseudo-terminals away, lands the continuation or the second stop."""
import os
import re
import signal
import termios
import unittest

import host_safety_test
import quorvalist_test
from quorvalist_test import (PROGRAM, PROMPT, RUN, STEP, BoardTest, WhenShown, _system_call, alive, at_key_read,
                             record, run_in_terminal, signals_pending, skip, stopped, wait_until,
                             waiting_for_input)
import pyte  # noqa: E402  (host_safety_test has made sure the emulator is there)

SHIM = os.environ.get("QUORVALIST_TERMINAL_SHIM")
if not SHIM or not os.path.exists(SHIM):
    skip("the terminal-mode tests need the preload shim (QUORVALIST_TERMINAL_SHIM)")
# The prompt's tests need no shim, and run under the sanitizers too.
NO_SHIM = "a sanitized program takes no preload shim before its runtime" if host_safety_test.sanitized(PROGRAM) \
    else None

FAILING_BOARD = record(b"X" * 41, b"n")
# The wait4 system call's number, per machine, as /proc/PID/syscall gives it.
WAIT_CALL = {"x86_64": 61, "aarch64": 260}.get(os.uname().machine)


def with_shim(mode):
    return dict(os.environ, LD_PRELOAD=SHIM, QUORVALIST_SHIM=mode)


class PromptModes(BoardTest):
    def test_an_ending_signal_at_the_prompt_gives_the_inputs_modes_back(self):
        cases = (
            ("TERM=dumb, Ctrl+C", "dumb", False, signal.SIGINT),
            ("TERM=dumb, SIGTERM", "dumb", False, signal.SIGTERM),
            ("an input terminal apart, SIGTERM", "xterm", True, signal.SIGTERM),
        )
        for name, term, apart, number in cases:
            with self.subTest(name):
                self.write("mconf.dat", FAILING_BOARD)
                keys, input_terminal = os.openpty()
                self.addCleanup(os.close, keys)
                self.addCleanup(os.close, input_terminal)
                before = termios.tcgetattr(input_terminal)

                def reading(master):
                    if not apart:
                        return at_key_read(master)
                    return not termios.tcgetattr(keys)[3] & termios.ICANON

                def end(master, run):
                    wait_until(lambda: reading(master), what="the key prompt")
                    if number == signal.SIGINT:
                        os.write(master, b"\x03")
                    else:
                        os.kill(run.pid, number)

                run = run_in_terminal(PROGRAM, self.board, term=term,
                                      on_output=WhenShown(PROMPT, action=end),
                                      prepare=(lambda: os.dup2(input_terminal, 0)) if apart else None)
                self.assertEqual(run.status, 128 + number)
                if apart:
                    self.assertEqual(termios.tcgetattr(input_terminal), before, "the input's modes are back")
                else:
                    self.assertTrue(run.echo, "the terminal echoes again")
                    self.assertTrue(run.canonical, "the terminal reads lines again")


@unittest.skipIf(NO_SHIM, NO_SHIM)
class GiveBack(BoardTest):
    def test_a_continuation_as_the_terminal_is_given_back_leaves_the_users_modes(self):
        self.write("mconf.dat", record(b"One", b"a"))
        run = run_in_terminal(PROGRAM, self.board, environment=with_shim("continue-after-echo"))
        self.assertEqual(run.status, 0)
        self.assertIn("Done!", run.row(9))
        self.assertTrue(run.echo, "the terminal echoes again")


@unittest.skipIf(NO_SHIM, NO_SHIM)
class EndDuringAStop(BoardTest):
    def test_an_ending_signal_as_a_stop_gives_the_terminal_back_leaves_its_file_blocking(self):
        # The give-back's bytes go out without waiting, through the
        # terminal's open file, which the shell shares: an end that lands
        # there must leave the file as the shell has it.
        self.write("mconf.dat", FAILING_BOARD)
        script = '"$0"; echo "status $?"; grep "^flags" /proc/self/fdinfo/1'

        def stop(master, run):
            wait_until(lambda: at_key_read(master), timeout=STEP, what="the key prompt")
            pid = CommandOnTheUsersTerminal.program(self, run.pid)
            self.assertIsNotNone(pid, "the program runs")
            os.kill(pid, signal.SIGTSTP)
            # The shim ends the program in the stop's give-back. One that
            # stopped, or went on to read a key again (its group is
            # orphaned, so the kernel may drop the stop), gave nothing back.
            def went_on():
                return stopped(pid) or (waiting_for_input(pid) and not signals_pending(pid))

            wait_until(lambda: not alive(pid) or went_on(), what="the program's end in its give-back")
            self.assertFalse(alive(pid), "the program stopped or went on without giving the terminal back")

        run = run_in_terminal("/bin/sh", self.board, arguments=("-c", script, PROGRAM), timeout=RUN,
                              environment=with_shim("end-on-nonblocking"),
                              on_output=WhenShown(PROMPT, action=stop))
        self.assertIn(b"status 143", run.raw)
        flags = re.search(rb"flags:\s+([0-7]+)", run.raw)
        self.assertIsNotNone(flags, run.raw)
        self.assertEqual(int(flags.group(1), 8) & os.O_NONBLOCK, 0, "the terminal's file blocks again")
        self.assertTrue(run.echo, "the terminal echoes again")


@unittest.skipIf(NO_SHIM, NO_SHIM)
class SecondStop(BoardTest):
    run_job = host_safety_test.JobControl.run_job

    def test_a_second_ctrl_z_as_fg_continues_leaves_the_terminal_given_back_and_then_taken_again(self):
        # Ctrl+Z at the key prompt, then fg: the shim stops the program a
        # second time the moment it goes on. Stopped again, the terminal is
        # the shell's (the cursor shown, lines wrapped); after the second fg
        # the prompt reads its key in the program's modes again.
        self.write("mconf.dat", record(b"One", b"a") + FAILING_BOARD)
        at_stops = []

        def shown_stopped(times):
            def now(run):
                if run.text().count("Stopped") < times:
                    return False
                at_stops.append((run.cursor()[1], pyte.modes.DECAWM in run.screen.mode))
                return True
            return now

        run = self.run_job([], [(lambda run: PROMPT in run.text() and at_key_read(run.master), b"\x1a"),
                                (shown_stopped(1), b"fg\r"),
                                (shown_stopped(2), b"fg\r"),
                                (lambda run: PROMPT in run.text() and "Stopped" not in run.text()
                                 and at_key_read(run.master), b"k")],
                           with_shim("stop-again-on-continue"))
        self.assertEqual(at_stops, [(True, True)] * 2, "the cursor is shown and lines wrap at both stops")
        self.assertEqual(run.status, 5)
        self.assertTrue(run.echo, "the terminal echoes again")


@unittest.skipIf(NO_SHIM, NO_SHIM)
class CommandOnTheUsersTerminal(BoardTest):
    run_job = host_safety_test.JobControl.run_job

    def program(self, shell):
        """The program's process id, the child of `shell`, once it runs."""
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    name, fields = stat.read().rsplit(")", 1)
            except OSError:
                continue
            if name.endswith("(quorvalist") and int(fields.split()[1]) == shell:
                return int(entry)
        return None

    def test_fg_leaves_the_command_the_modes_it_has(self):
        if WAIT_CALL is None:
            self.skipTest("no wait4 number known for this machine")
        self.write("mconf.dat", record(b"One", b"a"))
        path = self.path("command.sh")
        with open(path, "w") as out:
            out.write('#!/bin/sh\necho "ready"\nwhile [ ! -e "$BOARD/go" ]; do sleep 0.01; done\n'
                      'echo "modes [$(stty -a | tr " ;" "\\n\\n" | grep -x -- "-\\{0,1\\}echo")]"\n')
        os.chmod(path, 0o755)
        env = dict(with_shim("no-pty"), COMSPEC=path, BOARD=self.board)

        def carried_on(run):
            # Once the program waits for the command again, its continuation
            # is over: then the command looks at its modes.
            if "Stopped" in run.text().split("$ fg")[-1]:
                return False
            pid = self.program(run.pid)
            if pid is None:
                return False
            call = _system_call(pid)
            if call is None or call[0] != WAIT_CALL:
                return False
            open(self.path("go"), "w").close()
            return True

        run = self.run_job(["/PR"], [(lambda run: "ready" in run.text(), b"\x1a"),
                                     (lambda run: "Stopped" in run.text(), b"fg\r"),
                                     (carried_on, b"")], env,
                           end=lambda run: b"modes [" in run.raw and "Done!" in run.text()
                           and run.text().rstrip().endswith("$"))
        # What the command wrote to the user's terminal; the screen drawn
        # whole afterwards covers it.
        self.assertIn(b"modes [echo]", run.raw)


if __name__ == "__main__":
    quorvalist_test.main()
