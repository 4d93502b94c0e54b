"""Hostile files, terminals and ends, run end to end: what the user sees,
and that nothing is lost or changed."""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import unittest

import quorvalist_test
from quorvalist_test import (DONE, GIVE_BACK, LARGE_RUN, PROGRAM, RUN, TITLE, BoardTest, SeededRandom, board,
                             listing_line, number_text, record, require_emulator, run_in_terminal,
                             screen_line)

require_emulator()

# Every escape sequence the program itself sends: CSI ... final byte.
OWN_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ ]?[A-Za-z]")
CUP = re.compile(rb"\x1b\[(\d+);(\d+)H")
# Before its first frame the program moves what the terminal showed into its
# history: a move to the bottom row and a line feed for every row.
HISTORY = re.compile(rb"\x1b\[\d+;1H(?:\r?\n)+")
# The flow-control keys: output suspended (Ctrl+S) and resumed (Ctrl+Q).
XOFF, XON = b"\x13", b"\x11"


def frames(raw):
    """What the program sent after moving the old screen into history."""
    prelude = HISTORY.match(raw)
    return raw[prelude.end():] if prelude else raw


def expected_listing(data):
    """The status and the listing that a board of whole records gives."""
    lines = []
    for k, at in enumerate(range(0, len(data) - 255, 256), start=1):
        description, network = data[at + 20:at + 61], data[at + 61:at + 102]
        if description[0] == 0:
            return 0, b"".join(lines)
        if 0 not in description or 0 not in network:
            return 5, b"".join(lines)
        lines.append(listing_line(k, description[:description.index(0)], network[:network.index(0)]))
    return 0, b"".join(lines)


class Hostile(BoardTest):
    def run_redirected(self, stdout=subprocess.PIPE, timeout=RUN):
        return subprocess.run([PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL, stdout=stdout,
                              timeout=timeout)

    def assertReport(self, output, message, step):
        self.assertRegex(output.decode("latin-1"), r"\r\n\r\n" + re.escape(message) +
                         r" in module QUORVALS at address [0-9A-F]{4}:" + step + r"\r\n$")

    def test_a_fifo_is_refused_and_the_listing_is_empty(self):
        os.mkfifo(self.path("mconf.dat"))
        self.write("conflist.txt", b"old\r\n")
        result = self.run_redirected()
        self.assertEqual(result.returncode, 75)
        self.assertReport(result.stdout, "Path/File access error", "0063")
        self.assertEqual(self.read("conflist.txt"), b"")

    def test_a_link_to_dev_zero_is_an_empty_list(self):
        os.symlink("/dev/zero", self.path("mconf.dat"))
        result = self.run_redirected()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("conflist.txt"), b"")

    def test_a_link_to_dev_urandom_ends_with_complete_lines(self):
        os.symlink("/dev/urandom", self.path("mconf.dat"))
        for _ in range(5):
            result = self.run_redirected()
            self.assertIn(result.returncode, (0, 5))
            listing = self.read("conflist.txt")
            self.assertEqual(len(listing) % 76, 0)
            self.assertTrue(all(line.endswith(b"\r\n") for line in
                                [listing[i:i + 76] for i in range(0, len(listing), 76)]))

    def test_random_boards_give_the_listing_their_records_say(self):
        rng = SeededRandom(self)
        for attempt in range(20):
            data = bytearray()
            for _ in range(rng.randrange(1, 40)):
                part = bytearray(rng.randbytes(256))
                # Most fields end within their 41 bytes, now and then one
                # never does, and a description that begins with its end is
                # the end of the list.
                for field in (20, 61):
                    if rng.random() < 0.97:
                        part[field + rng.randrange(41)] = 0
                    else:
                        part[field:field + 41] = bytes(byte or 1 for byte in part[field:field + 41])
                data += part
            data += bytes(256)
            with self.subTest(attempt=attempt):
                self.write("mconf.dat", bytes(data))
                result = self.run_redirected(stdout=subprocess.DEVNULL)
                status, listing = expected_listing(bytes(data))
                self.assertEqual(result.returncode, status)
                self.assertEqual(self.read("conflist.txt"), listing)

    def test_every_field_without_nul_stops_at_the_first_record(self):
        self.write("mconf.dat", b"\xff" * 256 * 4)
        self.write("conflist.txt", b"old\r\n" * 100)
        result = self.run_redirected()
        self.assertEqual(result.returncode, 5)
        self.assertReport(result.stdout, "Illegal function call", "0070")
        self.assertEqual(self.read("conflist.txt"), b"")
        self.assertEqual(self.read("mconf.dat"), b"\xff" * 256 * 4)

    def test_a_file_of_256_megabytes_without_an_end_record(self):
        count = 256 * 1024 * 1024 // 256
        one = record(b"Conference", b"Net")
        with open(self.path("mconf.dat"), "wb") as out:
            chunk = one * 4096
            for _ in range(count // 4096):
                out.write(chunk)
        result = self.run_redirected(stdout=subprocess.DEVNULL, timeout=LARGE_RUN)
        self.assertEqual(result.returncode, 0)
        size = sum(len(number_text(k)) + 71 for k in range(1, count + 1))
        self.assertEqual(os.path.getsize(self.path("conflist.txt")), size)
        with open(self.path("conflist.txt"), "rb") as listing:
            listing.seek(size - 76)
            self.assertEqual(listing.read(), listing_line(count, b"Conference", b"Net"))

    def test_the_standard_output_a_closed_pipe(self):
        for data, status in ((record(b"One", b"a") * 3 + bytes(256), 0),
                             (record(b"One", b"a") + record(b"X" * 41, b"b"), 5)):
            with self.subTest(status=status):
                self.write("mconf.dat", data)
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = self.run_redirected(stdout=write_end)
                finally:
                    os.close(write_end)
                self.assertEqual(result.returncode, status)
                self.assertEqual(self.read("conflist.txt")[:76], listing_line(1, b"One", b"a"))

    def test_escape_sequences_in_a_description_never_reach_the_terminal(self):
        nasty = b"\x1b]0;owned\x07\x1b[2J\x9b31m\x1bc\x05\x08\x7f\x1b[?1049h"
        self.write("mconf.dat", record(nasty[:40], b"\x1b[5n\x1b[6n"))
        run = run_in_terminal(PROGRAM, self.board)
        self.assertEqual(run.status, 0)
        # No C0 byte but the escapes of the program's own sequences and the
        # bell, which byte 7 rings.
        self.assertIsNone(re.search(rb"[\x00-\x06\x08-\x1a\x1c-\x1f\x7f]", frames(run.raw)))
        self.assertNotIn(b"\x1b", OWN_SEQUENCE.sub(b"", frames(run.raw)))
        # The file's own escapes show as the glyph of byte 27.
        self.assertIn("\u2190[2J", run.row(6))
        self.assertEqual(self.read("conflist.txt"), listing_line(1, nasty[:40], b"\x1b[5n\x1b[6n"))

    def assertDrawnWithin(self, run, rows, columns):
        for row, column in CUP.findall(frames(run.raw)):
            self.assertLessEqual(int(row), rows)
            self.assertLessEqual(int(column), columns)

    def test_a_terminal_of_40_by_10(self):
        self.write("mconf.dat", record(b"General chat", b"none"))
        run = run_in_terminal(PROGRAM, self.board, columns=40, rows=10)
        self.assertEqual(run.status, 0)
        self.assertDrawnWithin(run, 10, 40)
        # The ten rows around the cursor, which ends on row 15 of the
        # display: rows 6 to 15, with "Done!" (row 9) on the fourth.
        self.assertEqual(run.row(4).rstrip()[:6], " Done!")
        self.assertEqual(run.cursor(), ((10, 1), True))

    def test_a_terminal_of_200_by_60(self):
        self.write("mconf.dat", record(b"General chat", b"none"))
        run = run_in_terminal(PROGRAM, self.board, columns=200, rows=60)
        self.assertEqual(run.status, 0)
        self.assertDrawnWithin(run, 25, 80)
        self.assertEqual(run.row(9).rstrip(), " Done!")
        for row in range(26, 61):
            self.assertEqual(run.row(row).strip(), "")
        self.assertEqual(run.cursor(), ((15, 1), True))

    def open_listing_pipe(self):
        """conflist.txt as a pipe that the test reads: the run cannot end
        before the test has read all but the last 64 KiB of the listing."""
        os.mkfifo(self.path("conflist.txt"))
        listing = os.open(self.path("conflist.txt"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, listing)
        return listing

    def test_a_terminal_resized_during_the_run_is_painted_anew(self):
        data, lines = board(3000)
        self.write("mconf.dat", data)
        listing = self.open_listing_pipe()
        written = bytearray()
        resized = []

        def step(master, run):
            # The run goes on only as fast as the test reads the listing: a
            # little at a time until the banner is shown, then the terminal
            # is resized in the middle of the run, then the rest is read.
            if not resized and TITLE in run.text():
                fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
                run.screen.resize(30, 100)
                run.screen.erase_in_display(2)  # what a resizing terminal may do
                resized.append(len(written))
            while select.select([listing], [], [], 0)[0]:
                chunk = os.read(listing, 65536 if resized else 4096)
                written.extend(chunk)
                if not chunk or not resized:
                    break

        run = run_in_terminal(PROGRAM, self.board, on_tick=step)
        step(None, run)
        self.assertTrue(resized)
        self.assertLess(resized[0], len(lines) - 65536, "resized in the middle of the run")
        self.assertEqual(bytes(written), lines)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.row(1).rstrip(), TITLE)
        self.assertEqual(run.row(6).rstrip(), screen_line(3000, "Conference 3000", "Net"))
        self.assertEqual(run.row(9).rstrip(), DONE)
        self.assertEqual(run.cursor(), ((15, 1), True))

    def test_sigterm_halfway_gives_the_terminal_back_and_leaves_whole_blocks(self):
        # The listing is a pipe that the test reads only after the signal: the
        # program stops in the middle of the run, at a write of a whole block,
        # however fast it is.
        data, lines = board(5000)
        self.write("mconf.dat", data)
        listing = self.open_listing_pipe()
        sent = []

        def terminate(master, run):
            if not sent and select.select([listing], [], [], 0)[0]:
                os.kill(run.pid, signal.SIGTERM)
                sent.append(True)

        run = run_in_terminal(PROGRAM, self.board, on_tick=terminate)
        self.assertTrue(sent)
        self.assertEqual(run.status, 128 + signal.SIGTERM)
        self.assertTrue(run.raw.endswith(GIVE_BACK))
        self.assertTrue(run.cursor()[1], "the cursor is visible again")
        self.assertTrue(run.echo, "the terminal echoes again")
        written = b""
        while chunk := os.read(listing, 65536):
            written += chunk
        self.assertGreater(len(written), 0)
        self.assertLess(len(written), len(lines))
        self.assertEqual(len(written) % 512, 0)
        self.assertEqual(written, lines[:len(written)])

if __name__ == "__main__":
    quorvalist_test.main()
