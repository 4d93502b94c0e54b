"""The program's questions leave nothing in a terminal's history: in tmux,
which keeps what a clear of the screen wipes (scroll-on-clear), the history
after a run holds the user's earlier output and the program's screen, and
no line of a question's glyph (─ for the width, ¢ for UTF-8 in the C
locale). tmux is the terminal here, and answers the questions itself."""
import os
import shutil
import subprocess

import quorvalist_test
from quorvalist_test import PROGRAM, RUN, STEP, TITLE, BoardTest, record, skip, wait_until

if shutil.which("tmux") is None:
    skip("the history test needs tmux")

# ═ (205) has the East Asian width "ambiguous": the frame that draws it asks.
BOXED = record(b"\xcd\xcd Games \xcd\xcd", b"Net")


class TmuxHistory(BoardTest):
    def tmux(self, *arguments, socket=None):
        return subprocess.run(["tmux", "-S", socket or self.socket, "-f", "/dev/null", *arguments], capture_output=True,
                              text=True, timeout=STEP)

    def history_after_a_run(self, locale):
        """Every line tmux holds, its history first, once the program has
        run in a pane of 80 x 25 after a line of the user's own."""
        # A server of the test's own for each run.
        self.socket = self.path("tmux-%s.socket" % locale)
        self.addCleanup(self.tmux, "kill-server", socket=self.socket)
        # The pane stays once the run is over: cat waits for keys that
        # never come, until the server is ended.
        script = 'echo "earlier output"; LC_ALL=%s "$0"; echo "run ended"; exec cat' % locale
        env = dict(os.environ)
        env.pop("TMUX", None)
        started = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", "-u", "new-session", "-d",
                                  "-x", "80", "-y", "25", "-c", self.board, "sh", "-c", script, PROGRAM],
                                 env=env, capture_output=True, text=True, timeout=STEP)
        self.assertEqual(started.returncode, 0, started.stderr)
        wait_until(lambda: "run ended" in self.tmux("capture-pane", "-p").stdout, timeout=RUN, what="the run in tmux")
        return self.tmux("capture-pane", "-p", "-S", "-", "-E", "-").stdout.splitlines()

    def test_no_line_of_a_question_stays_in_the_history(self):
        self.write("mconf.dat", BOXED)
        for locale, glyphs in (("C.UTF-8", "══ Games ══"), ("C", "══ Games ══")):
            with self.subTest(locale=locale):
                lines = self.history_after_a_run(locale)
                text = "\n".join(lines)
                self.assertNotIn("─", text)
                self.assertNotIn("¢", text)
                # The user's line, then (its rows pushed into the history)
                # the program's screen, nothing between but empty rows.
                earlier = lines.index("earlier output")
                title = lines.index(TITLE)
                self.assertEqual([line for line in lines[earlier + 1:title] if line.strip()], [])
                self.assertIn(glyphs, text)
                self.assertIn(" Done!", text)


if __name__ == "__main__":
    quorvalist_test.main()
