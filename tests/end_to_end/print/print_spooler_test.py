"""`quorvalist /PR` on a real print queue: a private CUPS scheduler of the
test's own, whose queue's backend writes each job to a file, must receive
"conflist.txt" byte for byte through the shipped interpreter and `lp`, and
through CUPS's `lpr` where it is the only spooler on the PATH.

Skipped, visibly, when CUPS is not installed or the scheduler cannot start.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from quorvalist_test import record, skip  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

PROGRAM = os.path.abspath(os.environ["QUORVALIST_PROGRAM"])

BACKEND = """#!/bin/sh
# testfile backend: without arguments it names itself; with a job it writes
# the job's bytes to the path of its device URI, suffixed with the job id.
if [ "$#" -eq 0 ]; then
  echo 'direct testfile "Unknown" "Test file backend"'
  exit 0
fi
out=${DEVICE_URI#testfile:}
if [ -n "$6" ]; then cat "$6" > "$out.$1.part"; else cat > "$out.$1.part"; fi
mv "$out.$1.part" "$out.$1"
"""


def main():
    cupsd = shutil.which("cupsd") or "/usr/sbin/cupsd"
    lpadmin = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
    if not os.path.exists(cupsd) or not shutil.which("lp") or not os.path.exists(lpadmin):
        skip("CUPS (cups-daemon, cups-client) is not installed")
    if os.geteuid() != 0:
        skip("the private CUPS scheduler runs as root here")

    root = tempfile.mkdtemp(prefix="quorvalist-cups-")
    os.chmod(root, 0o755)
    try:
        sys.exit(run(root, cupsd, lpadmin))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def wait_for_job(root):
    """The bytes of the one job the queue's backend wrote, which it takes
    away; None when there is not exactly one within 30 s."""
    out = os.path.join(root, "out")
    jobs = []
    for _ in range(300):
        jobs = [name for name in os.listdir(out) if not name.endswith(".part")]
        if jobs:
            break
        time.sleep(0.1)
    if len(jobs) != 1:
        return None
    with open(os.path.join(out, jobs[0]), "rb") as job:
        printed = job.read()
    os.remove(os.path.join(out, jobs[0]))
    return printed


def run(root, cupsd, lpadmin):
    for name in ("conf", "spool", "cache", "state", "log", "tmp", "bin/backend", "out", "board"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    os.chmod(os.path.join(root, "out"), 0o777)
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    for part in ("daemon", "notifier", "filter", "cgi-bin", "driver", "monitor"):
        if os.path.exists("/usr/lib/cups/" + part):
            os.symlink("/usr/lib/cups/" + part, os.path.join(root, "bin", part))
    backend = os.path.join(root, "bin/backend/testfile")
    with open(backend, "w") as out:
        out.write(BACKEND)
    os.chmod(backend, 0o755)
    socket = os.path.join(root, "cups.sock")
    with open(os.path.join(root, "conf/cupsd.conf"), "w") as out:
        out.write("Listen %s\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n" % socket)
    with open(os.path.join(root, "conf/cups-files.conf"), "w") as out:
        out.write("ServerRoot %(r)s/conf\nServerBin %(r)s/bin\nDataDir /usr/share/cups\n"
                  "CacheDir %(r)s/cache\nStateDir %(r)s/state\nRequestRoot %(r)s/spool\n"
                  "TempDir %(r)s/tmp\nAccessLog %(r)s/log/access_log\nErrorLog %(r)s/log/error_log\n"
                  "PageLog %(r)s/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n" % {"r": root})

    environment = dict(os.environ, CUPS_SERVER=socket)
    environment.pop("COMSPEC", None)
    scheduler = subprocess.Popen([cupsd, "-f", "-c", os.path.join(root, "conf/cupsd.conf"),
                                  "-s", os.path.join(root, "conf/cups-files.conf")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        # `lpstat -r` exits 0 whether or not the scheduler runs: read its words.
        for _ in range(100):
            answer = subprocess.run(["lpstat", "-r"], env=environment, capture_output=True, text=True)
            if "is running" in answer.stdout and "not" not in answer.stdout:
                break
            if scheduler.poll() is not None:
                break
            time.sleep(0.1)
        else:
            answer = None
        if scheduler.poll() is not None or answer is None:
            log = open(os.path.join(root, "log/error_log")).read()[-800:] \
                if os.path.exists(os.path.join(root, "log/error_log")) else ""
            skip("the private CUPS scheduler did not start: %r" % log)

        add = subprocess.run([lpadmin, "-p", "quorvalist-test", "-E", "-v",
                              "testfile:%s/out/job" % root], env=environment, capture_output=True, text=True)
        default = subprocess.run([lpadmin, "-d", "quorvalist-test"], env=environment,
                                 capture_output=True, text=True)
        if add.returncode != 0 or default.returncode != 0:
            print("FAILED: lpadmin: %s %s" % (add.stderr, default.stderr))
            return 1

        board = os.path.join(root, "board")
        with open(os.path.join(board, "mconf.dat"), "wb") as out:
            for k in range(1, 41):
                out.write(record(b"Conference %d for the printer" % k, b"PrintNet"))
        # With lp, and with CUPS's lpr alone on the PATH.
        lpr_only = os.path.join(root, "lpr-only")
        os.mkdir(lpr_only)
        lpr = shutil.which("lpr")
        if lpr is None:
            print("FAILED: CUPS's lpr (cups-bsd) is not installed")
            return 1
        os.symlink(lpr, os.path.join(lpr_only, "lpr"))
        for spooler, path in (("lp", environment.get("PATH", "/usr/bin:/bin")), ("lpr", lpr_only)):
            result = subprocess.run([PROGRAM, "/PR"], cwd=board, env=dict(environment, PATH=path),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if result.returncode != 0 or b"1 file(s) copied." not in result.stdout:
                print("FAILED: the run through %s ended with %d: %r"
                      % (spooler, result.returncode, result.stdout[-300:]))
                return 1
            with open(os.path.join(board, "conflist.txt"), "rb") as listing:
                expected = listing.read()
            printed = wait_for_job(root)
            if printed is None:
                log = open(os.path.join(root, "log/error_log")).read()[-1500:]
                print("FAILED: the queue produced no single job through %s; scheduler log: %s"
                      % (spooler, log))
                return 1
            if printed != expected:
                print("FAILED: the job printed through %s (%d bytes) is not conflist.txt (%d bytes)"
                      % (spooler, len(printed), len(expected)))
                return 1
            print("through %s the print queue received conflist.txt byte for byte (%d bytes)"
                  % (spooler, len(printed)))
        return 0
    finally:
        scheduler.terminate()
        try:
            scheduler.wait(timeout=10)
        except subprocess.TimeoutExpired:
            scheduler.kill()


if __name__ == "__main__":
    main()
