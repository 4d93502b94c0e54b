"""`quorvalist /PR` on destinations that print bytes as they come, on a
private CUPS scheduler (private_cups.py), each received at a loopback
listener and compared byte for byte with "conflist.txt":

- a class whose members are all raw queues, and an instance of it;
- a line printer on the "Generic Text-Only Printer" driver, whose own filter
  would take UTF-8 only, drop the control bytes and wrap the 74-character
  lines;
- a class whose members are a raw queue and a queue that filters text gets
  the list's UTF-8 text, as the README says.
"""
import os
import subprocess
import time

from quorvalist_test import PRINT, record, waited  # noqa: E402
from private_cups import RawPrinter, fail, run  # noqa: E402

TEXT_ONLY = "drv:///cupsfilters.drv/textonly.ppd"


def receive(scheduler, board, printers, what, extra=None):
    """Runs /PR and returns what one of `printers` received; fails the test
    when the run ends badly or nothing arrives within PRINT."""
    result = scheduler.run_program(board, extra)
    printed = None
    start = time.monotonic()
    while printed is None and time.monotonic() - start < PRINT:
        for printer in printers:
            printed = printer.wait_for_job(0.05)
            if printed is not None:
                waited(PRINT, time.monotonic() - start, "one of the printers' job")
                break
    if result.returncode != 0 or b"1 file(s) copied." not in result.stdout or result.stderr:
        fail("%s: the run ended with %d, said %r and %r" % (what, result.returncode, result.stdout[-200:],
                                                             result.stderr))
    if printed is None:
        fail("%s: the printer received nothing; scheduler log: %s" % (what, scheduler.log()))
    return printed


def destinations_test(scheduler):
    board = scheduler.path("board")
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        # Control glyphs, a tab and high bytes, as boards name conferences.
        out.write(record(b"\x10 Files \x11 \x03 \x01 \x0f \x18\x19\x1a \x7f", b"\x10Net\x11"))
        out.write(record(b"Caf\x82\tSoci\x82t\x82", b"\xb3 Door Games \xb3"))
        for k in range(3, 30):
            out.write(record(b"Conference %d for the line printer" % k, b"PrintNet"))

    def listing():
        with open(os.path.join(board, "conflist.txt"), "rb") as out:
            return out.read()

    # A class of two raw queues on loopback sockets, and an instance of it.
    first, second = RawPrinter(), RawPrinter()
    scheduler.admin("-p", "line-one", "-E", "-v", "socket://127.0.0.1:%d" % first.port)
    scheduler.admin("-p", "line-two", "-E", "-v", "socket://127.0.0.1:%d" % second.port)
    scheduler.admin("-p", "line-one", "-c", "lines")
    scheduler.admin("-p", "line-two", "-c", "lines")
    for command in ("cupsenable", "cupsaccept"):
        scheduler.command(command, "lines")
    scheduler.admin("-d", "lines")
    scheduler.command("lpoptions", "-p", "lines/draft", "-o", "copies=1")
    for what, extra in (("the class of raw queues", None),
                        ("an instance of the class, named by LPDEST", {"LPDEST": "lines/draft"})):
        printed = receive(scheduler, board, (first, second), what, extra)
        if printed != listing():
            fail("%s: the printer received %d bytes that are not conflist.txt's %d: %r"
                 % (what, len(printed), len(listing()), printed[:100]))
        print("%s: its member received conflist.txt byte for byte (%d bytes)" % (what, len(printed)))
    # lpoptions wrote the instance, and the default it had then, for root.
    for options in ("/etc/cups/lpoptions", scheduler.path("home", ".cups", "lpoptions")):
        if os.path.exists(options):
            os.remove(options)

    # A line printer on the text-only driver.
    line = RawPrinter()
    scheduler.admin("-p", "line-text", "-E", "-v", "socket://127.0.0.1:%d" % line.port, "-m", TEXT_ONLY)
    scheduler.admin("-d", "line-text")
    model = scheduler.command("lpoptions", "-p", "line-text").stdout
    if "printer-make-and-model='Generic Text-Only Printer'" not in model:
        fail("the text-only driver is not there: %r" % model)
    printed = receive(scheduler, board, (line,), "the text-only line printer")
    if printed != listing():
        fail("the text-only line printer received %d bytes that are not conflist.txt's %d: %r"
             % (len(printed), len(listing()), printed[:200]))
    print("the line printer on the Generic Text-Only Printer driver received conflist.txt byte for byte")

    # A class of mixed members: a raw queue and one that filters text (its
    # member stopped, so that the job goes to the raw one).
    mixed = RawPrinter()
    scheduler.admin("-p", "mixed-raw", "-E", "-v", "socket://127.0.0.1:%d" % mixed.port)
    scheduler.file_queue("mixed-pdf", "-m", "drv:///sample.drv/generic.ppd")
    scheduler.command("cupsdisable", "mixed-pdf")
    scheduler.admin("-p", "mixed-pdf", "-c", "mixed")
    scheduler.admin("-p", "mixed-raw", "-c", "mixed")
    for command in ("cupsenable", "cupsaccept"):
        scheduler.command(command, "mixed")
    scheduler.admin("-d", "mixed")
    printed = receive(scheduler, board, (mixed,), "the class of mixed members")
    text = subprocess.run(["iconv", "-f", "CP437", "-t", "UTF-8"], input=listing(),
                          capture_output=True).stdout
    if not printed.startswith(text[:100].split(b"\x10")[0]) or b"\xe2\x96\xba Files" not in printed:
        fail("the class of mixed members did not send the UTF-8 text: %r" % printed[:200])
    print("the class of mixed members sent its raw member the list's UTF-8 text")
    return 0


if __name__ == "__main__":
    run(destinations_test)
