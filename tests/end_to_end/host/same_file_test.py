"""The listing and the conference file reached as one file, by a link
either way, another letter case, a path through "..", or a bind mount: the
run stops with 70 at the listing's open step, and neither file changes."""
import os
import shutil
import subprocess
import unittest

import quorvalist_test
from quorvalist_test import PLACE, PROGRAM, RUN, RUN_UNDER_WINE, BoardTest, board

# What starts the program: nothing, or Wine for the Windows program, whose
# host compares the volume and file index of the two handles.
LAUNCHER = os.environ.get("QUORVALIST_LAUNCHER", "").split()
RUN_BOUND = RUN_UNDER_WINE if LAUNCHER else RUN

LINE = r"Permission denied in module QUORVALS at address " + PLACE + "004A"
FAILURE = r"\r\n\r\n" + LINE + r"\r\n$"


def hard_link(test):
    os.link(test.path("mconf.dat"), test.path("conflist.txt"))


def symbolic_link(test):
    os.symlink("mconf.dat", test.path("conflist.txt"))


def through_a_sub_folder(test):
    os.mkdir(test.path("sub"))
    os.symlink("sub/../mconf.dat", test.path("conflist.txt"))


def in_capitals(test):
    os.symlink("mconf.dat", test.path("CONFLIST.TXT"))


def board_linked_to_the_listing(test):
    os.rename(test.path("mconf.dat"), test.path("conflist.txt"))
    os.symlink("conflist.txt", test.path("mconf.dat"))


class OneFileByTwoNames(BoardTest):
    def run_program(self, runner=()):
        return subprocess.run([*runner, *LAUNCHER, PROGRAM], cwd=self.board, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_BOUND)

    def assertRefusedUnchanged(self, result, before):
        self.assertEqual(result.returncode, 70, result.stdout[-200:])
        self.assertRegex(result.stdout.decode("latin-1"), FAILURE)
        if not LAUNCHER:
            self.assertRegex(result.stderr.decode("latin-1"), r"^quorvalist: " + LINE + r"\n$")
        for name, data in before.items():
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), data, name)

    def test_the_listing_is_never_the_board(self):
        mconf, _ = board(2000)
        cases = (("hard link", hard_link), ("symbolic link", symbolic_link),
                 ("link through sub/..", through_a_sub_folder), ("CONFLIST.TXT a link", in_capitals),
                 ("mconf.dat a link to conflist.txt", board_linked_to_the_listing))
        for name, make in cases:
            with self.subTest(name):
                for entry in os.listdir(self.board):
                    path = self.path(entry)
                    shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
                self.write("mconf.dat", mconf)
                make(self)
                before = {entry: self.read(entry) for entry in os.listdir(self.board)
                          if os.path.isfile(self.path(entry))}
                self.assertRefusedUnchanged(self.run_program(), before)

    def test_a_bind_mount_of_the_board_over_the_listing(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None or LAUNCHER:
            self.skipTest("a bind mount needs root and unshare, and a Wine server of its own")
        mconf, _ = board(2000)
        self.write("mconf.dat", mconf)
        self.write("conflist.txt", b"the listing of yesterday\r\n")
        # In a mount namespace of its own, so that the mount goes with it.
        script = 'mount --bind mconf.dat conflist.txt && exec "$0"'
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount --bind mconf.dat conflist.txt"],
                               cwd=self.board, capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no bind mount here: %r" % probe.stderr)
        result = self.run_program(runner=("unshare", "-m", "sh", "-c", script))
        self.assertRefusedUnchanged(result, {"mconf.dat": mconf,
                                             "conflist.txt": b"the listing of yesterday\r\n"})


if __name__ == "__main__":
    quorvalist_test.main()
