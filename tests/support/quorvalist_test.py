"""What every Python test of the program shares: the program's fixed texts,
scratch boards and the listing they must give, the skip, and a runner that
starts the built program in a pseudo-terminal and reads the screen through
pyte, a terminal emulator independent of the program.

A test acts on what the program shows (a text on the screen, the terminal
modes it sets) or stops it where it is; it never sleeps for the program to
reach a state."""
import atexit
import os
import pty
import random
import select
import shutil
import struct
import subprocess
import fcntl
import termios
import sys
import tempfile
import time
import unittest

# The fault and print tests use this module's fixtures without the emulator.
try:
    import pyte
except ImportError:
    pyte = None

PROGRAM = os.path.abspath(os.environ.get("QUORVALIST_PROGRAM", "quorvalist"))

# The program's own texts.
TITLE = "Quorvalist v1.0"
PURPOSE = "-prints TriBBS conferences and their networks to an ascii file/printer"
NOTICE = "Copyright (c) 2026 the Quorvalist authors. MIT licence."
HEADER = " conf# desc                                   network"
PROMPT = "Hit any key to return to system"
PRINTING = "Printing output. Please wait.."
DONE = " Done!"
# What the program writes when it gives the terminal back.
GIVE_BACK = b"\x1b[0m\x1b[?7h\x1b[?25h"
# A failure place: the segment, then the step's code.
PLACE = r"[0-9A-F]{4}:"


# A script stops at its first failure, so that a broken behaviour is told
# in seconds, not after every later case has waited out its bounds too;
# QUORVALIST_ALL_FAILURES=1 runs every case whatever fails.
FAIL_FAST = not os.environ.get("QUORVALIST_ALL_FAILURES")


def main():
    """Runs the calling script's tests as unittest.main does, stopping at the
    first failure unless QUORVALIST_ALL_FAILURES is set."""
    unittest.main(verbosity=2, failfast=FAIL_FAST)


def skip(reason):
    """Ends the test as skipped (status 77, which CTest shows), saying why."""
    print("SKIPPED: " + reason)
    sys.exit(77)


# The locales of this test process, each made here with localedef from
# Debian's sources, so that what a test sees never depends on what the host
# has installed or on the user's own locale (a named locale that is not
# installed leaves a program in "C"; locales-all changes nothing either).
LOCALES = tempfile.mkdtemp(prefix="quorvalist-locale-")
atexit.register(shutil.rmtree, LOCALES, True)


def make_locales(*names):
    """Makes each of the locales `names` ("ko_KR.EUC-KR", "zh_TW.utf8") in
    LOCALES, once a process; None, or the reason one could not be made."""
    if shutil.which("localedef") is None or not os.path.isdir("/usr/share/i18n/charmaps"):
        return "a locale of the test's own needs localedef and the locale sources (Debian's locales)"
    made = []
    for name in names:
        if os.path.isdir(os.path.join(LOCALES, name)):
            continue
        source, codeset = name.split(".", 1)
        charmap = {"utf8": "UTF-8"}.get(codeset.lower(), codeset)
        made.append((name, subprocess.Popen(["localedef", "-i", source, "-f", charmap, os.path.join(LOCALES, name)],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)))
    for name, process in made:
        _, errors = process.communicate()
        if not os.path.isdir(os.path.join(LOCALES, name)):
            return "localedef made no %s locale: %s" % (name, errors.decode(errors="replace"))
    return None


# Every process a test starts runs in the UTF-8 locale made here, unless the
# test names another; the user's locale settings do not reach it. glibc
# takes C.UTF-8 from LOCPATH too before its own copy.
_unmade = make_locales("C.UTF-8")
if _unmade is not None:
    skip(_unmade)
for _name in [name for name in os.environ if name in ("LANG", "LANGUAGE") or name.startswith("LC_")]:
    del os.environ[_name]
os.environ.update(LOCPATH=LOCALES, LC_ALL="C.UTF-8")


def number_text(k):
    """The number field of conference `k` (counted from 1): 16 bits, wrapped,
    with thousands separators, right-aligned in 5, "%" before a longer one."""
    n = (k + 32768) % 65536 - 32768
    text = "{:,}".format(abs(n))
    text = ("-" if n < 0 else "") + text
    return text.rjust(5) if len(text) <= 5 else "%" + text


def listing_line(number, description, network):
    """One line of "conflist.txt" for conference `number` (an int), the texts
    as bytes, cut to their columns."""
    return (number_text(number).encode() + b" " + description.ljust(39)[:39] + network.ljust(29)[:29]
            + b"\r\n")


def screen_line(number, description, network):
    """Row 6 as the program shows conference `number` (texts as str)."""
    return number_text(number) + "  " + description.ljust(39)[:39] + network


def record(description, network):
    """One 256-byte conference record (texts as bytes, NUL-ended unless 41 long)."""
    data = bytearray(b"\xa5" * 256)

    def put(offset, text):
        data[offset:offset + len(text)] = text
        if len(text) < 41:
            data[offset + len(text)] = 0

    put(20, description)
    put(61, network)
    return bytes(data)


def board(count, description=b"Conference %d", network=b"Net"):
    """`count` records and the listing they give: (mconf.dat, conflist.txt).
    A "%d" in a text is the conference's number."""
    def text(pattern, k):
        return pattern % k if b"%d" in pattern else pattern
    data = b"".join(record(text(description, k), text(network, k)) for k in range(1, count + 1))
    lines = b"".join(listing_line(k, text(description, k), text(network, k)) for k in range(1, count + 1))
    return data, lines


class SeededRandom(random.Random):
    """A generator whose seed (QUORVALIST_SEED, else a fresh one) is printed,
    so that a failing run can be repeated with the same inputs."""

    def __init__(self, test):
        seed = int(os.environ.get("QUORVALIST_SEED", random.SystemRandom().randrange(1 << 32)))
        super().__init__(seed)
        self.seed_value = seed
        test.addCleanup(self._tell, test)

    def _tell(self, test):
        outcome = getattr(test, "_outcome", None)
        failed = outcome is not None and not getattr(outcome, "success", True)
        if failed:
            print("\n%s: repeat with QUORVALIST_SEED=%d" % (test.id(), self.seed_value))


def end_session(session):
    """Kills every process still in `session` (a run's terminal session, its
    leader's process id): nothing a test started outlives it."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session and int(entry) != session:
            try:
                os.kill(int(entry), 9)
            except OSError:
                pass


def stopped(pid):
    """True while process `pid` is stopped (by a signal or for its tracer)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except OSError:
        return False


def signals_pending(pid):
    """True while a signal sent to process `pid` waits to be handled."""
    try:
        with open("/proc/%d/status" % pid) as status:
            fields = dict(line.split(":", 1) for line in status.read().splitlines() if ":" in line)
    except OSError:
        return False
    return any(int(fields.get(name, "0").strip(), 16) != 0 for name in ("SigPnd", "ShdPnd"))


def alive(pid):
    """True while process `pid` runs or is stopped: not ended, not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# The bounds on a test's waits. Every wait watches for its event and goes on
# the moment it comes; a bound only says when an event that has not come
# fails the test, so that a broken behaviour fails in seconds, not minutes.
# Each bound is ten times or more the worst that its kind of wait took with
# every core busy (.ci/repeat-under-load on 2 cores and on 15, with the
# sanitizers' build too; QUORVALIST_WAIT_LOG=FILE has every wait note its
# bound and its time there):
#   STEP    0.81 s   a job-control step of print_keyboard, 15 cores
#   RUN     1.8 s    100000 conferences in a terminal (frame_screens),
#                    sanitizers, 2 cores
#   LARGE_RUN 14 s   the 256 MB board on pipes (hostile), sanitizers, 2 cores;
#                    once more than 20 s beside another such run
#   PRINT   4.06 s   a job to a class of raw queues (print_destinations)
#   RUN_UNDER_WINE
#           0.84 s   a board in Wine's console (wine_test), 2 cores; one
#                    run of the windows test measured, so a wider margin
# STEP: one step of the program after what the test did: a text on the
# screen after a key, a signal or a resize; the key prompt's read; a process
# stopped, continued or gone; a shell's prompt after a command line.
STEP = 10
# RUN: a whole run of the program, start to end, at a terminal or on pipes,
# of a board of up to 100000 conferences, a print command included.
RUN = 20
# LARGE_RUN: a run of the largest board a test lists, 256 MB (1048576
# conferences), on pipes.
LARGE_RUN = 300
# PRINT: the private CUPS scheduler's start, or one job on it, from its
# submission to the printer's receipt.
PRINT = 45
# RUN_UNDER_WINE: a whole run of the Windows program under Wine, the start
# of Wine's console and of its command interpreter included.
RUN_UNDER_WINE = 30


def waited(bound, seconds, what=""):
    """Notes in the file that QUORVALIST_WAIT_LOG names (if it is set) that a
    wait bounded by `bound` seconds took `seconds`, for measuring the bounds
    above."""
    log = os.environ.get("QUORVALIST_WAIT_LOG")
    if log:
        with open(log, "a") as out:
            out.write("%g\t%.3f\t%s\t%s\n" % (bound, seconds, what, _test_name()))


def _test_name():
    """The script and the test method (test_...) that the caller runs in."""
    frame, name = sys._getframe(), ""
    while frame is not None and not name:
        if frame.f_code.co_name.startswith("test_"):
            name = frame.f_code.co_name
        frame = frame.f_back
    return "%s %s" % (os.path.basename(sys.argv[0]), name)


def wait_until(condition, timeout=STEP, what="the program", pid=None):
    """Waits until `condition()` holds, looking again every few milliseconds;
    fails the test after `timeout` seconds, or once process `pid` has ended
    without the condition holding."""
    start = time.monotonic()
    while not condition():
        if pid is not None and not alive(pid):
            raise AssertionError("%s ended before it reached its state" % what)
        if time.monotonic() - start > timeout:
            raise AssertionError("%s did not reach its state in %g s" % (what, timeout))
        time.sleep(0.005)
    waited(timeout, time.monotonic() - start, what)


# The system calls a wait for input is made with: (read, poll, ppoll), per
# machine, as /proc/PID/syscall numbers them.
_INPUT_CALLS = {"x86_64": (0, 7, 271), "aarch64": (63, None, 73)}


def _system_call(pid):
    """The system call process `pid` waits in, as (number, arguments), or
    None while it runs or has ended."""
    try:
        with open("/proc/%d/syscall" % pid) as call:
            fields = call.read().split()
    except OSError:
        return None
    if not fields or not fields[0].isdigit():
        return None
    return int(fields[0]), [int(x, 16) for x in fields[1:7]]


def waiting_for_input(pid):
    """True while process `pid` is blocked waiting, with no time limit, for
    input: a read, or a poll without a timeout."""
    read, poll, ppoll = _INPUT_CALLS.get(os.uname().machine, (None, None, None))
    call = _system_call(pid)
    if call is None:
        return False
    number, arguments = call
    if number == read:
        return True
    if number == poll:
        return arguments[2] & 0xFFFFFFFF == 0xFFFFFFFF  # an int of -1
    if number == ppoll:
        return arguments[2] == 0
    return False


# The write system call's number, per machine, as /proc/PID/syscall gives it.
_WRITE_CALL = {"x86_64": 1, "aarch64": 64}


def waiting_to_write(pid):
    """True while process `pid` is blocked in a write (to a full pipe, say)."""
    call = _system_call(pid)
    return call is not None and call[0] == _WRITE_CALL.get(os.uname().machine)


# The openat system call's number, per machine, as /proc/PID/syscall gives it.
_OPEN_CALL = {"x86_64": 257, "aarch64": 56}


def waiting_to_open(pid):
    """True while process `pid` waits in an open (a FIFO's, say)."""
    call = _system_call(pid)
    return call is not None and call[0] == _OPEN_CALL.get(os.uname().machine)


def waiting_briefly(pid, milliseconds):
    """True while process `pid` waits in poll with a time limit of exactly
    `milliseconds` (as the key prompt waits for the rest of a key)."""
    _, poll, _ = _INPUT_CALLS.get(os.uname().machine, (None, None, None))
    call = _system_call(pid)
    return call is not None and call[0] == poll and call[1][2] & 0xFFFFFFFF == milliseconds


class ListingPipe:
    """conflist.txt as a pipe that the test reads: the program can get no
    further than about 64 KiB of listing ahead of the reader, so whatever
    its speed, the test holds it in the middle of the run until it reads."""

    def __init__(self, test):
        path = os.path.join(test.board, "conflist.txt")
        if os.path.lexists(path):
            os.unlink(path)
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        test.addCleanup(os.close, self.fd)
        self.received = bytearray()
        self.ended = False

    def has_data(self):
        """True once the program has written a block and waits for more."""
        return bool(select.select([self.fd], [], [], 0)[0])

    def read(self, most=1 << 30):
        """Reads what is there now, up to `most` bytes; notes the end."""
        while not self.ended and most > 0 and self.has_data():
            chunk = os.read(self.fd, min(most, 65536))
            if not chunk:
                self.ended = True
                break
            self.received.extend(chunk)
            most -= len(chunk)
        return bytes(self.received)


def mid_run(action, pipe):
    """For run_in_terminal's on_tick: `action(master, run)` once, when the
    program is in the middle of the run, held there by `pipe`."""
    fired = []

    def tick(master, run):
        if not fired and pipe.has_data():
            fired.append(True)
            action(master, run)
    tick.fired = fired
    return tick


def local_modes(master):
    """The local modes (c_lflag) the program's terminal has now."""
    return termios.tcgetattr(master)[3]


def at_key_read(master):
    """True once the program reads a key: canonical input is off and a read
    waits for a byte, which the key prompt sets after it has thrown away
    what was typed before. (The question about glyph widths at the start
    also has canonical input off for a moment, but reads without waiting.)"""
    modes = termios.tcgetattr(master)
    return not modes[3] & termios.ICANON and modes[6][termios.VMIN] == 1


# PC colour number -> (pyte colour name, bold), as an xterm shows SGR 30-37/90-97.
PC_COLOURS = {
    0: ("black", False), 1: ("blue", False), 2: ("green", False), 3: ("cyan", False),
    4: ("red", False), 5: ("magenta", False), 6: ("brown", False), 7: ("white", False),
    8: ("black", True), 9: ("blue", True), 10: ("green", True), 11: ("cyan", True),
    12: ("red", True), 13: ("magenta", True), 14: ("brown", True), 15: ("white", True),
}


class BoardTest(unittest.TestCase):
    """A test with a scratch board directory of its own."""

    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-%s-" % type(self).__name__.lower())
        self.addCleanup(shutil.rmtree, self.board, True)

    def path(self, name):
        return os.path.join(self.board, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def own_locales(self, *names):
        """The environment with each of the locales `names` ("ko_KR.EUC-KR",
        "zh_TW.utf8") made in the test process's own LOCPATH with
        localedef: whatever the host has installed, each is what its sources
        make it. The test is skipped where they cannot be made."""
        unmade = make_locales(*names)
        if unmade is not None:
            self.skipTest(unmade)
        return dict(os.environ)

    def latin1(self):
        """The environment of a Latin-1 locale of the test's own (locales),
        in force through LC_ALL."""
        return dict(self.own_locales("en_US.ISO-8859-1"), LC_ALL="en_US.ISO-8859-1")

    def fake(self, script):
        """The environment with COMSPEC naming a command interpreter that
        runs the shell `script`, made in the board's directory."""
        path = self.path("fake.sh")
        with open(path, "w") as out:
            out.write("#!/bin/sh\n" + script)
        os.chmod(path, 0o755)
        return dict(os.environ, COMSPEC=path)


class WhenShown:
    """For run_in_terminal's on_output: the first time `text` stands on the
    screen, types `keys` or calls `action(master, run)`. With `at_key_read`,
    it first waits until the program reads a key (the prompt's pause is
    over and what was typed before it thrown away). `fired` tells whether it
    acted."""

    def __init__(self, text, keys=b"", action=None, at_key_read=False):
        self.text, self.keys, self.action, self.key_read = text, keys, action, at_key_read
        self.fired = False

    def __call__(self, raw, master, run):
        if self.fired or self.text not in run.text():
            return
        self.fired = True
        if self.key_read:
            wait_until(lambda: at_key_read(master), what="the key prompt")
        if self.action is not None:
            self.action(master, run)
        else:
            os.write(master, self.keys)


def at_prompt(keys=b"k"):
    """Types `keys` once the key prompt shows and reads a key."""
    return WhenShown(PROMPT, keys, at_key_read=True)


def require_emulator():
    """Ends a terminal test as skipped (status 77) where pyte is missing."""
    if pyte is None:
        print("SKIPPED: the terminal tests need Debian's python3-pyte")
        sys.exit(77)


class TerminalRun:
    """The outcome of one run: the emulator's screen, the raw bytes, the status."""

    def __init__(self, screen, raw, status):
        self.screen = screen
        self.raw = raw
        self.status = status

    def text(self):
        """Every row, one line each."""
        return "\n".join(self.row(number) for number in range(1, self.screen.lines + 1))

    def row(self, number):
        """Row `number` (from 1) as text, trailing spaces kept."""
        line = self.screen.buffer[number - 1]
        return "".join(line[x].data for x in range(self.screen.columns))

    def colour(self, row, column):
        """The PC colour number of the cell at (row, column), from 1."""
        char = self.screen.buffer[row - 1][column - 1]
        for number, (name, bold) in PC_COLOURS.items():
            if char.fg == name and char.bold == bold:
                return number
        if char.fg == "default":
            return 7
        raise AssertionError("unknown colour %r at %d,%d" % (char.fg, row, column))

    def cursor(self):
        """(row, column) from 1, and whether the cursor is visible."""
        visible = pyte.modes.DECTCEM in self.screen.mode
        return (self.screen.cursor.y + 1, self.screen.cursor.x + 1), visible


def run_in_terminal(program, directory, columns=80, rows=25, arguments=(), keys=b"",
                    timeout=RUN, environment=None, on_output=None, answer_reports=True,
                    screen=None, prepare=None, on_start=None, on_tick=None, term="xterm", terminal=None):
    """Runs `program` in `directory` on a new pseudo-terminal of the given size.

    `keys` are typed into the terminal before the program starts.
    `on_start(master, pid, screen)` is called once, before the first read.
    `on_output(raw, master, run)` is called after each read, with the screen
    as it stands then; `on_tick(master, run)` after each look for output,
    whether there was any or not (at least every 50 ms).
    The emulator answers cursor position reports unless `answer_reports` is
    false, as a real terminal does. `screen` is the pyte screen to draw on (a
    HistoryScreen, say), of the terminal's size; `prepare()` runs in the
    child just before the program starts. TERM is `term`. `terminal`, a
    TestTerminal (test_terminal.py), is the terminal instead: its screen,
    and its answers to the program's questions.
    """
    size = struct.pack("HHHH", rows, columns, 0, 0)
    pid, master = pty.fork()
    if pid == 0:
        try:
            # The size is the terminal's before the program starts: set from
            # the parent alone, it could come as a resize after the start.
            fcntl.ioctl(0, termios.TIOCSWINSZ, size)
            os.chdir(directory)
            env = dict(os.environ if environment is None else environment)
            env["TERM"] = term
            if prepare is not None:
                prepare()
            os.execve(program, [program, *arguments], env)
        finally:
            os._exit(127)
    if terminal is not None:
        screen, stream = terminal.open(master, columns, rows)
    else:
        if screen is None:
            screen = pyte.Screen(columns, rows)
        stream = pyte.ByteStream(screen)
        if answer_reports:
            screen.write_process_input = lambda text: os.write(master, text.encode())
    raw = bytearray()
    start = time.monotonic()
    try:
        if keys:
            os.write(master, keys)
        if on_start is not None:
            on_start(master, pid, screen)
        while True:
            now = time.monotonic() - start
            if on_tick is not None:
                here = TerminalRun(screen, bytes(raw), None)
                here.pid = pid
                on_tick(master, here)
            if now > timeout:
                shown = TerminalRun(screen, bytes(raw), None).text().rstrip()
                raise AssertionError("the program did not end in %g s; the screen:\n%s" % (timeout, shown))
            ready, _, _ = select.select([master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            raw += chunk
            stream.feed(chunk)
            if on_output is not None:
                now = TerminalRun(screen, bytes(raw), None)
                now.pid = pid
                on_output(raw, master, now)
    except BaseException:
        # A failed wait or step ends the run at once: nothing of it is left,
        # a process of the terminal's session that the program or a shell
        # started included.
        end_session(pid)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        if terminal is not None:
            terminal.close()
        os.close(master)
        raise
    waited(timeout, time.monotonic() - start, "the run of " + os.path.basename(program))
    _, status = os.waitpid(pid, 0)
    end_session(pid)
    modes = termios.tcgetattr(master)
    if terminal is not None:
        terminal.close()
    os.close(master)
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
    run = TerminalRun(screen, bytes(raw), code)
    run.echo = bool(modes[3] & termios.ECHO)
    run.canonical = bool(modes[3] & termios.ICANON)
    return run


class ScreenAssertions:
    """For a unittest.TestCase that reads TerminalRun screens."""

    def assertRow(self, run, row, text, colour=None):
        """Row `row` holds `text` and spaces, `text` in `colour` if given."""
        self.assertEqual(run.row(row), text.ljust(run.screen.columns), "row %d" % row)
        if colour is not None:
            for column in range(1, len(text) + 1):
                self.assertEqual(run.colour(row, column), colour, "row %d column %d" % (row, column))
