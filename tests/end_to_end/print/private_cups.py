"""A private CUPS scheduler for the print tests: its own folder, its own Unix
socket, its own backends, and, where the host allows it, a mount namespace
of its own in which a folder of the test's covers /etc/cups and
/var/log/cups, so that cups-pdf (which reads its queue's configuration from
/etc/cups alone) is configured without touching the system. The namespace
ends with the test's process, so even a killed run leaves nothing there;
the scratch folder lies under the system's temporary folder.

`start()` returns a `Scheduler`; every wait is bounded and watches the
event itself (a file that the backend renames into place, a job that the
scheduler reports completed, a connection that closes)."""
import ctypes
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from quorvalist_test import PRINT, RUN, STEP, skip, waited

PROGRAM = os.path.abspath(os.environ.get("QUORVALIST_PROGRAM", "quorvalist"))
NAMESPACE = "QUORVALIST_PRIVATE_CUPS_NAMESPACE"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "screen",
                      "code_page.cpp")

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


def end_with_parent():
    """Asks the kernel to end the calling (child) process when the test's
    process ends, so that a killed test leaves no scheduler running."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def enter_namespace():
    """Runs the calling script again in a mount namespace of its own (once);
    returns True inside one, False where the host gives none."""
    if os.environ.get(NAMESPACE) == "1":
        return True
    if os.environ.get(NAMESPACE) == "0" or os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return False
    sys.stdout.flush()
    os.environ[NAMESPACE] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv)


class RawPrinter:
    """A printer on a loopback socket: what each connection sends is a job."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.jobs = []
        self.arrived = threading.Condition()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            with connection:
                data = bytearray()
                while True:
                    chunk = connection.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            with self.arrived:
                self.jobs.append(bytes(data))
                self.arrived.notify_all()

    def wait_for_job(self, seconds=PRINT):
        """The bytes of the next job, once its connection closed; None when
        none arrives within `seconds`."""
        start = time.monotonic()
        with self.arrived:
            if self.arrived.wait_for(lambda: self.jobs, timeout=seconds):
                waited(seconds, time.monotonic() - start, "a socket queue's job")
            return self.jobs.pop(0) if self.jobs else None


class Scheduler:
    def __init__(self, root, namespace):
        self.root = root
        self.namespace = namespace
        self.socket = os.path.join(root, "cups.sock")
        self.lpadmin = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
        self.environment = dict(os.environ, CUPS_SERVER=self.socket, HOME=os.path.join(root, "home"))
        for name in ("COMSPEC", "LPDEST", "PRINTER"):
            self.environment.pop(name, None)
        self.process = None

    def path(self, *names):
        return os.path.join(self.root, *names)

    def log(self, tail=1500):
        """The jobs the scheduler holds and the end of its log."""
        held = self.command("lpstat", "-W", "not-completed", "-o").stdout
        try:
            with open(self.path("log", "error_log")) as log:
                lines = [line for line in log.read().split("\n") if line[:2] in ("E ", "W ", "I ")]
                return "jobs held: %r; log: %s" % (held, "\n".join(lines)[-tail:])
        except OSError:
            return "jobs held: %r" % held

    def admin(self, *arguments):
        """lpadmin with `arguments`; fails the test when it fails."""
        done = subprocess.run([self.lpadmin] + list(arguments), env=self.environment,
                              capture_output=True, text=True)
        if done.returncode != 0:
            fail("lpadmin %s: %s" % (" ".join(arguments), done.stderr.strip()))

    def command(self, *arguments):
        """A CUPS client command on this scheduler; its completed process."""
        return subprocess.run(list(arguments), env=self.environment, capture_output=True, text=True)

    def file_queue(self, name, *options):
        """A queue whose backend writes each job to out/NAME.ID."""
        self.admin("-p", name, "-E", "-v", "testfile:%s" % self.path("out", name), *options)

    def file_job(self, name, seconds=PRINT):
        """The bytes of the one job that queue `name`'s backend wrote, which
        it takes away; None when none is there within `seconds`."""
        out = self.path("out")
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            jobs = [entry for entry in os.listdir(out)
                    if entry.startswith(name + ".") and not entry.endswith(".part")
                    and entry[len(name) + 1:].isdigit()]
            if jobs:
                with open(os.path.join(out, jobs[0]), "rb") as job:
                    printed = job.read()
                os.remove(os.path.join(out, jobs[0]))
                waited(seconds, time.monotonic() - start, "a file queue's job")
                return printed
            time.sleep(0.05)
        return None

    def wait_until_idle(self, seconds=PRINT):
        """Waits until the scheduler holds no job that is not completed;
        False when one is still held after `seconds`."""
        start = time.monotonic()
        while time.monotonic() - start < seconds:
            held = self.command("lpstat", "-W", "not-completed", "-o")
            if held.returncode == 0 and not held.stdout.strip():
                waited(seconds, time.monotonic() - start, "the scheduler's jobs completed")
                return True
            time.sleep(0.1)
        return False

    def pdf_queue(self, name):
        """A cups-pdf queue that writes into pdf/; skips when cups-pdf, its
        driver, the text filter or pdftoppm is missing, or when there is no
        namespace to give it a configuration of its own."""
        ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
        missing = [what for what, there in (
            ("cups-pdf (printer-driver-cups-pdf)",
             os.path.exists("/usr/lib/cups/backend/cups-pdf") and os.path.exists(ppd)),
            ("CUPS's text filter (cups-filters)", os.path.exists("/usr/lib/cups/filter/texttopdf")),
            ("pdftoppm (poppler-utils)", shutil.which("pdftoppm") is not None)) if not there]
        if missing:
            skip("the PDF queue needs " + ", ".join(missing))
        if not self.namespace:
            skip("cups-pdf reads its configuration from /etc/cups only, and this host gives the "
                 "test no mount namespace to cover it with a folder of its own")
        with open("/etc/cups/cups-pdf-%s.conf" % name, "w") as out:
            out.write("Out %s\nAnonDirName %s\nLogdir %s\n" % (self.path("pdf"), self.path("pdf"),
                                                                  self.path("log")))
        # The driver by the name the README gives it.
        self.admin("-p", name, "-E", "-v", "cups-pdf:/" + name, "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")
        if os.environ.get("QUORVALIST_PRIVATE_CUPS_STOP") == "1":
            # For print_cleanup_test.py: stopped here, the test is killed.
            print("stopping in %s" % self.root, flush=True)
            os.kill(os.getpid(), signal.SIGSTOP)

    def pdf_job(self, seen):
        """The path of the one PDF that cups-pdf wrote beside those in `seen`,
        once every job is completed; None when there is not exactly one."""
        if not self.wait_until_idle():
            return None
        made = [name for name in os.listdir(self.path("pdf")) if name.endswith(".pdf") and name not in seen]
        if len(made) != 1:
            return None
        seen.add(made[0])
        return self.path("pdf", made[0])

    def run_program(self, board, extra=None, path=None):
        """`quorvalist /PR` in `board` on this scheduler: the completed process."""
        environment = dict(self.environment, **(extra or {}))
        if path is not None:
            environment["PATH"] = path
        return subprocess.run([PROGRAM, "/PR"], cwd=board, env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=RUN)

    def start(self):
        root = self.root
        for name in ("conf", "spool", "cache", "state", "log", "tmp", "bin/backend", "out", "board", "pdf",
                     "home", "etc-cups", "log-cups"):
            os.makedirs(self.path(name), exist_ok=True)
        for name in ("out", "pdf", "log"):
            os.chmod(self.path(name), 0o777)
        os.chmod(self.path("tmp"), 0o1777)
        if self.namespace:
            for folder, cover in (("/etc/cups", "etc-cups"), ("/var/log/cups", "log-cups")):
                if os.path.isdir(folder):
                    subprocess.run(["mount", "--bind", self.path(cover), folder], check=True)
        for part in ("daemon", "notifier", "filter", "cgi-bin", "driver", "monitor"):
            if os.path.exists("/usr/lib/cups/" + part):
                os.symlink("/usr/lib/cups/" + part, self.path("bin", part))
        for name in ("cups-pdf", "socket"):
            if os.path.exists("/usr/lib/cups/backend/" + name):
                os.symlink("/usr/lib/cups/backend/" + name, self.path("bin/backend", name))
        backend = self.path("bin/backend/testfile")
        with open(backend, "w") as out:
            out.write(BACKEND)
        os.chmod(backend, 0o755)
        with open(self.path("conf/cupsd.conf"), "w") as out:
            out.write("Listen %s\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"
                      % self.socket)
        with open(self.path("conf/cups-files.conf"), "w") as out:
            out.write("ServerRoot %(r)s/conf\nServerBin %(r)s/bin\nDataDir /usr/share/cups\n"
                      "CacheDir %(r)s/cache\nStateDir %(r)s/state\nRequestRoot %(r)s/spool\n"
                      "TempDir %(r)s/tmp\nAccessLog %(r)s/log/access_log\nErrorLog %(r)s/log/error_log\n"
                      "PageLog %(r)s/log/page_log\nPrintcap %(r)s/printcap\nUser lp\nGroup lp\nSystemGroup root\n" % {"r": root})
        cupsd = shutil.which("cupsd") or "/usr/sbin/cupsd"
        self.process = subprocess.Popen([cupsd, "-f", "-c", self.path("conf/cupsd.conf"),
                                         "-s", self.path("conf/cups-files.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=end_with_parent)
        # `lpstat -r` exits 0 whether or not the scheduler runs: read its words.
        start = time.monotonic()
        while time.monotonic() - start < PRINT and self.process.poll() is None:
            answer = self.command("lpstat", "-r")
            if "is running" in answer.stdout and "not" not in answer.stdout:
                waited(PRINT, time.monotonic() - start, "the scheduler's start")
                return
            time.sleep(0.05)
        skip("the private CUPS scheduler did not start: %r" % self.log(800))

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=STEP)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(test):
    """Runs `test(scheduler)` on a started private scheduler and ends the
    process with its status (0 passed, 1 failed, 77 skipped)."""
    lpadmin = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
    cupsd = shutil.which("cupsd") or "/usr/sbin/cupsd"
    if not os.path.exists(cupsd) or not shutil.which("lp") or not os.path.exists(lpadmin):
        skip("CUPS (cups-daemon, cups-client) is not installed")
    if os.geteuid() != 0:
        skip("the private CUPS scheduler runs as root here")
    namespace = enter_namespace()
    root = tempfile.mkdtemp(prefix="quorvalist-cups-")
    os.chmod(root, 0o755)
    scheduler = Scheduler(root, namespace)
    status = 1
    try:
        scheduler.start()
        status = test(scheduler)
    finally:
        scheduler.stop()
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(status)


def page(pdf):
    """The first page of `pdf` rendered in grey at 50 dpi, as PGM bytes."""
    return subprocess.run(["pdftoppm", "-r", "50", "-gray", "-f", "1", "-l", "1", pdf],
                          capture_output=True, check=True).stdout


def screen_glyphs():
    """The 256 code points of the screen's glyph table, read from its source."""
    with open(SOURCE) as source:
        text = source.read()
    table = text[text.index("codePage437[256] = {"):]
    table = table[table.index("{") + 1:table.index("};")]
    points = [int(value, 16) for value in re.findall(r"0x([0-9A-Fa-f]+)", table)]
    if len(points) != 256:
        fail("the screen's glyph table has %d entries" % len(points))
    return points


def block_bars(pgm):
    """The full blocks that stand on top of each other in the page `pgm` (a
    binary PGM), as a block drawn on each of several lines in one column
    does: (left, right, top, bottom) in pixels of each dark stretch taller
    than two lines, left to right and then top to bottom; and (top, bottom),
    the first and the last pixel row that shows anything."""
    fields = pgm.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    shown = [y for y in range(height) if min(pixels[y * width:(y + 1) * width]) < 128]
    if not shown:
        fail("the page is empty")
    # A line of text is less than 40 pixels high at 100 dpi, and a glyph
    # other than the full block does not fill the line from top to bottom.
    tall = 40
    stretches = {}
    for x in range(width):
        y = 0
        while y < height:
            if pixels[y * width + x] < 128:
                top = y
                while y < height and pixels[y * width + x] < 128:
                    y += 1
                if y - top >= tall:
                    stretches.setdefault((top, y - 1), []).append(x)
            y += 1
    bars = []
    for (top, bottom), columns in stretches.items():
        columns.sort()
        start = columns[0]
        for previous, x in zip(columns, columns[1:] + [None]):
            if x != previous + 1:
                bars.append((start, previous, top, bottom))
                start = x
    # A bar's columns may differ by a pixel at its ends; each is counted once.
    merged = []
    for bar in sorted(bars):
        if merged and bar[0] <= merged[-1][1] + 1 and abs(bar[2] - merged[-1][2]) <= 2 \
                and abs(bar[3] - merged[-1][3]) <= 2:
            last = merged.pop()
            bar = (last[0], max(last[1], bar[1]), min(last[2], bar[2]), max(last[3], bar[3]))
        merged.append(bar)
    return merged, (shown[0], shown[-1])


def page_at(pdf, number=1):
    """Page `number` of `pdf` rendered in grey at 100 dpi, as PGM bytes."""
    return subprocess.run(["pdftoppm", "-r", "100", "-gray", "-f", str(number), "-l", str(number), pdf],
                          capture_output=True, check=True).stdout


def page_count(pdf):
    """The number of pages of `pdf`, as pdfinfo tells it."""
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1))
