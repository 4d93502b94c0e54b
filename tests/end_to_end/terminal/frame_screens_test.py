"""Every frame the terminal is shown, and the screen at the end, on four
boards: the sample board (also printed, through an interpreter that writes
one line), 100,000 conferences (numbers of every width, the wrap past
32,767, networks that fill their field), a board of bells, tabs, line
breaks, a clear and moves, and a board that ends in a failure report. A
preloaded shim makes the frames come at the same conferences on every run
and keeps each write apart; each distinct screen that pyte shows after a
write is taken, with its colours and cursor, and the sequence's digest must
be the one recorded from a build that writes every conference into the
display. The screens before the first conference shows are left out: there
the frames differ by design (the banner's own frame before the files are
opened).

To record the digests again: QUORVALIST_FRAME_DIGESTS=print and the program
to record from in QUORVALIST_PROGRAM.
"""
import hashlib
import os
import unittest

import quorvalist_test
from quorvalist_test import (PROGRAM, BoardTest, at_prompt, board, record, require_emulator,
                             run_in_terminal)

require_emulator()
import pyte  # noqa: E402  (after the check that it is there)

SHIM = os.environ.get("QUORVALIST_FRAME_SHIM", "")
SAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "sample", "mconf.dat")

# The digest of each board's screens, recorded from the program that draws
# every conference.
DIGESTS = {
    "sample": "5:96613f0f73e89d9313f9e1d1bc1ff2a9",
    "sample printed": "8:ce2c4a77e1cdf50b43ec65ad36a5af1f",
    "100000": "626:4ebab798a46d4b3f418b863625b0f9e2",
    "bells": "38:d9d5824bd820aff926bc3534d369cb09",
    "failure": "41:1b32b63fd25551ce6130935869ee8410",
}


def bell_board():
    records = []
    for k in range(1, 301):
        description = b"Conference %d" % k
        if k % 10 == 0:
            description = b"Bell\x07 %d" % k
        elif k % 10 == 3:
            description = b"Tab\there %d" % k
        elif k % 50 == 7:
            description = b"Break\rhere\n%d" % k
        elif k == 150:
            description = b"Clear\x0cnow"
        elif k % 50 == 21:
            description = b"Up\x1e\x1e and back\x1c\x1d %d" % k
        elif k % 50 == 33:
            description = b"Home\x0b %d" % k
        records.append(record(description, b"Net %d" % k))
    return b"".join(records)


def failure_board():
    data, _ = board(300, b"Conference %d", b"Net %d")
    return data + record(b"X" * 41, b"c")


class FrameScreens(BoardTest):
    def screens(self, data, step, keys=None, arguments=()):
        self.write("mconf.dat", data)
        recorded = self.path("writes")
        interpreter = self.path("interpreter")
        with open(interpreter, "w") as out:
            out.write("#!/bin/sh\necho 'the printer took it'\n")
        os.chmod(interpreter, 0o755)
        # In a UTF-8 locale, which draws the glyphs from the first frame on
        # (the C locale draws stand-ins until the terminal has answered).
        environment = dict(os.environ, LC_ALL="C.UTF-8", LD_PRELOAD=SHIM, FRAME_SHIM_STEP=str(step), COMSPEC=interpreter,
                           FRAME_SHIM_RECORD=recorded,
                           ASAN_OPTIONS="verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""))
        run = run_in_terminal(PROGRAM, self.board, environment=environment, on_output=keys,
                              arguments=arguments)
        with open(recorded, "rb") as writes:
            record_bytes = writes.read()
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        digest = hashlib.sha256()
        last = None
        count = 0
        at = 0
        while at < len(record_bytes):
            end = record_bytes.index(b"\n", at)
            size = int(record_bytes[at:end])
            stream.feed(record_bytes[end + 1:end + 1 + size])
            at = end + 1 + size
            rows = [[tuple(screen.buffer[y][x]) for x in range(80)] for y in range(25)]
            for y, text in enumerate(screen.display):
                # The failure place's segment differs from run to run.
                place = text.find(" at address ")
                if place >= 0:
                    for x in range(place + 12, min(place + 16, 80)):
                        rows[y][x] = ("?",) + rows[y][x][1:]
            shown = repr((rows, screen.cursor.x, screen.cursor.y, screen.cursor.hidden)).encode()
            # Frames before the first conference differ by design: the
            # cleared screen alone is never shown, the banner is shown before
            # the files are opened. What the run shows of its list counts.
            if shown != last and any(text.strip() for text in screen.display[3:]):
                if os.environ.get("QUORVALIST_FRAME_DUMP"):
                    with open(os.environ["QUORVALIST_FRAME_DUMP"], "a") as dump:
                        dump.write("\n".join(screen.display) + "\n%r\n" % ((screen.cursor.x, screen.cursor.y, screen.cursor.hidden),))
                digest.update(shown)
                last = shown
                count += 1
        return run, "%d:%s" % (count, digest.hexdigest()[:32])

    def check(self, name, run, digest, status=0):
        self.assertEqual(run.status, status)
        if os.environ.get("QUORVALIST_FRAME_DIGESTS") == "print":
            print('    "%s": "%s",' % (name, digest))
            return
        self.assertEqual(digest, DIGESTS[name], "the screens of the %s board" % name)

    def test_the_sample_board(self):
        with open(SAMPLE, "rb") as sample:
            data = sample.read()
        run, digest = self.screens(data, 3000)
        self.check("sample", run, digest)

    def test_the_sample_board_printed(self):
        with open(SAMPLE, "rb") as sample:
            data = sample.read()
        run, digest = self.screens(data, 3000, arguments=("/PR",))
        self.check("sample printed", run, digest)

    def test_100000_conferences(self):
        # Each network fills its 29 cells and ends in a digit of its own, so
        # that the cells a wider line leaves behind a narrower one tell
        # which wider line was drawn last.
        data = b"".join(record(b"Conference %d" % k, (b"Net %d" % k).ljust(28, b".") + b"%d" % (k % 10))
                        for k in range(1, 100001))
        run, digest = self.screens(data, 50)
        self.check("100000", run, digest)

    def test_bells_tabs_breaks_clears_and_moves(self):
        run, digest = self.screens(bell_board(), 1000)
        self.check("bells", run, digest)

    def test_a_failure_report(self):
        run, digest = self.screens(failure_board(), 1000, keys=at_prompt())
        self.check("failure", run, digest, status=5)


if __name__ == "__main__":
    if not os.path.exists(SHIM):
        from quorvalist_test import skip
        skip("the frame shim was not built")
    quorvalist_test.main()
