"""The Windows program's standard handles through Wine's cmd.exe: a board
file as the standard output or error is refused before anything is written
into it."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import PLACE, RUN_UNDER_WINE, board, record

HERE = os.path.dirname(os.path.abspath(__file__))

if shutil.which("wine") is None:
    print("SKIPPED: the Windows tests need Wine (Debian's wine and wine64)")
    sys.exit(77)

PROGRAM = os.path.abspath(os.environ["QUORVALIST_PROGRAM"])
LAUNCHER = os.environ.get("QUORVALIST_APPEND_LAUNCHER", "")
WINE_RUN = os.path.join(HERE, "wine-run")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WindowsBoardTest(unittest.TestCase):
    def setUp(self):
        self.board = tempfile.mkdtemp(prefix="quorvalist-wine-handles-")
        self.addCleanup(shutil.rmtree, self.board)

    def path(self, name):
        return os.path.join(self.board, name)

    def read(self, name):
        with open(self.path(name), "rb") as out:
            return out.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)

    def cmd(self, line):
        """cmd.exe /c `line` in the board, EXE standing for the program; its
        own standard output and error go to pipes."""
        return subprocess.run([WINE_RUN, "cmd.exe", "/c", line.replace("EXE", windows_path(PROGRAM))],
                              cwd=self.board, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_UNDER_WINE)


class BoardFilesAsStandardHandles(WindowsBoardTest):
    def test_a_board_file_as_the_standard_output_or_error_keeps_its_bytes(self):
        mconf, _ = board(3)
        old = b"the listing of yesterday\r\n"
        # (how the file becomes the handle, the stream, the board file)
        cases = [("cmd", redirection, name)
                 for redirection, name in (("> ", "conflist.txt"), (">> ", "conflist.txt"),
                                           ("2>> ", "conflist.txt"), (">> ", "mconf.dat"),
                                           ("2>> ", "mconf.dat"), ("> ", "CONFLIST.TXT"))]
        if os.access(LAUNCHER, os.R_OK):
            cases += [("launcher", stream, name) for stream in ("1", "2") for name in ("conflist.txt", "mconf.dat")]
        else:
            print("no append_launcher.exe (QUORVALIST_APPEND_LAUNCHER=%r): its cases are left out" % LAUNCHER)
        for how, stream, name in cases:
            with self.subTest(how=how, stream=stream, name=name):
                for entry in os.listdir(self.board):
                    os.unlink(self.path(entry))
                self.write("mconf.dat", mconf)
                self.write("conflist.txt", old)
                if how == "cmd":
                    result = self.cmd("EXE " + stream + name)
                    error = stream.startswith("2")
                    # cmd's ">" empties the file before the program starts.
                    expected = b"" if stream == "> " else None
                else:
                    result = self.cmd("%s %s %s EXE" % (windows_path(LAUNCHER), stream, name))
                    error = stream == "2"
                    expected = None
                self.assertEqual(result.returncode, 70, result)
                listing = old if expected is None or name.lower() != "conflist.txt" else expected
                self.assertEqual(self.read("conflist.txt"), listing)
                self.assertEqual(self.read("mconf.dat"), mconf)
                step = "0041" if name == "mconf.dat" else "004A"
                place = r"Permission denied in module QUORVALS at address " + PLACE + step
                if error:
                    self.assertRegex(result.stdout.decode("latin-1"), place + r"\r\n$")
                else:
                    self.assertRegex(result.stderr.decode("latin-1"), r"^quorvalist: " + place + r"\r\n$")


class LineEnds(WindowsBoardTest):
    """Every line the program writes ends with CR LF, as its screen's do."""

    def assertLines(self, text, count=None):
        self.assertTrue(text.endswith(b"\r\n"), text)
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), text)
        if count is not None:
            self.assertEqual(text.count(b"\n"), count, text)

    def test_the_help_the_version_the_failure_line_and_the_notes_end_with_cr_lf(self):
        self.write("mconf.dat", record(b"One", b"a"))
        for line, lines in (("EXE /?", 15), ("EXE --help", 15), ("EXE --version", 1)):
            with self.subTest(line=line):
                result = self.cmd(line)
                self.assertEqual(result.returncode, 0)
                self.assertLines(result.stdout, lines)
        # The note of a command line that is not /PR, and of a print
        # command that failed: no printer port in the prefix.
        port = os.path.join(os.environ["QUORVALIST_WINEPREFIX"], "dosdevices", "lpt1")
        if os.path.lexists(port):
            os.remove(port)
        for line, note in (("EXE /X > o.txt", b"is not /PR"), ("EXE /PR > o.txt", b"print command")):
            with self.subTest(line=line):
                result = self.cmd(line)
                self.assertEqual(result.returncode, 0)
                # What cmd.exe's copy said stands before the note.
                self.assertIn(note, result.stderr.splitlines()[-1])
                self.assertLines(result.stderr)
        # The switch without the blanks that cmd.exe leaves before the
        # redirection, in one row of an 80-column console.
        for line in ("EXE /X > o.txt", "EXE /X    > o.txt"):
            with self.subTest(line=line):
                result = self.cmd(line)
                self.assertEqual(result.stderr, b'quorvalist: "/X" is not /PR: the list was made, not printed\r\n')
        self.write("mconf.dat", record(b"One", b"a") + record(b"X" * 41, b"b"))
        result = self.cmd("EXE > o.txt")
        self.assertEqual(result.returncode, 5)
        self.assertRegex(result.stderr, rb"^quorvalist: Illegal function call in module QUORVALS at address "
                                        rb"[0-9A-F]{4}:0070\r\n$")


if __name__ == "__main__":
    quorvalist_test.main()
