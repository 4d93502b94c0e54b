"""`quorvalist /PR` in a board folder that another user may write (2775, of a
group they share with the sysop), on a private CUPS scheduler
(private_cups.py), while that user swaps "conflist.txt" after the run has
closed it. Hooks of the test's hold the print command at a chosen point
until the other user, through setpriv with numeric ids, has made the swap:

- before the interpreter opens the list: the interpreter beside the program
  is a wrapper that waits, then runs the shipped one;
- between its open and its check of what it opened: a `stat` first on the
  PATH;
- once it has checked it: a `mktemp` first on the PATH (on a class that
  takes the UTF-8 text, before the glyph step reads the list) or an `lp`
  (on a raw queue, as the spooler reads it).

A link to a secret of the sysop's (or root's) planted before the open, or
one put back as a file of the other user's before the check, is refused in
one line, the program tells the cause on the standard error, the run ends
with 0, and nothing is spooled; whatever is swapped in after the check is
never read: the queue gets the list the run wrote, byte for byte, and never
a byte of the secret. A file of the other user's in the list's place before
the open is no link, and is printed as it is, as the program lists it. A
file of theirs that the run wrote the list into, emptied by them once
checked, is answered as an empty list. The sysop's own link in a folder
that only they (or root) may write is printed through.

The interpreter tells a folder that others may write by the program's own
rule: given `copy conflist.txt prn` in each kind of folder, with
conflist.txt a link, it refuses the link in every folder that
shared_folder_test.py counts as shared and prints through it in the others;
and where it cannot tell the file it opened from the name (no working
`stat`), a shared folder prints nothing.

Run by root and by an unprivileged sysop. Each hook tells the test through
one FIFO and waits for its answer on another: no sleep, no race."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from quorvalist_test import RUN, STEP, record, skip, waited  # noqa: E402
from private_cups import PROGRAM, fail, run  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from shared_folder_test import access_list, root_group_is_roots_alone  # noqa: E402

SYSOP = 3990011
OTHER = 3990012
COMMON = 3990013
CLEAN = "/usr/bin:/bin"
SECRET = b"the sysop's secret: 4711\r\n"
THEIRS = b"a list of the other user\r\n"

LINK = b"Unable to print: conflist.txt is a link in a shared folder; print from your own"
REPLACED = b"Unable to print: conflist.txt was replaced as it was opened; print from your own"
EMPTY = b"conflist.txt is empty: nothing was printed"
NOTE = b"quorvalist: the list was replaced in a shared folder: print from one of your own\n"
COPIED = b"        1 file(s) copied."

HOOK = """#!/bin/sh
# The test's hook: its first call in a run tells the test and waits until
# the test has done what it does at this point; then the real %(tool)s runs.
if mkdir %(state)s/fired-%(tool)s 2>/dev/null; then
  echo %(tool)s > %(state)s/ready
  read answer < %(state)s/go
fi
exec %(real)s "$@"
"""


def as_user(uid):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--groups=%d" % COMMON, "--"]


class Swaps:
    def __init__(self, scheduler):
        self.scheduler = scheduler
        self.state = scheduler.path("hook-state")
        os.mkdir(self.state)
        os.chmod(self.state, 0o777)
        # The program, with the shipped interpreter beside it; and the
        # program with the wrapper in the interpreter's place, which the
        # program takes for its own (so it tells the interpreter's statuses).
        interpreter = os.path.join(os.path.dirname(PROGRAM), "quorvalist-command")
        self.programs = {}
        for kind in ("shipped", "wrapped"):
            folder = scheduler.path("programs-" + kind)
            os.mkdir(folder)
            os.chmod(folder, 0o755)
            self.install(PROGRAM, os.path.join(folder, "quorvalist"))
            self.programs[kind] = os.path.join(folder, "quorvalist")
        self.install(interpreter, scheduler.path("programs-shipped", "quorvalist-command"))
        self.install(interpreter, scheduler.path("programs-wrapped", "shipped-command"))
        self.hook("interpreter", scheduler.path("programs-wrapped", "quorvalist-command"),
                  scheduler.path("programs-wrapped", "shipped-command"))
        # A folder of root's for each tool's hook, first on the PATH.
        self.paths = {None: CLEAN}
        for tool in ("stat", "mktemp", "lp"):
            folder = scheduler.path("hooks-" + tool)
            os.mkdir(folder)
            os.chmod(folder, 0o755)
            self.hook(tool, os.path.join(folder, tool), shutil.which(tool, path=CLEAN))
            self.paths[tool] = folder + ":" + CLEAN

        # The sysop's secret, in a folder of theirs alone.
        self.private = scheduler.path("private")
        self.board = scheduler.path("shared-board")
        self.own = scheduler.path("own")
        self.lists = scheduler.path("lists")
        os.mkdir(self.board)
        os.chown(self.board, 0, COMMON)
        os.chmod(self.board, 0o2775)
        with open(os.path.join(self.board, "mconf.dat"), "wb") as out:
            out.write(record(b"\x10 Files \x11", b"\xc4\xc4 Net \xc4\xc4"))
            for k in range(2, 21):
                out.write(record(b"Conference %d" % k, b"PrintNet"))
        os.chmod(os.path.join(self.board, "mconf.dat"), 0o644)

        # A raw queue, and a class that takes the UTF-8 text: a raw member
        # and one with a driver, stopped, so that the job reaches the raw one.
        scheduler.file_queue("raw")
        scheduler.file_queue("mixed-raw")
        scheduler.file_queue("mixed-driver", "-m", "drv:///sample.drv/generic.ppd")
        scheduler.command("cupsdisable", "mixed-driver")
        scheduler.admin("-p", "mixed-driver", "-c", "mixed")
        scheduler.admin("-p", "mixed-raw", "-c", "mixed")
        for command in ("cupsenable", "cupsaccept"):
            scheduler.command(command, "mixed")

    @staticmethod
    def install(source, target):
        shutil.copy(source, target)
        os.chmod(target, 0o755)

    def hook(self, tool, path, real):
        with open(path, "w") as out:
            out.write(HOOK % {"tool": tool, "state": self.state, "real": real})
        os.chmod(path, 0o755)

    def secret(self, sysop):
        """A secret of the sysop's, mode 0600 in a folder of theirs alone."""
        shutil.rmtree(self.private, True)
        os.mkdir(self.private)
        os.chown(self.private, sysop, sysop)
        os.chmod(self.private, 0o700)
        path = os.path.join(self.private, "secret")
        with open(path, "wb") as out:
            out.write(SECRET)
        os.chown(path, sysop, sysop)
        os.chmod(path, 0o600)
        return path

    def jobs(self):
        """Every job the scheduler holds or held, completed and cancelled too."""
        return self.scheduler.command("lpstat", "-W", "all", "-o").stdout.split("\n")

    def swap_in(self, make, argument):
        """The other user puts what the shell command `make` makes as
        conflist.new, given `argument` as $1, in conflist.txt's place, in
        one rename."""
        subprocess.run([*as_user(OTHER), "sh", "-c", make + " && mv -f -T conflist.new conflist.txt", "sh",
                        argument], cwd=self.board, check=True, timeout=STEP)

    def run_held(self, runner, program, path, queue, steps):
        """Runs /PR in the shared board, and at each hook's call in turn
        does what `steps` gives for it (a list of (hook, action)), reading
        the list the run wrote at the first; gives the completed process
        and that list."""
        shutil.rmtree(self.state)
        os.mkdir(self.state)
        os.chmod(self.state, 0o777)
        for name in ("ready", "go"):
            os.mkfifo(os.path.join(self.state, name), 0o666)
            os.chmod(os.path.join(self.state, name), 0o666)
        # Opened for reading and writing, neither end ever waits for the
        # other to open.
        ready = os.open(os.path.join(self.state, "ready"), os.O_RDWR | os.O_NONBLOCK)
        go = os.open(os.path.join(self.state, "go"), os.O_RDWR | os.O_NONBLOCK)
        environment = dict(self.scheduler.environment, PATH=path, LPDEST=queue)
        written = None
        with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
            process = subprocess.Popen([*runner, program, "/PR"], cwd=self.board, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=output, stderr=errors)
            try:
                start = time.monotonic()
                for hook, action in steps:
                    while not select.select([ready], [], [], 0.05)[0]:
                        if process.poll() is not None or time.monotonic() - start > RUN:
                            output.seek(0)
                            fail("the print command never reached the %s hook; the run said %r"
                                 % (hook, output.read()[-400:]))
                    called = os.read(ready, 100).decode().strip()
                    if called != hook:
                        fail("the %s hook was called where the %s hook was expected" % (called, hook))
                    if written is None:
                        with open(os.path.join(self.board, "conflist.txt"), "rb") as listing:
                            written = listing.read()
                    action()
                    os.write(go, b"go\n")
                process.wait(timeout=RUN)
                waited(RUN, time.monotonic() - start, "a run held at its hooks")
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
                os.close(ready)
                os.close(go)
            output.seek(0)
            errors.seek(0)
            return subprocess.CompletedProcess(process.args, process.returncode, output.read(),
                                               errors.read()), written


def swap_test(scheduler):
    if shutil.which("setpriv") is None:
        skip("the other user's swaps are made through setpriv (util-linux)")
    swaps = Swaps(scheduler)
    board = swaps.board

    def link(target):
        return lambda: swaps.swap_in('ln -s "$1" conflist.new', target)

    def theirs():
        swaps.swap_in('printf %s "$1" > conflist.new', THEIRS.decode())

    for runner_name, sysop, runner in (("root", 0, []), ("an unprivileged sysop", SYSOP, as_user(SYSOP))):
        secret = swaps.secret(sysop)
        # The UTF-8 text that the class gets of this list, from a run that
        # nothing holds.
        if os.path.exists(os.path.join(board, "conflist.txt")):
            os.remove(os.path.join(board, "conflist.txt"))
        result, _ = swaps.run_held(runner, swaps.programs["shipped"], CLEAN, "mixed", [])
        text = scheduler.file_job("mixed-raw")
        if result.returncode != 0 or COPIED not in result.stdout or text is None:
            fail("%s: the run that nothing holds did not print: %r" % (runner_name, result.stdout[-300:]))

        # (what happens, the hooks and what the other user does at each, the
        # queue, what is printed: "list" the list the run wrote, "theirs"
        # the other user's file, None nothing, with that answer)
        cases = (
            ("a link to the sysop's secret put in the list's place before the open",
             [("interpreter", link(secret))], "raw", None, LINK),
            ("a link to the secret before the open, put back as a file of the other's before the check",
             [("interpreter", link(secret)), ("stat", theirs)], "raw", None, REPLACED),
            ("a file of the other's put in the list's place before the open",
             [("interpreter", theirs)], "raw", "theirs", COPIED),
            ("a link to the secret put in the list's place once checked, before the glyph step",
             [("mktemp", link(secret))], "mixed", "list", COPIED),
            ("a link to the secret put in the list's place once checked, as the spooler reads it",
             [("lp", link(secret))], "raw", "list", COPIED),
            ("a file of the other's put in the list's place once checked, as the spooler reads it",
             [("lp", theirs)], "raw", "list", COPIED),
        )
        for what, steps, queue, printed, answer in cases:
            what = "%s: %s" % (runner_name, what)
            hooks = [hook for hook, _ in steps]
            program = swaps.programs["wrapped" if "interpreter" in hooks else "shipped"]
            tool = ([hook for hook in hooks if hook != "interpreter"] or [None])[0]
            # Made anew by each run, the sysop's own file.
            if os.path.exists(os.path.join(board, "conflist.txt")):
                os.remove(os.path.join(board, "conflist.txt"))
            before = swaps.jobs()
            result, written = swaps.run_held(runner, program, swaps.paths[tool], queue, steps)
            if result.returncode != 0 or b"\r\n" + answer + b"\r\n" not in result.stdout:
                fail("%s: the run ended with %d and said %r, not %r" % (what, result.returncode,
                                                                       result.stdout[-400:], answer))
            if result.stderr != (NOTE if printed is None else b""):
                fail("%s: the standard error said %r" % (what, result.stderr))
            if printed is None:
                if swaps.jobs() != before:
                    fail("%s: a job was spooled: %r" % (what, swaps.jobs()))
                print("%s: refused, %r; nothing spooled" % (what, answer.decode()))
                continue
            job = scheduler.file_job("mixed-raw" if queue == "mixed" else queue)
            if job is None:
                fail("%s: no job reached %s: %s" % (what, queue, scheduler.log()))
            if SECRET.strip() in job:
                fail("%s: the secret was printed: %r" % (what, job[:200]))
            expected = {"theirs": THEIRS, "list": text if queue == "mixed" else written}[printed]
            if job != expected:
                fail("%s: %s got %r, not %s" % (what, queue, job[:200], "the list" if printed == "list"
                                                 else "the other user's file"))
            print("%s: %s got %s byte for byte, nothing of the secret"
                  % (what, queue, "the list the run wrote" if printed == "list" else "their file"))

        # A file of the other's that the run wrote the list into, emptied by
        # them once checked: nothing is printed, as of an empty list.
        what = "%s: the other's own conflist.txt emptied once checked" % runner_name
        os.remove(os.path.join(board, "conflist.txt"))
        subprocess.run([*as_user(OTHER), "sh", "-c", "printf old > conflist.txt && chmod 666 conflist.txt"],
                       cwd=board, check=True, timeout=STEP)

        def empty():
            subprocess.run([*as_user(OTHER), "truncate", "-s", "0", "conflist.txt"], cwd=board, check=True,
                           timeout=STEP)
        result, _ = swaps.run_held(runner, swaps.programs["shipped"], swaps.paths["lp"], "raw", [("lp", empty)])
        if result.returncode != 0 or b"\r\n" + EMPTY + b"\r\n" not in result.stdout or result.stderr:
            fail("%s: the run ended with %d and said %r and %r" % (what, result.returncode, result.stdout[-400:],
                                                                  result.stderr))
        print("%s: %r" % (what, EMPTY.decode()))

        # The sysop's own link, in a folder that only they (or root) may write.
        what = "%s: conflist.txt a link of the sysop's to ../lists/board1.txt in their own folder" % runner_name
        for folder in (swaps.own, swaps.lists):
            shutil.rmtree(folder, True)
            os.mkdir(folder)
            os.chown(folder, sysop, sysop)
            os.chmod(folder, 0o755)
        shutil.copy(os.path.join(board, "mconf.dat"), os.path.join(swaps.own, "mconf.dat"))
        with open(os.path.join(swaps.lists, "board1.txt"), "wb") as out:
            out.write(b"the list of last week\r\n")
        os.chown(os.path.join(swaps.lists, "board1.txt"), sysop, sysop)
        os.symlink("../lists/board1.txt", os.path.join(swaps.own, "conflist.txt"))
        os.lchown(os.path.join(swaps.own, "conflist.txt"), sysop, sysop)
        for queue in ("raw", "mixed"):
            environment = dict(scheduler.environment, PATH=CLEAN, LPDEST=queue)
            result = subprocess.run([*runner, swaps.programs["shipped"], "/PR"], cwd=swaps.own, env=environment,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
            with open(os.path.join(swaps.lists, "board1.txt"), "rb") as listing:
                written = listing.read()
            job = scheduler.file_job("mixed-raw" if queue == "mixed" else queue)
            expected = text if queue == "mixed" else written
            if result.returncode != 0 or COPIED not in result.stdout or result.stderr or job != expected:
                fail("%s, on %s: the run ended with %d, said %r and %r; the queue got %r"
                     % (what, queue, result.returncode, result.stdout[-300:], result.stderr,
                        None if job is None else job[:200]))
        print("%s: printed through, on both queues" % what)
        folder_rule(swaps, runner_name, sysop, runner)
    return 0


def folder_rule(swaps, runner_name, sysop, runner):
    """The shipped interpreter given `copy conflist.txt prn`, with
    conflist.txt a link to a file of the sysop's, in every kind of folder:
    refused where others may write, printed through elsewhere."""
    scheduler = swaps.scheduler
    folder = scheduler.path("rule")
    target = os.path.join(swaps.lists, "board1.txt")
    with open(target, "wb") as out:
        out.write(b"the list of last week\r\n")
    os.chown(target, sysop, sysop)
    # (kind, mode, owner, group, an access list for the other user, shared)
    kinds = [("2775 of a common group", 0o2775, sysop, COMMON, False, True),
             ("0777", 0o777, sysop, sysop, False, True),
             ("1777", 0o1777, sysop, sysop, False, True),
             ("0755 of the other user's", 0o755, OTHER, OTHER, False, True),
             ("root's 0755", 0o755, 0, 0, False, False)]
    if sysop != 0:
        kinds.append(("0755 of the sysop's", 0o755, sysop, sysop, False, False))
    else:
        kinds.append(("0755 with an access list for the other user", 0o755, 0, 0, True, True))
        if root_group_is_roots_alone():
            # Group-writable, but of root's own private group.
            kinds.append(("root's 0775 of root's group", 0o775, 0, 0, False, False))
    interpreter = os.path.join(os.path.dirname(swaps.programs["shipped"]), "quorvalist-command")
    for kind, mode, owner, group, listed, shared in kinds:
        what = "%s: conflist.txt a link in a folder %s" % (runner_name, kind)
        shutil.rmtree(folder, True)
        os.mkdir(folder)
        os.chown(folder, owner, group)
        os.chmod(folder, mode)
        if listed:
            try:
                os.setxattr(folder, "system.posix_acl_access", access_list(OTHER))
            except OSError:
                print("%s: skipped, this file system keeps no access list" % what)
                continue
        os.symlink("../lists/board1.txt", os.path.join(folder, "conflist.txt"))
        os.lchown(os.path.join(folder, "conflist.txt"), owner, owner)
        before = swaps.jobs()
        environment = dict(scheduler.environment, PATH=CLEAN, LPDEST="raw")
        result = subprocess.run([*runner, interpreter, "/C", "copy conflist.txt prn"], cwd=folder,
                                env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
        answer, status = (LINK, 11) if shared else (COPIED, 0)
        if (result.returncode, result.stdout, result.stderr) != (status, answer + b"\r\n", b""):
            fail("%s: the interpreter ended with %d, said %r and %r" % (what, result.returncode, result.stdout,
                                                                      result.stderr))
        if shared:
            if swaps.jobs() != before:
                fail("%s: a job was spooled: %r" % (what, swaps.jobs()))
        elif scheduler.file_job("raw") != b"the list of last week\r\n":
            fail("%s: the raw queue did not get the link's file" % what)
        print("%s: %s" % (what, "refused" if shared else "printed through"))

    # Where the file opened cannot be told from the name, as without a
    # working stat, a shared folder prints nothing, link or not.
    what = "%s: a file, not a link, in a shared folder with no working stat" % runner_name
    broken = scheduler.path("broken-stat")
    if not os.path.isdir(broken):
        os.mkdir(broken)
        os.chmod(broken, 0o755)
        with open(os.path.join(broken, "stat"), "w") as out:
            out.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(broken, "stat"), 0o755)
    shutil.rmtree(folder, True)
    os.mkdir(folder)
    os.chown(folder, sysop, COMMON)
    os.chmod(folder, 0o2775)
    shutil.copy(target, os.path.join(folder, "conflist.txt"))
    before = swaps.jobs()
    environment = dict(scheduler.environment, PATH=broken + ":" + CLEAN, LPDEST="raw")
    result = subprocess.run([*runner, interpreter, "/C", "copy conflist.txt prn"], cwd=folder,
                            env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
    unchecked = b"Unable to print: conflist.txt cannot be checked without stat and /dev/fd\r\n"
    if (result.returncode, result.stdout, result.stderr) != (11, unchecked, b"") or swaps.jobs() != before:
        fail("%s: the interpreter ended with %d, said %r and %r" % (what, result.returncode, result.stdout,
                                                                  result.stderr))
    print("%s: refused" % what)


if __name__ == "__main__":
    run(swap_test)
