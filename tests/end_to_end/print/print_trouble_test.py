"""`quorvalist /PR` when the list cannot print, on a private CUPS scheduler
(private_cups.py): the screen and the one line on the standard error name
the cause in words that lead to the fix, and the exit status stays 0.

- a printer that is stopped (cupsdisable): the job waits in its queue and
  prints byte for byte once the printer is started;
- a printer that does not accept jobs (cupsreject): no job is made;
- the scheduler not running: nothing is sent, and the words say how to
  start it and check it (lpstat -r).
"""
import os

from quorvalist_test import record  # noqa: E402
from private_cups import fail, run  # noqa: E402

STOPPED = b"quorvalist: the printer is stopped: the list waits in its queue for cupsenable\n"
REFUSING = b"quorvalist: the printer refuses jobs (cupsreject): the list is not printed\n"
NOT_RUNNING = b"quorvalist: the print scheduler is not running: start CUPS; lpstat -r checks it\n"


def check(result, what, screen, note):
    """The run ended with status 0, its screen shows every text of `screen`
    and its standard error is `note`."""
    if result.returncode != 0:
        fail("%s: the run ended with %d" % (what, result.returncode))
    missing = [text for text in screen if text not in result.stdout]
    if missing:
        fail("%s: the screen lacks %r: %r" % (what, missing, result.stdout[-400:]))
    if result.stderr != note:
        fail("%s: the standard error is %r, not %r" % (what, result.stderr, note))
    if not result.stdout.rstrip().endswith(b"Done!"):
        fail("%s: the run did not end with Done!: %r" % (what, result.stdout[-200:]))
    print("%s: the screen and the standard error say so" % what)


def jobs(scheduler):
    return scheduler.command("lpstat", "-W", "all", "-o").stdout.strip()


def trouble_test(scheduler):
    board = scheduler.path("board")
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        for k in range(1, 6):
            out.write(record(b"Conference %d" % k, b"Net"))
    scheduler.file_queue("stopped")
    scheduler.admin("-d", "stopped")

    scheduler.command("cupsdisable", "stopped")
    result = scheduler.run_program(board)
    check(result, "a stopped printer",
          [b"Printer stopped is stopped: the list waits in its queue", b"cupsenable stopped",
           b"1 file(s) copied."], STOPPED)
    if not jobs(scheduler).startswith("stopped-1 "):
        fail("the stopped printer holds no job: %r" % jobs(scheduler))
    scheduler.command("cupsenable", "stopped")
    with open(os.path.join(board, "conflist.txt"), "rb") as listing:
        expected = listing.read()
    if scheduler.file_job("stopped") != expected:
        fail("the held job did not print conflist.txt once the printer was started")
    print("the held job printed conflist.txt byte for byte once the printer was started")

    scheduler.command("cupsreject", "stopped")
    result = scheduler.run_program(board)
    check(result, "a printer that refuses jobs",
          [b"Unable to print: printer stopped is not accepting jobs; the list was not sent",
           b"cupsaccept stopped"], REFUSING)
    if b"1 file(s) copied." in result.stdout or len(jobs(scheduler).splitlines()) != 1:
        fail("a job was made for the refusing printer: %r" % jobs(scheduler))

    scheduler.stop()
    result = scheduler.run_program(board)
    check(result, "the scheduler not running",
          [b"Unable to print: the print scheduler (CUPS) is not running", b"systemctl start cups",
           b"lpstat -r"], NOT_RUNNING)
    return 0


if __name__ == "__main__":
    run(trouble_test)
