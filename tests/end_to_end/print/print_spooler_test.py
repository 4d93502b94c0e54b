"""`quorvalist /PR` on real print queues of a private CUPS scheduler of the
test's own, through the shipped interpreter:

- a raw queue whose backend writes each job to a file must receive
  "conflist.txt" byte for byte, through `lp` and through CUPS's `lpr` where
  it is the only spooler on the PATH, and so must a raw queue on a loopback
  socket;
- a cups-pdf queue, which filters text (read as UTF-8) into a PDF, must print
  the page that the list decoded from code page 437 gives through the same
  queue, and not the page of its raw bytes (both rendered with pdftoppm).

Skipped, visibly, when CUPS is not installed or the scheduler cannot start,
and the PDF part when cups-pdf, CUPS's text filter or pdftoppm is missing.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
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


class RawPrinter:
    """A printer on a loopback socket: what each connection sends is a job."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.jobs = []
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
            self.jobs.append(bytes(data))

    def wait_for_job(self):
        for _ in range(300):
            if self.jobs:
                return self.jobs.pop(0)
            time.sleep(0.1)
        return None


def wait_for_pdf(folder, seen):
    """The path of the one PDF that cups-pdf wrote into `folder` beside
    those in `seen`; None when there is not exactly one within 60 s."""
    for _ in range(600):
        made = [name for name in os.listdir(folder) if name.endswith(".pdf") and name not in seen]
        if made:
            time.sleep(0.5)  # cups-pdf renames nothing: let it finish the file
            made = [name for name in os.listdir(folder) if name.endswith(".pdf") and name not in seen]
            if len(made) != 1:
                return None
            seen.add(made[0])
            return os.path.join(folder, made[0])
        time.sleep(0.1)
    return None


def page(pdf):
    """The first page of `pdf` rendered in grey at 50 dpi, as PGM bytes."""
    return subprocess.run(["pdftoppm", "-r", "50", "-gray", "-f", "1", "-l", "1", pdf],
                          capture_output=True, check=True).stdout


def run(root, cupsd, lpadmin):
    for name in ("conf", "spool", "cache", "state", "log", "tmp", "bin/backend", "out", "board", "pdf",
                 "decoded", "undecoded"):
        os.makedirs(os.path.join(root, name), exist_ok=True)
    os.chmod(os.path.join(root, "out"), 0o777)
    os.chmod(os.path.join(root, "pdf"), 0o777)
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    for part in ("daemon", "notifier", "filter", "cgi-bin", "driver", "monitor"):
        if os.path.exists("/usr/lib/cups/" + part):
            os.symlink("/usr/lib/cups/" + part, os.path.join(root, "bin", part))
    for name in ("cups-pdf", "socket"):
        if os.path.exists("/usr/lib/cups/backend/" + name):
            os.symlink("/usr/lib/cups/backend/" + name, os.path.join(root, "bin/backend", name))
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
            # Code page 437 from byte 128 up: accents, box drawing, blocks.
            out.write(record(b"Caf\x82 Soci\x82t\x82", b"K\x94ln & D\x81sseldorf"))
            out.write(record(b"\xc4\xc4\xc4 Programming \xc4\xc4\xc4", b"\xb3 Door Games \xb3"))
            out.write(record(b"\xdb\xb2\xb1\xb0 \xe1\xe0\xe3 \x9b\x9c\x9d", b"\xc9\xcd\xbb \xc8\xcd\xbc"))
            for k in range(4, 41):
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

        # A raw queue on a loopback socket, the default for everyone.
        printer = RawPrinter()
        if subprocess.run([lpadmin, "-p", "quorvalist-raw", "-E", "-v", "socket://127.0.0.1:%d" % printer.port],
                          env=environment, capture_output=True).returncode != 0 or \
                subprocess.run([lpadmin, "-d", "quorvalist-raw"], env=environment).returncode != 0:
            print("FAILED: lpadmin could not add the socket queue")
            return 1
        result = subprocess.run([PROGRAM, "/PR"], cwd=board, env=environment, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        printed = printer.wait_for_job()
        if result.returncode != 0 or printed != expected:
            print("FAILED: the socket queue received %r (the run ended with %d, said %r)"
                  % (None if printed is None else printed[:120], result.returncode, result.stderr))
            return 1
        print("the raw socket queue received conflist.txt byte for byte (%d bytes)" % len(printed))
        return print_to_pdf(root, lpadmin, environment, board, expected)
    finally:
        scheduler.terminate()
        try:
            scheduler.wait(timeout=10)
        except subprocess.TimeoutExpired:
            scheduler.kill()


def print_to_pdf(root, lpadmin, environment, board, listing):
    """The cups-pdf queue as everyone's default: the page /PR prints is the
    decoded list's page, and not the raw bytes' page."""
    ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
    missing = [what for what, there in (
        ("cups-pdf (printer-driver-cups-pdf)", os.path.exists("/usr/lib/cups/backend/cups-pdf") and os.path.exists(ppd)),
        ("CUPS's text filter (cups-filters)", os.path.exists("/usr/lib/cups/filter/texttopdf")),
        ("pdftoppm (poppler-utils)", shutil.which("pdftoppm") is not None)) if not there]
    if missing:
        skip("the raw queues received the list byte for byte; the PDF queue needs " + ", ".join(missing))
    # cups-pdf reads the configuration of its queue from /etc/cups alone.
    queue = "quorvalist-test-pdf-%d" % os.getpid()
    configuration = "/etc/cups/cups-pdf-%s.conf" % queue
    pdfs = os.path.join(root, "pdf")
    try:
        with open(configuration, "w") as out:
            out.write("Out %s\nAnonDirName %s\n" % (pdfs, pdfs))
    except OSError as error:
        skip("cannot give cups-pdf a folder of the test's own: %s" % error)
    try:
        # The driver by the name the README gives it.
        if subprocess.run([lpadmin, "-p", queue, "-E", "-v", "cups-pdf:/" + queue,
                           "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"],
                          env=environment, capture_output=True).returncode != 0 or \
                subprocess.run([lpadmin, "-d", queue], env=environment).returncode != 0:
            print("FAILED: lpadmin could not add the cups-pdf queue")
            return 1
        seen = set()
        result = subprocess.run([PROGRAM, "/PR"], cwd=board, env=environment, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        printed = wait_for_pdf(pdfs, seen)
        if result.returncode != 0 or printed is None:
            log = open(os.path.join(root, "log/error_log")).read()[-1500:]
            print("FAILED: no PDF from /PR (the run ended with %d); scheduler log: %s" % (result.returncode, log))
            return 1
        # The same list under the same name, decoded, and as raw bytes.
        with open(os.path.join(root, "decoded", "conflist.txt"), "wb") as out:
            out.write(listing.decode("cp437").encode("utf-8"))
        with open(os.path.join(root, "undecoded", "conflist.txt"), "wb") as out:
            out.write(listing)
        references = []
        for folder in ("decoded", "undecoded"):
            subprocess.run(["lp", "-s", "-d", queue, os.path.join(root, folder, "conflist.txt")],
                           env=environment, check=True)
            references.append(wait_for_pdf(pdfs, seen))
        if None in references:
            print("FAILED: the reference pages were not printed")
            return 1
        shown, decoded, undecoded = page(printed), page(references[0]), page(references[1])
        if decoded == undecoded:
            print("FAILED: the decoded and the raw list print the same page; the comparison tells nothing")
            return 1
        if shown != decoded:
            print("FAILED: the page /PR printed is not the decoded list's page%s"
                  % (": it is the raw bytes' page" if shown == undecoded else ""))
            return 1
        print("the cups-pdf queue printed the page of the list decoded from code page 437 (%d bytes of PDF)"
              % os.path.getsize(printed))
        return 0
    finally:
        os.remove(configuration)


if __name__ == "__main__":
    main()
