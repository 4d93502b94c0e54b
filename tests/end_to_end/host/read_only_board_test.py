"""A board that the sysop can read but not write is listed: mconf.dat owned
by root with mode 0644, the user's own file with mode 0444, a read-only
mount, an immutable file. Record locks are still asked about, a file that
cannot be read at all keeps its failure, and a run leaves the access time
of a file the user owns as it was."""
import fcntl
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import PLACE, PROGRAM, RUN, board, record

OTHER = "nobody"
OLD_TIME = 946684800  # 2000-01-01


class ReadOnlyBoard(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quorvalist-readonly-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)
        # A copy that any user can run, wherever the build tree lies.
        self.program = os.path.join(self.scratch, "quorvalist")
        shutil.copy(PROGRAM, self.program)
        os.chmod(self.program, 0o755)
        self.board = os.path.join(self.scratch, "board")
        os.mkdir(self.board)
        os.chmod(self.board, 0o777)
        self.mconf, self.lines = board(300)

    def path(self, name):
        return os.path.join(self.board, name)

    def write_board(self, mode, owner=None):
        for name in ("mconf.dat", "conflist.txt"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        with open(self.path("mconf.dat"), "wb") as out:
            out.write(self.mconf)
        if owner is not None:
            os.chown(self.path("mconf.dat"), owner.pw_uid, owner.pw_gid)
        os.chmod(self.path("mconf.dat"), mode)

    def other_user(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("a second user needs root and setpriv")
        try:
            user = pwd.getpwnam(OTHER)
        except KeyError:
            self.skipTest("no user %r" % OTHER)
        return user

    def run_program(self, runner=()):
        return subprocess.run([*runner, self.program], cwd=self.board, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN)

    @staticmethod
    def as_user(user):
        return ("setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--")

    def assertListed(self, result):
        self.assertEqual(result.returncode, 0, result.stdout[-200:])
        with open(self.path("conflist.txt"), "rb") as f:
            self.assertEqual(f.read(), self.lines)
        with open(self.path("mconf.dat"), "rb") as f:
            self.assertEqual(f.read(), self.mconf)

    def assertFailed(self, result, status, message, step):
        self.assertEqual(result.returncode, status, result.stdout[-200:])
        self.assertRegex(result.stdout.decode("latin-1"),
                         r"\r\n\r\n" + message + " in module QUORVALS at address " + PLACE + step + r"\r\n$")

    def records_access_times(self):
        """Skips where this file system keeps no access time to guard."""
        os.utime(self.path("mconf.dat"), (OLD_TIME, OLD_TIME + 1000))
        with open(self.path("mconf.dat"), "rb") as f:
            f.read(1)
        if os.stat(self.path("mconf.dat")).st_atime == OLD_TIME:
            self.skipTest("this file system does not record access times")
        os.utime(self.path("mconf.dat"), (OLD_TIME, OLD_TIME + 1000))

    def test_a_board_the_user_may_read_but_not_write_is_listed(self):
        user = self.other_user()
        root = pwd.getpwuid(0)
        for name, mode, owner in (("root's 0644", 0o644, root), ("the user's own 0444", 0o444, user)):
            with self.subTest(name):
                self.write_board(mode, owner)
                self.assertListed(self.run_program(self.as_user(user)))

    def test_a_file_the_user_cannot_read_keeps_its_failure(self):
        user = self.other_user()
        self.write_board(0o600, pwd.getpwuid(0))
        self.assertFailed(self.run_program(self.as_user(user)), 75, "Path/File access error", "0041")

    def test_a_fifo_the_user_may_only_read_is_refused_without_waiting_for_a_writer(self):
        user = self.other_user()
        os.mkfifo(self.path("mconf.dat"), 0o444)
        os.chmod(self.path("mconf.dat"), 0o444)
        self.assertFailed(self.run_program(self.as_user(user)), 75, "Path/File access error", "0063")

    def test_a_board_on_a_read_only_mount_is_listed(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("a read-only mount needs root and unshare")
        self.write_board(0o644)
        # The board's file alone mounted read-only, in a mount namespace of
        # the run's own; conflist.txt beside it stays writable.
        script = 'mount --bind mconf.dat mconf.dat && mount -o remount,bind,ro mconf.dat && exec "$@"'
        mounted = ("unshare", "-m", "sh", "-c", script, "sh")
        probe = subprocess.run([*mounted, "true"], cwd=self.board, capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no read-only bind mount here: %r" % probe.stderr)
        written = subprocess.run([*mounted, "sh", "-c", "echo x >> mconf.dat"], cwd=self.board, capture_output=True)
        self.assertIn(b"Read-only file system", written.stderr)
        self.assertListed(self.run_program(mounted))

    def test_an_immutable_board_is_listed(self):
        if os.geteuid() != 0 or shutil.which("chattr") is None:
            self.skipTest("an immutable file needs root and chattr")
        self.write_board(0o644)
        made = subprocess.run(["chattr", "+i", self.path("mconf.dat")], capture_output=True)
        if made.returncode != 0:
            self.skipTest("this file system has no immutable files: %r" % made.stderr)
        self.addCleanup(subprocess.run, ["chattr", "-i", self.path("mconf.dat")])
        self.assertListed(self.run_program())

    def test_a_read_only_board_is_still_asked_for_its_record_locks(self):
        user = self.other_user()
        self.write_board(0o444, user)
        # A write lock over the second conference, as a board rewriting it holds.
        with open(self.path("mconf.dat"), "r+b") as held:
            fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 256, 256)
            result = self.run_program(self.as_user(user))
        self.assertFailed(result, 70, "Permission denied", "0063")
        with open(self.path("conflist.txt"), "rb") as f:
            self.assertEqual(f.read(), self.lines[:76])

    def test_the_access_time_of_the_users_own_board_is_unchanged(self):
        cases = [("root's own", ())]
        if os.geteuid() == 0 and shutil.which("setpriv") is not None and OTHER in {p.pw_name for p in pwd.getpwall()}:
            user = pwd.getpwnam(OTHER)
            cases.append(("the user's own 0444", self.as_user(user), user))
        for name, runner, *owner in cases:
            with self.subTest(name):
                self.write_board(0o444 if owner else 0o644, owner[0] if owner else None)
                self.records_access_times()
                result = self.run_program(runner)
                # Before the test itself reads the file.
                self.assertEqual(os.stat(self.path("mconf.dat")).st_atime, OLD_TIME)
                self.assertListed(result)


if __name__ == "__main__":
    quorvalist_test.main()
