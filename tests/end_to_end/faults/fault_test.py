"""Real host faults, end to end: for each, the report, the exit status, what
"conflist.txt" holds afterwards and "mconf.dat" unchanged.

fault_test.py GROUP, where GROUP is disk-full, read-only, unprivileged,
io-error or short-reads. A group that cannot set up its fault here (not root, no mount, no
FUSE) says why and exits with 77, which CTest shows as skipped.
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from quorvalist_test import RUN, RUN_UNDER_WINE, STEP, board, waited  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

PROGRAM = os.path.abspath(os.environ["QUORVALIST_PROGRAM"])
# What starts the program: nothing, or Wine for the Windows program. Wine
# turns some Unix errors into other Win32 ones than Windows would give for
# the same fault; those cases expect what Wine answers.
LAUNCHER = os.environ.get("QUORVALIST_LAUNCHER", "").split()
WINE = bool(LAUNCHER)
# How long a run of the program may take: under Wine, Wine's start with it.
RUN_BOUND = RUN_UNDER_WINE if WINE else RUN
OLD = b"old listing that must go or stay\r\n" * 3


def skip(reason):
    """This group's fault cannot be set up here."""
    raise unittest.SkipTest(reason)


def check(results, name, directory, mconf, status, message, step, listing, runner=LAUNCHER,
          program=PROGRAM):
    """Runs the program in `directory` and compares; appends a failure text."""
    result = subprocess.run([*runner, program], cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_BOUND)
    problems = []
    if result.returncode != status:
        problems.append("exit status %d, expected %d" % (result.returncode, status))
    pattern = (r"\r\n\r\n" + re.escape(message) +
               r" in module QUORVALS at address [0-9A-F]{4}:" + step + r"\r\n$")
    if not re.search(pattern.encode(), result.stdout):
        problems.append("report %r, expected %s at %s" % (result.stdout[-90:], message, step))
    with open(os.path.join(directory, "conflist.txt"), "rb") as f:
        got = f.read()
    if got != listing:
        problems.append("conflist.txt holds %d bytes %r..., expected %d bytes"
                        % (len(got), got[:40], len(listing)))
    if mconf is not None:
        with open(os.path.join(directory, "mconf.dat"), "rb") as f:
            if f.read() != mconf:
                problems.append("mconf.dat changed")
    print("%-55s %s" % (name, "ok" if not problems else "FAILED"))
    for problem in problems:
        results.append("%s: %s" % (name, problem))


def write(directory, name, data, mode=None):
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def mount(arguments, target):
    return subprocess.run(["mount", *arguments, target], capture_output=True).returncode == 0


def need_root():
    if os.geteuid() != 0:
        skip("this fault needs root to mount a file system")


def disk_full(results, scratch):
    need_root()
    # A full disk: the listing takes what is left of a small tmpfs.
    target = os.path.join(scratch, "small")
    os.mkdir(target)
    if not mount(["-t", "tmpfs", "-o", "size=256k", "tmpfs"], target):
        skip("cannot mount a tmpfs here")
    try:
        mconf, lines = board(400)
        write(target, "mconf.dat", mconf)
        write(target, "conflist.txt", OLD)
        # Fill the disk, then leave exactly 3 blocks of 4096 bytes free.
        filler = os.open(os.path.join(target, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(filler, b"\0" * 4096) == 4096:
                pass
        except OSError:
            pass
        os.close(filler)
        os.truncate(os.path.join(target, "filler"), os.stat(os.path.join(target, "filler")).st_size - 3 * 4096)
        # Cutting the old listing gives its blocks back too.
        room = 3 * 4096 + os.stat(os.path.join(target, "conflist.txt")).st_blocks * 512
        check(results, "disk full while writing conflist.txt", target, mconf, 61, "Disk full", "00B6",
              lines[:room])
    finally:
        subprocess.run(["umount", target])

    # No free directory entry: a tmpfs with an inode for mconf.dat only, and
    # one without a free inode at all. Wine answers with a full disk, which
    # the Windows program tells as the same 67.
    cases = [("no directory entry for conflist.txt", 2, "004A"),
             ("no directory entry for mconf.dat", 1, "0041")]
    for number, (name, inodes, step) in enumerate(cases, 2):
        directory = "%s%d" % (target, number)
        os.mkdir(directory)
        if not mount(["-t", "tmpfs", "-o", "size=1m,nr_inodes=%d" % inodes, "tmpfs"], directory):
            skip("cannot mount a tmpfs with few inodes here")
        try:
            mconf, _ = board(2)
            if inodes > 1:
                write(directory, "mconf.dat", mconf)
            result = subprocess.run([*LAUNCHER, PROGRAM], cwd=directory, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, timeout=RUN_BOUND)
            ok = result.returncode == 67 and re.search(
                rb"\r\n\r\nToo many files in module QUORVALS at address [0-9A-F]{4}:" + step.encode() + rb"\r\n$",
                result.stdout)
            ok = ok and sorted(os.listdir(directory)) == (["mconf.dat"] if inodes > 1 else [])
            print("%-55s %s" % (name, "ok" if ok else "FAILED"))
            if not ok:
                results.append("%s: status %d, %r, the folder holds %r"
                               % (name, result.returncode, result.stdout[-80:], os.listdir(directory)))
        finally:
            subprocess.run(["umount", directory])


def read_only(results, scratch):
    need_root()
    source = os.path.join(scratch, "source")
    target = os.path.join(scratch, "readonly")
    os.mkdir(source)
    os.mkdir(target)
    mconf, _ = board(3)
    write(source, "mconf.dat", mconf)
    write(source, "conflist.txt", OLD)
    if not (mount(["--bind", source], target) and mount(["-o", "remount,bind,ro"], target)):
        skip("cannot make a read-only bind mount here")
    try:
        # Wine answers EROFS with access denied, not with a write-protected
        # disk. mconf.dat is read there; conflist.txt cannot be written.
        status, message = (75, "Path/File access error") if WINE else (70, "Permission denied")
        check(results, "read-only file system", target, mconf, status, message, "004A", OLD)
    finally:
        subprocess.run(["umount", target])


def unprivileged(results, scratch):
    if os.geteuid() != 0:
        skip("running as another user needs root")
    runner = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
    os.chmod(scratch, 0o755)
    # A copy the user can reach, wherever the build tree lies.
    program = os.path.join(scratch, "quorvalist")
    shutil.copy(PROGRAM, program)
    os.chmod(program, 0o755)
    if subprocess.run([*runner, "test", "-x", program]).returncode != 0:
        skip("the user nobody cannot run %s" % program)
    mconf, lines = board(3)
    cases = [
        # name, mconf mode (None: absent), conflist mode (None: absent), dir mode, status, message, step, listing
        # A read-only mconf.dat is read (read_only_board_test.py); one that
        # cannot be read at all is refused.
        ("unreadable mconf.dat", 0o000, 0o666, 0o777, 75, "Path/File access error", "0041", OLD),
        ("read-only conflist.txt", 0o666, 0o444, 0o777, 75, "Path/File access error", "004A", OLD),
        ("conflist.txt absent in a read-only directory", 0o666, None, 0o555, 75,
         "Path/File access error", "004A", None),
        ("mconf.dat absent in a read-only directory", None, 0o666, 0o555, 75,
         "Path/File access error", "0041", OLD),
    ]
    for name, mconf_mode, list_mode, dir_mode, status, message, step, listing in cases:
        directory = tempfile.mkdtemp(dir=scratch)
        if mconf_mode is not None:
            write(directory, "mconf.dat", mconf, mconf_mode)
        if list_mode is not None:
            write(directory, "conflist.txt", OLD, list_mode)
        os.chmod(directory, dir_mode)
        if listing is None:
            result = subprocess.run([*runner, program], cwd=directory, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, timeout=RUN_BOUND)
            ok = result.returncode == status and message.encode() in result.stdout
            ok = ok and not os.path.exists(os.path.join(directory, "conflist.txt"))
            print("%-55s %s" % (name, "ok" if ok else "FAILED"))
            if not ok:
                results.append("%s: status %d, %r" % (name, result.returncode, result.stdout[-80:]))
        else:
            check(results, name, directory, mconf if mconf_mode is not None else None, status,
                  message, step, listing, runner, program)
        os.chmod(directory, 0o755)


def need_fuse():
    need_root()
    try:
        import fusepy  # noqa: F401  (Debian names the module fusepy)
    except (ImportError, OSError) as missing:
        skip("the faulty file system needs Debian's python3-fusepy (%s)" % missing)
    if not os.path.exists("/dev/fuse"):
        skip("this machine has no /dev/fuse")


@contextlib.contextmanager
def faulty_mount(scratch, files, fault):
    """A FUSE file system holding `files` (name: bytes) that answers as
    `fault` tells faulty_fs.py; yields where it is mounted."""
    seed = tempfile.mkdtemp(dir=scratch)
    target = tempfile.mkdtemp(dir=scratch)
    for name, data in files.items():
        write(seed, name, data)
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "faulty_fs.py"), target, seed, fault],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        start = time.monotonic()
        while not os.path.ismount(target) and server.poll() is None and time.monotonic() - start < STEP:
            time.sleep(0.05)
        waited(STEP, time.monotonic() - start, "the FUSE mount")
        if not os.path.ismount(target):
            output = server.communicate(timeout=STEP)[0] if server.poll() is not None else b""
            skip("cannot mount the FUSE file system here: %r" % output[-200:])
        yield target
    finally:
        subprocess.run(["umount", target], capture_output=True)
        server.wait(timeout=STEP)


def io_error(results, scratch):
    need_fuse()
    mconf, lines = board(3)
    cases = [
        ("I/O error reading the third description", "read:mconf.dat:512", 57, "Device I/O error",
         "0063", lines[:2 * 76]),
        ("I/O error writing conflist.txt", "write:conflist.txt", 25, "Device fault", "0102", b""),
        ("I/O error closing conflist.txt", "flush:conflist.txt", 57, "Device I/O error", "0102",
         lines),
    ]
    if WINE:
        # Wine answers EIO with a drive that is not ready, and its CloseHandle
        # does not pass on what close() answered.
        cases = [(name, fault, 71, "Disk not ready", step, listing)
                 for name, fault, _, _, step, listing in cases if not fault.startswith("flush")]
        print("%-55s %s" % ("I/O error closing conflist.txt", "not told by Wine: not run"))
    for name, fault, status, message, step, listing in cases:
        with faulty_mount(scratch, {"mconf.dat": mconf, "conflist.txt": OLD}, fault) as target:
            # Reading mconf.dat back through the faulty mount would fail; the seed is compared instead.
            check(results, name, target, None, status, message, step, listing)


def short_reads(results, scratch):
    need_fuse()
    # Every read of mconf.dat delivers 7 bytes at most: each field takes six
    # reads, and the listing must be the same byte for byte.
    mconf, lines = board(300)
    with faulty_mount(scratch, {"mconf.dat": mconf}, "short:mconf.dat:7") as target:
        result = subprocess.run([*LAUNCHER, PROGRAM], cwd=target, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, timeout=RUN_BOUND)
        with open(os.path.join(target, "conflist.txt"), "rb") as f:
            got = f.read()
    ok = result.returncode == 0 and got == lines and b"QUORVALS" not in result.stdout
    print("%-55s %s" % ("reads of mconf.dat that deliver 7 bytes each", "ok" if ok else "FAILED"))
    if not ok:
        results.append("short reads: status %d, the listing (%d bytes) %s, %r"
                       % (result.returncode, len(got), "differs" if got != lines else "is right",
                          result.stdout[-80:]))


GROUPS = {"disk-full": disk_full, "read-only": read_only, "unprivileged": unprivileged,
          "io-error": io_error, "short-reads": short_reads}


class FaultTest(unittest.TestCase):
    """One group of faults; each case prints a line, and every problem
    found is part of the failure."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quorvalist-fault-")

    def tearDown(self):
        subprocess.run(["chmod", "-R", "u+w", self.scratch])
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_group(self, group):
        results = []
        GROUPS[group](results, self.scratch)
        self.assertEqual(results, [], "\n".join(results))


for _group in GROUPS:
    setattr(FaultTest, "test_" + _group.replace("-", "_"),
            lambda self, group=_group: self.run_group(group))


def main():
    group = sys.argv[1]
    test = FaultTest("test_" + group.replace("-", "_"))
    result = unittest.TextTestRunner(verbosity=2).run(test)
    if result.skipped and result.wasSuccessful():
        # CTest shows status 77 as skipped.
        print("SKIPPED: " + result.skipped[0][1])
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
