"""The print tests leave the system as they found it: after a whole run of
print_spooler_test.py, and after one killed (SIGKILL) while its cups-pdf
queue is configured, nothing of theirs stays in /etc/cups or /var/log/cups
(their names there would carry the test's process id), no scheduler of
theirs goes on running, and the killed run's scratch folder is all that is
left, which this test then removes."""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

from quorvalist_test import PRINT, RUN, STEP, skip  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SPOOLER = os.path.join(HERE, "print_spooler_test.py")
FOLDERS = ("/etc/cups", "/var/log/cups")
# The whole spooler test: its runs of the program and its waits for the
# scheduler, each bounded, one after another.
SPOOLER_TEST = 4 * RUN + 7 * PRINT


def left_behind(pid, since):
    """The files under /etc/cups and /var/log/cups whose names carry `pid`,
    changed since the time `since` (an older one is another run's, whose
    process had the same id)."""
    mark = str(pid)
    found = []
    for folder in FOLDERS:
        for top, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(top, name)
                if mark in name.replace(".", "-").replace("_", "-").split("-"):
                    try:
                        if os.stat(path).st_mtime >= since:
                            found.append(path)
                    except OSError:
                        pass
    return found


def processes_of(root):
    """The ids of the processes whose command line names the folder `root`."""
    ids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as line:
                    if root.encode() in line.read():
                        ids.append(int(entry))
            except OSError:
                pass
    return ids


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def main():
    if os.geteuid() != 0:
        skip("the private CUPS scheduler runs as root here")
    since = time.time() - 1
    whole = subprocess.Popen([sys.executable, SPOOLER], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True)
    said, _ = whole.communicate(timeout=SPOOLER_TEST)
    last = (said.strip().splitlines() or [""])[-1]
    if whole.returncode == 77:
        skip("the spooler test skipped: " + last)
    if whole.returncode != 0:
        fail("the spooler test failed: " + said[-600:])
    if "cups-pdf queue printed" not in said:
        skip("the spooler test did not print to cups-pdf: " + last)
    found = left_behind(whole.pid, since)
    if found:
        for path in found:
            os.remove(path)
        fail("the whole spooler run left %r" % found)
    print("the whole spooler run left nothing in %s" % " or ".join(FOLDERS))

    killed = subprocess.Popen([sys.executable, SPOOLER], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              env=dict(os.environ, QUORVALIST_PRIVATE_CUPS_STOP="1"))
    root = None
    text = b""
    deadline = time.monotonic() + SPOOLER_TEST
    while root is None and time.monotonic() < deadline:
        ready, _, _ = select.select([killed.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(killed.stdout.fileno(), 4096)
        if not chunk:
            break
        text += chunk
        for line in text.decode(errors="replace").splitlines():
            if line.startswith("stopping in "):
                root = line[len("stopping in "):].strip()
    if root is None:
        killed.kill()
        killed.wait()
        fail("the spooler test did not reach its cups-pdf queue: %r" % text[-600:])
    _, status = os.waitpid(killed.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        fail("the spooler test ended instead of stopping")
    killed.kill()
    killed.wait()
    # The scheduler ends with the test that started it.
    deadline = time.monotonic() + STEP
    while processes_of(root) and time.monotonic() < deadline:
        time.sleep(0.05)
    running = processes_of(root)
    for pid in running:
        os.kill(pid, signal.SIGKILL)
    shutil.rmtree(root, ignore_errors=True)
    if running:
        fail("the killed test's scheduler went on running: %r" % running)
    found = left_behind(killed.pid, since)
    if found:
        for path in found:
            os.remove(path)
        fail("the killed spooler test left %r" % found)
    print("the killed spooler test left nothing in %s, and its scheduler ended with it" % " or ".join(FOLDERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
