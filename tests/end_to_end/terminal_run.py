"""Runs the built program in a pseudo-terminal and reads the final screen
through pyte, a terminal emulator independent of the program."""
import os
import pty
import select
import shutil
import struct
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


class WhenShown:
    """For run_in_terminal's on_output: the first time `text` stands on the
    screen, waits `pause` seconds, then types `keys`, or calls
    `action(master, run)`; `fired` tells whether it did."""

    def __init__(self, text, keys=b"", pause=0.0, action=None):
        self.text, self.keys, self.pause, self.action = text, keys, pause, action
        self.fired = False

    def __call__(self, raw, master, run):
        if self.fired or self.text not in run.text():
            return
        self.fired = True
        time.sleep(self.pause)
        if self.action is not None:
            self.action(master, run)
        else:
            os.write(master, self.keys)


# After the key prompt shows, a key typed later than this counts: the ones
# typed during the prompt's pause are thrown away.
PROMPT_PAUSE = 0.4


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


def run_in_terminal(program, directory, columns=80, rows=25, arguments=(), keys=(),
                    timeout=60, environment=None, on_output=None, answer_reports=True,
                    signal_after=None, screen=None, prepare=None):
    """Runs `program` in `directory` on a new pseudo-terminal of the given size.

    `keys` is a list of (delay in seconds after the start, bytes) typed into
    the terminal. `on_output(raw, master, run)` is called after each read, with the screen
    as it stands then.
    The emulator answers cursor position reports unless `answer_reports` is
    false, as a real terminal does. `signal_after` is (seconds, signal number)
    to send the program once that long has passed. `screen` is the pyte
    screen to draw on (a HistoryScreen, say), of the terminal's size;
    `prepare()` runs in the child just before the program starts.
    """
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(directory)
            env = dict(os.environ if environment is None else environment)
            env["TERM"] = "xterm"
            if prepare is not None:
                prepare()
            os.execve(program, [program, *arguments], env)
        finally:
            os._exit(127)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    if screen is None:
        screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    if answer_reports:
        screen.write_process_input = lambda text: os.write(master, text.encode())
    raw = bytearray()
    start = time.monotonic()
    pending = sorted(keys)
    signalled = False
    while True:
        now = time.monotonic() - start
        if signal_after is not None and not signalled and now >= signal_after[0]:
            os.kill(pid, signal_after[1])
            signalled = True
        while pending and pending[0][0] <= now:
            os.write(master, pending.pop(0)[1])
        if now > timeout:
            os.kill(pid, 9)
            shown = TerminalRun(screen, bytes(raw), None).text().rstrip()
            raise AssertionError("the program did not end in %d s; the screen:\n%s" % (timeout, shown))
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
    _, status = os.waitpid(pid, 0)
    modes = termios.tcgetattr(master)
    os.close(master)
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
    run = TerminalRun(screen, bytes(raw), code)
    run.echo = bool(modes[3] & termios.ECHO)
    run.canonical = bool(modes[3] & termios.ICANON)
    return run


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


def listing_line(number, description, network):
    """One line of "conflist.txt": the number's field text, then the texts."""
    return number + b" " + description.ljust(39) + network.ljust(29) + b"\r\n"


class ScreenAssertions:
    """For a unittest.TestCase that reads TerminalRun screens."""

    def assertRow(self, run, row, text, colour=None):
        """Row `row` holds `text` and spaces, `text` in `colour` if given."""
        self.assertEqual(run.row(row), text.ljust(run.screen.columns), "row %d" % row)
        if colour is not None:
            for column in range(1, len(text) + 1):
                self.assertEqual(run.colour(row, column), colour, "row %d column %d" % (row, column))
