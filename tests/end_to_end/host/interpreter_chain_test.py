"""Every link on the way to the shipped interpreter is checked: a link in a
folder that another user can write (0777, or 1777 of another user's) is
refused even when it leads to a program of root's, so that user's
re-pointing it runs nothing; relative links go on from their own folder;
more than 40 links are refused. A refusal is 5 at the print step."""
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import PLACE, PROGRAM, RUN, STEP, BoardTest, record

REFUSED = r"Illegal function call in module QUORVALS at address " + PLACE + r"012D"
OTHER = "nobody"


class InterpreterChain(BoardTest):
    def setUp(self):
        super().setUp()
        self.root = tempfile.mkdtemp(prefix="quorvalist-chain-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        os.chmod(self.board, 0o777)
        # Two programs of root's where no one else can change them; each
        # leaves a marker in the board when it runs.
        os.mkdir(self.at("real"))
        for name in ("good", "evil"):
            with open(self.at("real", name), "w") as out:
                out.write('#!/bin/sh\ntouch "$PWD/%s-ran"\n' % name)
            os.chmod(self.at("real", name), 0o755)
        self.program = self.at("bin", "quorvalist")
        os.mkdir(self.at("bin"))
        shutil.copy(PROGRAM, self.program)

    def at(self, *names):
        return os.path.join(self.root, *names)

    def run_print(self):
        for name in ("good-ran", "evil-ran"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        self.write("mconf.dat", record(b"One", b"a"))
        env = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
        env["PATH"] = "/usr/bin:/bin"
        return subprocess.run([self.program, "/PR"], cwd=self.board, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN)

    def ran(self):
        return sorted(name[:-4] for name in os.listdir(self.board) if name.endswith("-ran"))

    def assertRefused(self, result):
        self.assertEqual(result.returncode, 5, result.stdout[-300:])
        self.assertRegex(result.stdout.decode("latin-1"), REFUSED + r"\r\n$")
        self.assertEqual(self.ran(), [])

    def other_user(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("a second user needs root and setpriv")
        try:
            return pwd.getpwnam(OTHER)
        except KeyError:
            self.skipTest("no user %r" % OTHER)

    def as_other(self, user, *command):
        subprocess.run(["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups",
                        *command], check=True, timeout=STEP)

    def test_a_link_in_a_folder_another_user_can_write_is_refused_before_and_after_re_pointing(self):
        user = self.other_user()
        for mode, owner, relative in ((0o777, 0, False), (0o1777, user.pw_uid, False), (0o777, 0, True)):
            with self.subTest(mode=oct(mode), owner=owner, relative=relative):
                open_folder = tempfile.mkdtemp(dir=self.root, prefix="open-")
                link = os.path.join(open_folder, "link2")
                command = os.path.join(self.root, "bin", "quorvalist-command")
                if os.path.lexists(command):
                    os.remove(command)
                if relative:
                    os.symlink(os.path.relpath(self.at("real", "good"), open_folder), link)
                    os.symlink(os.path.relpath(link, self.at("bin")), command)
                else:
                    os.symlink(self.at("real", "good"), link)
                    os.symlink(link, command)
                os.chown(open_folder, owner, 0)
                os.chmod(open_folder, mode)
                self.assertRefused(self.run_print())
                # The other user re-points the link to another program of root's.
                self.as_other(user, "ln", "-sfn", self.at("real", "evil"), link)
                self.assertEqual(os.readlink(link), self.at("real", "evil"))
                self.assertRefused(self.run_print())

    def test_relative_links_go_on_from_their_own_folder(self):
        # bin/quorvalist-command -> ../safe/a -> b -> ../real/good, every
        # folder on the way the user's or root's alone.
        os.mkdir(self.at("safe"), 0o755)
        os.symlink("../real/good", self.at("safe", "b"))
        os.symlink("b", self.at("safe", "a"))
        os.symlink("../safe/a", self.at("bin", "quorvalist-command"))
        result = self.run_print()
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        self.assertEqual(self.ran(), ["good"])

    def test_more_than_forty_links_are_refused(self):
        os.mkdir(self.at("chain"), 0o755)
        for count, runs in ((40, True), (41, False)):
            with self.subTest(links=count):
                # quorvalist-command is the first link, chain/1 .. chain/count-1 the rest.
                command = self.at("bin", "quorvalist-command")
                if os.path.lexists(command):
                    os.remove(command)
                for name in os.listdir(self.at("chain")):
                    os.remove(self.at("chain", name))
                os.symlink("../real/good", self.at("chain", str(count - 1)))
                for k in range(count - 2, 0, -1):
                    os.symlink(str(k + 1), self.at("chain", str(k)))
                os.symlink("../chain/1", command)
                result = self.run_print()
                if runs:
                    self.assertEqual(self.ran(), ["good"])
                else:
                    self.assertRefused(result)


if __name__ == "__main__":
    quorvalist_test.main()
