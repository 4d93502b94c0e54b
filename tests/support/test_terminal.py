"""A terminal for run_in_terminal that answers the program's questions as
the case needs: at once, late, or never; as a terminal that draws the
glyphs of East Asian width "ambiguous" two cells wide; and as an 8-bit
terminal, which decodes no UTF-8 and takes the bytes 128 to 159 for
controls. The screen is pyte's: it knows the answers to the cursor
position request (ESC [ 6 n) and the primary device attributes request
(ESC [ c), and this terminal decides when they reach the program.

A late answer is written `delay` seconds after its question was seen, by a
thread of its own, on a schedule that the test's own steps never wait for:
the one place where a test's timed delay is the case under test."""
import os
import queue
import threading
import time
import unicodedata

import pyte
import pyte.screens


class TestTerminal:
    """`delay`: seconds from a question to its answer; `answers` false: none
    ever comes. `wide`: glyphs of width "A" take two cells. `eight_bit`:
    every byte is one character (Latin-1), 128 to 159 controls.
    `before_answer(master)` is called as each question is seen, before its
    answer goes out (keys typed while an answer is on its way, say).
    `screen` is the pyte screen to draw on (a HistoryScreen, say)."""

    def __init__(self, delay=0.0, answers=True, wide=False, eight_bit=False, before_answer=None, screen=None):
        self.delay = delay
        self.answers = answers
        self.wide = wide
        self.eight_bit = eight_bit
        self.before_answer = before_answer
        self.screen = screen
        self.asked = []  # the time each question was seen, in order
        self._master = None
        self._due = queue.Queue()
        self._ended = threading.Event()
        self._thread = None
        self._lock = threading.Lock()
        self._owed = 0  # answers due and not yet written
        self._narrow = None

    def open(self, master, columns, rows):
        """The screen and the stream that feeds it, for the terminal whose
        master side is `master`."""
        self._master = master
        screen = self.screen if self.screen is not None else pyte.Screen(columns, rows)
        screen.write_process_input = self._question
        stream = pyte.ByteStream(screen)
        if self.eight_bit:
            stream.use_utf8 = False
        if self.wide:
            self._narrow = pyte.screens.wcwidth
            narrow = self._narrow
            pyte.screens.wcwidth = lambda char: 2 if unicodedata.east_asian_width(char) == "A" else narrow(char)
        if self.answers and self.delay > 0:
            self._thread = threading.Thread(target=self._deliver, daemon=True)
            self._thread.start()
        return screen, stream

    def answers_out(self):
        """True once the program has asked something and every answer due
        has been written."""
        with self._lock:
            return bool(self.asked) and self._owed == 0

    def close(self):
        """Answers not yet due are never written; the emulator is as it was."""
        if self._thread is not None:
            self._ended.set()
            self._due.put(None)
            self._thread.join()
            self._thread = None
        if self._narrow is not None:
            pyte.screens.wcwidth = self._narrow
            self._narrow = None

    def _question(self, answer):
        # pyte calls this as it reads the question, with the answer.
        self.asked.append(time.monotonic())
        if not self.answers:
            return
        if self.before_answer is not None:
            self.before_answer(self._master)
        data = answer.encode("latin-1")
        with self._lock:
            self._owed += 1
        if self.delay > 0:
            self._due.put((self.asked[-1] + self.delay, data))
        else:
            self._write(data)

    def _deliver(self):
        # In the order asked: each answer at its question's time plus the
        # delay.
        while True:
            item = self._due.get()
            if item is None:
                return
            due, data = item
            if self._ended.wait(max(0.0, due - time.monotonic())):
                return
            self._write(data)

    def _write(self, data):
        try:
            os.write(self._master, data)
        except OSError:
            pass  # the run has ended: nobody reads the answer
        with self._lock:
            self._owed -= 1
