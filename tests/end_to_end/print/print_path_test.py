"""`quorvalist /PR` through the shipped interpreter with a PATH that names
the board's folder, on a private CUPS scheduler (private_cups.py): PATH
begins with ".", or with an empty entry, ends with one, or holds a relative
entry ("bin"). Another user has put an lp, lpr, lpstat, lpoptions, iconv,
awk, grep and the rest into the board's folder (a 2775 folder of a group
they share with the sysop) and into its "bin", each of which leaves a marker
when it runs. None runs, and the list is printed by the real tools: byte for
byte on a raw queue, and as the UTF-8 text that a run with a clean PATH
sends on a class that takes the text.

Run by root and by an unprivileged sysop; the other user plants the tools
through setpriv, with numeric ids that need no account."""
import os
import shutil
import subprocess

from quorvalist_test import RUN, STEP, record, skip  # noqa: E402
from private_cups import PROGRAM, fail, run  # noqa: E402

SYSOP = 3990001
OTHER = 3990002
COMMON = 3990003
CLEAN = "/usr/bin:/bin"
PATHS = (".:/usr/bin:/bin", ":/usr/bin:/bin", "/usr/bin:/bin:", "bin:/usr/bin:/bin", "/usr/bin::bin:/bin")
# Every tool the interpreter and the spooler's clients may look for.
TOOLS = ("lp", "lpr", "lpstat", "lpoptions", "iconv", "awk", "grep", "sed", "tr", "mktemp", "cat", "cp", "rm",
         "sh", "env", "printf", "test", "[")


def as_user(uid):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--groups=%d" % COMMON, "--"]


def path_test(scheduler):
    if shutil.which("setpriv") is None:
        skip("the other user's tools are planted through setpriv (util-linux)")
    # A copy of the program and its interpreter that every user may run,
    # in a folder of root's alone, so that the program trusts its interpreter.
    programs = scheduler.path("programs")
    os.mkdir(programs)
    os.chmod(programs, 0o755)
    for name, source in (("quorvalist", PROGRAM),
                         ("quorvalist-command", os.path.join(os.path.dirname(PROGRAM), "quorvalist-command"))):
        shutil.copy(source, os.path.join(programs, name))
        os.chmod(os.path.join(programs, name), 0o755)
    program = os.path.join(programs, "quorvalist")

    board = scheduler.path("board")
    os.chown(board, 0, COMMON)
    os.chmod(board, 0o2775)
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        out.write(record(b"\x10 Files \x11", b"\xc4\xc4 Net \xc4\xc4"))
        for k in range(2, 21):
            out.write(record(b"Conference %d" % k, b"PrintNet"))
    os.chmod(os.path.join(board, "mconf.dat"), 0o644)
    markers = scheduler.path("markers")
    os.mkdir(markers)
    os.chmod(markers, 0o777)
    # The other user's tools, in the board's folder and in its bin.
    subprocess.run([*as_user(OTHER), "mkdir", os.path.join(board, "bin")], check=True, timeout=STEP)
    for folder in (board, os.path.join(board, "bin")):
        for tool in TOOLS:
            script = "#!/bin/sh\necho \"$0 $*\" > %s/'%s'\n" % (markers, tool.replace("[", "bracket"))
            subprocess.run([*as_user(OTHER), "sh", "-c", 'printf "%s" "$1" > "$2" && chmod 755 "$2"',
                            "sh", script, os.path.join(folder, tool)], check=True, timeout=STEP)

    # A raw queue, and a class that takes the UTF-8 text: a raw member and
    # one with a driver, stopped, so that the job reaches the raw one.
    scheduler.file_queue("raw")
    scheduler.file_queue("mixed-raw")
    scheduler.file_queue("mixed-driver", "-m", "drv:///sample.drv/generic.ppd")
    scheduler.command("cupsdisable", "mixed-driver")
    scheduler.admin("-p", "mixed-driver", "-c", "mixed")
    scheduler.admin("-p", "mixed-raw", "-c", "mixed")
    for command in ("cupsenable", "cupsaccept"):
        scheduler.command(command, "mixed")

    def printed(runner, path, destination, queue):
        environment = dict(scheduler.environment, PATH=path, LPDEST=destination)
        result = subprocess.run([*runner, program, "/PR"], cwd=board, env=environment,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
        what = "PATH=%s to %s" % (path, destination)
        ran = sorted(os.listdir(markers))
        if ran:
            fail("%s: the board's tools ran: %s" % (what, ", ".join(
                open(os.path.join(markers, name)).read().strip() for name in ran)))
        if result.returncode != 0 or b"1 file(s) copied." not in result.stdout or result.stderr:
            fail("%s: the run ended with %d, said %r, %r" % (what, result.returncode, result.stdout[-300:],
                                                             result.stderr))
        job = scheduler.file_job(queue)
        if job is None:
            fail("%s: no job reached %s: %s" % (what, queue, scheduler.log()))
        return job

    for runner_name, runner in (("root", []), ("an unprivileged sysop", as_user(SYSOP))):
        # Made anew by each sysop, whose own file it then is.
        if os.path.exists(os.path.join(board, "conflist.txt")):
            os.remove(os.path.join(board, "conflist.txt"))
        text = printed(runner, CLEAN, "mixed", "mixed-raw")
        with open(os.path.join(board, "conflist.txt"), "rb") as listing:
            expected = listing.read()
        if b"\xe2\x96\xba Files \xe2\x97\x84" not in text or text == expected:
            fail("%s: the class did not get the UTF-8 text: %r" % (runner_name, text[:120]))
        for path in PATHS:
            if printed(runner, path, "raw", "raw") != expected:
                fail("%s, PATH=%s: the raw queue did not get conflist.txt byte for byte" % (runner_name, path))
            if printed(runner, path, "mixed", "mixed-raw") != text:
                fail("%s, PATH=%s: the class did not get the real tools' UTF-8 text" % (runner_name, path))
            print("%s, PATH=%s: no tool of the board's ran; both queues got what the real tools make"
                  % (runner_name, path))
    return 0


if __name__ == "__main__":
    run(path_test)
