"""A board folder that another user may write: a 2775 folder of a group the
board's users share, 0777, 1777, a folder of the other user's, and one whose
access list lets the other user write. A symbolic link that the other user
planted there as mconf.dat or conflist.txt (as written or in capitals,
pointing to a file of the sysop's or to nothing) is neither opened nor
created through: the run stops with 70 at that file's open step, and every
target keeps its bytes and its times. What is no link is listed as ever,
in any letters' case. In a folder that only the sysop (or root) may write,
the sysop's own links work as they always did.

Each case runs as root and as an unprivileged sysop; the other user plants
its links through setpriv, with numeric ids that need no account.

With QUORVALIST_LAUNCHER naming Wine's runner, the Windows program is run
instead, by root, in what Wine lets it see: Wine shows a folder that others
may write by its mode (777) and one of another user's by its owner, but no
link at all, as it follows a symbolic link itself; a second name of a file
(a hard link), which Windows refuses as a link in such a folder, it shows."""
import grp
import os
import pwd
import shutil
import struct
import subprocess
import tempfile
import unittest

import quorvalist_test
from quorvalist_test import PLACE, PROGRAM, RUN, RUN_UNDER_WINE, STEP, board, record, skip

# What starts the program: nothing, or Wine for the Windows program.
LAUNCHER = os.environ.get("QUORVALIST_LAUNCHER", "").split()

# Numeric ids that need no account: the sysop, the other user, and a group
# that both are in (not a private group of either).
SYSOP = 3990001
OTHER = 3990002
COMMON = 3990003
OLD_TIME_NS = 946684800 * 10**9  # 2000-01-01

CONFERENCE_FILE_STEP = "0041"
LISTING_FILE_STEP = "004A"


def access_list(*named_users):
    """The bytes of a POSIX access list (system.posix_acl_access) that lets
    each of `named_users` read, write and search, beside a 755 mode."""
    undefined = 0xFFFFFFFF
    entries = [(0x01, 7, undefined)]                       # the owner
    entries += [(0x02, 7, uid) for uid in named_users]     # named users
    entries += [(0x04, 5, undefined), (0x10, 7, undefined), (0x20, 5, undefined)]  # group, mask, others
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


class SharedFolder(unittest.TestCase):
    def setUp(self):
        if LAUNCHER:
            self.skipTest("the POSIX program's test")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("a second user needs root and setpriv")
        self.scratch = tempfile.mkdtemp(prefix="quorvalist-shared-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)
        # A copy that any user can run, wherever the build tree lies.
        self.program = self.at("quorvalist")
        shutil.copy(PROGRAM, self.program)
        os.chmod(self.program, 0o755)
        self.mconf, self.lines = board(30)

    def at(self, *names):
        return os.path.join(self.scratch, *names)


    @staticmethod
    def as_user(uid):
        return ("setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--groups=%d" % COMMON, "--")

    def runners(self):
        """(name, the sysop's uid, the command prefix that runs as them)."""
        return (("root", 0, ()), ("an unprivileged sysop", SYSOP, self.as_user(SYSOP)))

    def plant(self, uid, *command):
        subprocess.run([*self.as_user(uid), *command], check=True, timeout=STEP)

    def fresh(self, name, mode, owner, group=None):
        """An empty folder `name` of the scratch folder, with that mode and owner."""
        path = self.at(name)
        shutil.rmtree(path, True)
        os.mkdir(path)
        os.chown(path, owner, owner if group is None else group)
        os.chmod(path, mode)
        return path

    def owned_file(self, path, data, owner, mode=0o600):
        with open(path, "wb") as out:
            out.write(data)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        os.utime(path, ns=(OLD_TIME_NS, OLD_TIME_NS + 10**12))

    def targets(self, sysop):
        """The sysop's files that a link may point to: a secret of theirs
        (a text cut by NUL bytes, which would list as a conference), another
        board's mconf.dat, and their own folder, where nothing may be
        made."""
        self.fresh("private", 0o700, sysop)
        self.owned_file(self.at("private", "secret"), record(b"the sysop's secret", b"key"), sysop)
        self.fresh("board2", 0o755, sysop)
        self.owned_file(self.at("board2", "mconf.dat"), self.mconf, sysop, 0o644)

    def snapshot(self):
        """Every file under the scratch folder, the board's among them, but
        the program and the links: its bytes, its modification and access
        times."""
        seen = {}
        for folder, _, names in os.walk(self.scratch):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path) or path == self.program:
                    continue
                status = os.stat(path)
                # Read without touching the access time that it compares.
                handle = os.open(path, os.O_RDONLY | os.O_NOATIME)
                with os.fdopen(handle, "rb") as f:
                    seen[path] = (f.read(), status.st_mtime_ns, status.st_atime_ns)
        return seen

    def run_program(self, runner, board_folder):
        return subprocess.run([*runner, self.program], cwd=board_folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN)

    def assertRefused(self, result, step, before):
        line = "Permission denied in module QUORVALS at address " + PLACE + step
        self.assertEqual(result.returncode, 70, result.stdout[-300:])
        self.assertRegex(result.stdout.decode("latin-1"), r"\r\n\r\n" + line + r"\r\n$")
        self.assertRegex(result.stderr.decode("latin-1"), r"^quorvalist: " + line + r"\n$")
        after = self.snapshot()
        changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path))
        self.assertEqual(changed, [], "made or changed")

    def assertListed(self, result, listing, lines):
        self.assertEqual(result.returncode, 0, result.stdout[-300:] + result.stderr)
        with open(listing, "rb") as f:
            self.assertEqual(f.read(), lines)

    def shared_folders(self, sysop):
        """(name, a function that makes the board folder) of every kind of
        folder that the other user may write."""
        def common_group():
            return self.fresh("board", 0o2775, sysop, COMMON)

        def open_to_all():
            return self.fresh("board", 0o777, sysop)

        def sticky():
            return self.fresh("board", 0o1777, sysop)

        def the_other_users():
            return self.fresh("board", 0o755, OTHER)

        def with_an_access_list():
            # Root's folder of root's own private group, 775 only through
            # the list's mask: the list lets the other user write.
            folder = self.fresh("board", 0o755, sysop)
            os.setxattr(folder, "system.posix_acl_access", access_list(OTHER))
            return folder

        folders = [("2775 of a common group", common_group), ("0777", open_to_all), ("1777", sticky),
                   ("0755 of the other user's", the_other_users)]
        if sysop == 0 and self.access_lists_work():
            folders.append(("0755 with an access list for the other user", with_an_access_list))
        return folders

    def access_lists_work(self):
        probe = self.fresh("probe", 0o755, 0)
        try:
            os.setxattr(probe, "system.posix_acl_access", access_list(OTHER))
        except OSError:
            return False
        return os.stat(probe).st_mode & 0o777 == 0o775

    def test_a_link_planted_in_a_shared_folder_is_refused_and_its_target_untouched(self):
        secret = self.at("private", "secret")
        nothing = self.at("private", "made")
        # (case, the link's name, its target, the failing step, a file of
        # the sysop's beside it in other letters' case)
        cases = (
            ("conflist.txt a link to the sysop's file", "conflist.txt", secret, LISTING_FILE_STEP, None),
            ("conflist.txt a link to another board's mconf.dat", "conflist.txt", self.at("board2", "mconf.dat"),
             LISTING_FILE_STEP, None),
            ("conflist.txt a link to nothing in the sysop's own folder", "conflist.txt", nothing,
             LISTING_FILE_STEP, None),
            ("CONFLIST.TXT a link", "CONFLIST.TXT", secret, LISTING_FILE_STEP, None),
            ("conflist.txt a link to nothing beside CONFLIST.TXT", "conflist.txt", nothing, LISTING_FILE_STEP,
             "CONFLIST.TXT"),
            ("mconf.dat a link to the sysop's secret", "mconf.dat", secret, CONFERENCE_FILE_STEP, None),
            ("mconf.dat a link to nothing in the sysop's own folder", "mconf.dat", nothing,
             CONFERENCE_FILE_STEP, None),
            ("MCONF.DAT a link", "MCONF.DAT", secret, CONFERENCE_FILE_STEP, None),
            ("MCONF.DAT a link to nothing", "MCONF.DAT", nothing, CONFERENCE_FILE_STEP, None),
        )
        for runner_name, sysop, runner in self.runners():
            for folder_name, make_folder in self.shared_folders(sysop):
                for name, link, target, step, beside in cases:
                    with self.subTest(runner=runner_name, folder=folder_name, case=name):
                        self.targets(sysop)
                        folder = make_folder()
                        if step == LISTING_FILE_STEP:
                            self.owned_file(os.path.join(folder, "mconf.dat"), self.mconf, sysop, 0o644)
                        if beside:
                            self.owned_file(os.path.join(folder, beside), b"yesterday's list\r\n", sysop, 0o644)
                        self.plant(OTHER, "ln", "-s", target, os.path.join(folder, link))
                        before = self.snapshot()
                        entries = sorted(os.listdir(folder))
                        self.assertRefused(self.run_program(runner, folder), step, before)
                        # Nothing made: no list beside a refused board, no file at a link's end.
                        self.assertEqual(sorted(os.listdir(folder)), entries)
                        self.assertFalse(os.path.exists(nothing))

    def test_what_is_no_link_is_listed_in_a_shared_folder_as_ever(self):
        for runner_name, sysop, runner in self.runners():
            for folder_name, make_folder in self.shared_folders(sysop):
                with self.subTest(runner=runner_name, folder=folder_name, case="MCONF.DAT and CONFLIST.TXT"):
                    folder = make_folder()
                    self.owned_file(os.path.join(folder, "MCONF.DAT"), self.mconf, sysop, 0o644)
                    self.owned_file(os.path.join(folder, "CONFLIST.TXT"), b"old\r\n", sysop, 0o644)
                    self.assertListed(self.run_program(runner, folder), os.path.join(folder, "CONFLIST.TXT"),
                                      self.lines)
                    self.assertEqual(sorted(os.listdir(folder)), ["CONFLIST.TXT", "MCONF.DAT"])
                with self.subTest(runner=runner_name, folder=folder_name, case="a conflist.txt of the other's"):
                    folder = make_folder()
                    self.owned_file(os.path.join(folder, "mconf.dat"), self.mconf, sysop, 0o644)
                    self.owned_file(os.path.join(folder, "conflist.txt"), b"old\r\n", OTHER, 0o666)
                    self.assertListed(self.run_program(runner, folder), os.path.join(folder, "conflist.txt"),
                                      self.lines)

    def test_the_sysops_own_links_work_where_only_they_or_root_may_write(self):
        for runner_name, sysop, runner in self.runners():
            if sysop != 0:
                folders = [("0755 of the sysop's", 0o755, sysop), ("root's 0755", 0o755, 0)]
            else:
                folders = [("root's 0755", 0o755, 0)]
                if root_group_is_roots_alone():
                    # Group-writable, but of root's own private group.
                    folders.append(("root's 0775 of root's group", 0o775, 0))
            for folder_name, mode, owner in folders:
                with self.subTest(runner=runner_name, folder=folder_name):
                    self.fresh("lists", 0o755, sysop)
                    self.owned_file(self.at("lists", "board1.txt"), b"the list of last week\r\n", sysop, 0o644)
                    self.fresh("boards", 0o755, sysop)
                    self.owned_file(self.at("boards", "board1.dat"), self.mconf, sysop, 0o644)
                    folder = self.fresh("board", mode, owner)
                    # The folder's owner made the links.
                    for target, name in (("../lists/board1.txt", "conflist.txt"),
                                         ("../boards/board1.dat", "mconf.dat")):
                        os.symlink(target, os.path.join(folder, name))
                        os.lchown(os.path.join(folder, name), owner, owner)
                    self.assertListed(self.run_program(runner, folder), self.at("lists", "board1.txt"), self.lines)
                    with open(self.at("boards", "board1.dat"), "rb") as f:
                        self.assertEqual(f.read(), self.mconf)
                    self.assertEqual(sorted(os.listdir(folder)), ["conflist.txt", "mconf.dat"])
                    self.assertTrue(os.path.islink(os.path.join(folder, "conflist.txt")))


class SharedFolderUnderWine(unittest.TestCase):
    def setUp(self):
        if not LAUNCHER:
            self.skipTest("the Windows program's test, under Wine")
        if os.geteuid() != 0:
            self.skipTest("a folder of another user's needs root")
        self.scratch = tempfile.mkdtemp(prefix="quorvalist-shared-wine-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)
        self.mconf, self.lines = board(30)

    def at(self, *names):
        return os.path.join(self.scratch, *names)

    def prepare(self, mode, owner, linked):
        """The board folder with that mode and owner, its mconf.dat, and
        `linked` (mconf.dat or conflist.txt) a second name of the file
        secret in a folder of root's alone; gives the folder and the bytes
        and times of every file."""
        for name in ("board", "private"):
            shutil.rmtree(self.at(name), True)
            os.mkdir(self.at(name))
        os.chmod(self.at("private"), 0o700)
        secret = self.at("private", "secret")
        with open(secret, "wb") as out:
            out.write(record(b"root's secret", b"key"))
        os.chmod(secret, 0o600)
        os.utime(secret, ns=(OLD_TIME_NS, OLD_TIME_NS + 10**12))
        folder = self.at("board")
        if linked != "mconf.dat":
            with open(os.path.join(folder, "mconf.dat"), "wb") as out:
                out.write(self.mconf)
        os.link(secret, os.path.join(folder, linked))
        os.chown(folder, owner, owner)
        os.chmod(folder, mode)
        return folder

    def snapshot(self):
        """Every file's bytes and modification time. Wine's GetFileType
        itself reads the first bytes of a file opened for reading or
        writing, which moves its access time: that time is not the Windows
        program's to keep there."""
        seen = {}
        for folder, _, names in os.walk(self.scratch):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    seen[path] = (f.read(), os.stat(path).st_mtime_ns)
        return seen

    def run_program(self, folder):
        return subprocess.run([*LAUNCHER, PROGRAM], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_UNDER_WINE)

    def test_a_second_name_of_a_file_in_a_folder_others_may_write_is_refused(self):
        for folder_name, mode, owner in (("0777", 0o777, 0), ("0755 of another user's", 0o755, OTHER)):
            for linked, step in (("conflist.txt", LISTING_FILE_STEP), ("mconf.dat", CONFERENCE_FILE_STEP)):
                with self.subTest(folder=folder_name, linked=linked):
                    folder = self.prepare(mode, owner, linked)
                    before = self.snapshot()
                    result = self.run_program(folder)
                    self.assertEqual(result.returncode, 70, result.stdout[-300:])
                    self.assertRegex(result.stdout.decode("latin-1"), r"\r\n\r\nPermission denied in module "
                                     r"QUORVALS at address " + PLACE + step + r"\r\n$")
                    self.assertEqual(self.snapshot(), before)

    def test_a_second_name_of_a_file_in_the_users_own_folder_is_the_file(self):
        folder = self.prepare(0o755, 0, "conflist.txt")
        result = self.run_program(folder)
        self.assertEqual(result.returncode, 0, result.stdout[-300:])
        with open(self.at("private", "secret"), "rb") as f:
            self.assertEqual(f.read(), self.lines)


def load_tests(loader, tests, pattern):
    """The POSIX program's cases, or under Wine the Windows program's: a run
    holds no case that is not its own, and so skips none."""
    return loader.loadTestsFromTestCase(SharedFolderUnderWine if LAUNCHER else SharedFolder)


def root_group_is_roots_alone():
    """True where group 0 is root's private group: named root, no member,
    no other account's primary group."""
    try:
        group = grp.getgrgid(0)
    except KeyError:
        return False
    return (group.gr_name == "root" and not [m for m in group.gr_mem if m != "root"]
            and all(user.pw_uid == 0 for user in pwd.getpwall() if user.pw_gid == 0))

if __name__ == "__main__":
    if os.geteuid() != 0 or (not LAUNCHER and shutil.which("setpriv") is None):
        skip("another user's folder and links need root" + ("" if LAUNCHER else " and setpriv"))
    quorvalist_test.main()
