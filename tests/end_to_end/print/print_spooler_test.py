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
and the PDF part when cups-pdf, CUPS's text filter or pdftoppm is missing or
the host gives no mount namespace (private_cups.py).
"""
import os
import shutil
import subprocess

from quorvalist_test import RUN, record  # noqa: E402
from private_cups import PROGRAM, RawPrinter, page, run  # noqa: E402


def spooler_test(scheduler):
    root = scheduler.root
    environment = scheduler.environment
    lpadmin = scheduler.lpadmin
    scheduler.file_queue("quorvalist-test")
    scheduler.admin("-d", "quorvalist-test")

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
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN)
        if result.returncode != 0 or b"1 file(s) copied." not in result.stdout:
            print("FAILED: the run through %s ended with %d: %r"
                  % (spooler, result.returncode, result.stdout[-300:]))
            return 1
        with open(os.path.join(board, "conflist.txt"), "rb") as listing:
            expected = listing.read()
        printed = scheduler.file_job("quorvalist-test")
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
                            capture_output=True, timeout=RUN)
    printed = printer.wait_for_job()
    if result.returncode != 0 or printed != expected:
        print("FAILED: the socket queue received %r (the run ended with %d, said %r)"
              % (None if printed is None else printed[:120], result.returncode, result.stderr))
        return 1
    print("the raw socket queue received conflist.txt byte for byte (%d bytes)" % len(printed))
    return print_to_pdf(scheduler, board, expected)


def print_to_pdf(scheduler, board, listing):
    """The cups-pdf queue as everyone's default: the page /PR prints is the
    decoded list's page, and not the raw bytes' page."""
    root, environment = scheduler.root, scheduler.environment
    queue = "quorvalist-test-pdf-%d" % os.getpid()
    scheduler.pdf_queue(queue)
    scheduler.admin("-d", queue)
    seen = set()
    result = scheduler.run_program(board)
    printed = scheduler.pdf_job(seen)
    if result.returncode != 0 or printed is None:
        print("FAILED: no PDF from /PR (the run ended with %d); scheduler log: %s"
              % (result.returncode, scheduler.log()))
        return 1
    # The same list under the same name, decoded, and as raw bytes.
    for folder in ("decoded", "undecoded"):
        os.makedirs(os.path.join(root, folder))
    with open(os.path.join(root, "decoded", "conflist.txt"), "wb") as out:
        out.write(listing.decode("cp437").encode("utf-8"))
    with open(os.path.join(root, "undecoded", "conflist.txt"), "wb") as out:
        out.write(listing)
    references = []
    for folder in ("decoded", "undecoded"):
        subprocess.run(["lp", "-s", "-d", queue, os.path.join(root, folder, "conflist.txt")],
                       env=environment, check=True)
        references.append(scheduler.pdf_job(seen))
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


if __name__ == "__main__":
    run(spooler_test)
