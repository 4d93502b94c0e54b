"""`quorvalist /PR` when the list cannot print, on a private CUPS scheduler
(private_cups.py): the screen and the one line on the standard error name
the cause in words that lead to the fix, and the exit status stays 0.

- no default printer; a default that LPDEST, PRINTER or an lpoptions file
  names and that does not exist: no job is made;
- an empty list: no job is made, and one line on the screen says so;
- a printer that is stopped (cupsdisable), and a class whose printers are
  all stopped: the job waits in its queue and prints byte for byte once a
  printer is started;
- a printer that does not accept jobs (cupsreject): no job is made;
- a print server on another host that does not answer (CUPS_SERVER or
  ServerName in client.conf), and this host's scheduler not running:
  nothing is sent, and the words say where to look and how to check it
  (lpstat -r).
"""
import os
import socket

from quorvalist_test import record  # noqa: E402
from private_cups import fail, run  # noqa: E402

STOPPED = b"quorvalist: the printer is stopped: the list waits in its queue for cupsenable\n"
REFUSING = b"quorvalist: the printer refuses jobs (cupsreject): the list is not printed\n"
NOT_RUNNING = b"quorvalist: the print scheduler is not running: start CUPS; lpstat -r checks it\n"
NO_DEFAULT = b"quorvalist: there is no default printer: lpadmin -d NAME (as root) makes one\n"
NO_SUCH_PRINTER = b"quorvalist: LPDEST or PRINTER names no printer: name one that lpstat -v lists\n"
GONE_DEFAULT = b"quorvalist: lpoptions names a default that is gone: lpoptions -d NAME sets one\n"
NO_ANSWER = b"quorvalist: the remote print server does not answer: check it and the network\n"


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
    """Every job the scheduler knows, held or done, one line each."""
    return scheduler.command("lpstat", "-W", "all", "-o").stdout.strip().splitlines()


def no_job(scheduler, what, before=()):
    made = [job for job in jobs(scheduler) if job not in before]
    if made:
        fail("%s: a job was made: %r" % (what, made))


def held_job_prints(scheduler, board, printer, what):
    """Once `printer` is started, the job held for it prints conflist.txt."""
    scheduler.command("cupsenable", printer)
    with open(os.path.join(board, "conflist.txt"), "rb") as listing:
        expected = listing.read()
    if scheduler.file_job(printer) != expected:
        fail("%s: the held job did not print conflist.txt once %s was started" % (what, printer))
    print("%s: the held job printed conflist.txt byte for byte once %s was started" % (what, printer))


def destination_trouble(scheduler, board):
    """No default printer, and defaults that name none: nothing is spooled."""
    scheduler.file_queue("present")
    result = scheduler.run_program(board)
    check(result, "no default printer",
          [b"Unable to print: there is no default printer; the list was not sent",
           b"As root, lpadmin -d NAME makes NAME every user's (lpstat -v lists the\r\n"
           b"printers); lpoptions -d NAME makes it yours, LPDEST=NAME one run's."], NO_DEFAULT)
    no_job(scheduler, "no default printer")
    for variable in ("LPDEST", "PRINTER"):
        result = scheduler.run_program(board, {variable: "gone"})
        check(result, "%s naming no printer" % variable,
              [b'Unable to print: %s names "gone", which is no printer here;\r\n'
               b"the list was not sent. Set %s to a printer that lpstat -v lists,\r\n"
               b"or unset it to print on the default printer." % (variable.encode(), variable.encode())],
              NO_SUCH_PRINTER)
        no_job(scheduler, "%s naming no printer" % variable)
    options = scheduler.path("home", ".cups", "lpoptions")
    os.makedirs(os.path.dirname(options))
    with open(options, "w") as out:
        out.write("Default gone\n")
    scheduler.admin("-d", "present")
    result = scheduler.run_program(board)
    check(result, "a default in lpoptions that is gone",
          [b"Unable to print: the default printer that ~/.cups/lpoptions names\r\n"
           b"does not exist; the list was not sent. lpoptions -d NAME makes a printer\r\n"
           b"that lpstat -v lists your default."], GONE_DEFAULT)
    no_job(scheduler, "a default in lpoptions that is gone")
    os.remove(options)


def remote_trouble(scheduler, board):
    """A print server on another host that does not answer, named by
    CUPS_SERVER and by ServerName in client.conf."""
    closed = socket.socket()
    closed.bind(("127.0.0.2", 0))
    server = "127.0.0.2:%d" % closed.getsockname()[1]
    closed.close()
    result = scheduler.run_program(board, {"CUPS_SERVER": server})
    check(result, "CUPS_SERVER naming a server that does not answer",
          [b"Unable to print: the print server %s does not answer\r\n"
           b"(CUPS_SERVER names it); the list was not sent. Check that CUPS runs there\r\n"
           b"and that this host reaches it; lpstat -r tells whether it answers." % server.encode()],
          NO_ANSWER)
    client = scheduler.path("home", ".cups", "client.conf")
    with open(client, "w") as out:
        out.write("ServerName %s\n" % server)
    saved = scheduler.environment
    scheduler.environment = {name: value for name, value in saved.items() if name != "CUPS_SERVER"}
    try:
        result = scheduler.run_program(board)
    finally:
        scheduler.environment = saved
        os.remove(client)
    check(result, "client.conf naming a server that does not answer",
          [b"Unable to print: the print server %s does not answer\r\n"
           b"(ServerName in client.conf names it); the list was not sent." % server.encode()],
          NO_ANSWER)


def stopped_class(scheduler, board):
    """A class whose printers are all stopped holds the job as a stopped
    printer does, and says which to start."""
    for member in ("member-one", "member-two"):
        scheduler.file_queue(member)
        scheduler.admin("-p", member, "-c", "both")
    for command in ("cupsenable", "cupsaccept"):
        scheduler.command(command, "both")
    for member in ("member-one", "member-two"):
        scheduler.command("cupsdisable", member)
    result = scheduler.run_program(board, {"LPDEST": "both"})
    check(result, "a class whose printers are all stopped",
          [b"1 file(s) copied.",
           b"Printer both is stopped: every printer of the class is, and the list\r\n"
           b"waits in its queue until one is started (as root: cupsenable\r\n"
           b"member-one member-two); lpstat -o shows the job."], STOPPED)
    if [job.split()[0].split("-")[0] for job in jobs(scheduler)] != ["both"]:
        fail("the class holds no job: %r" % jobs(scheduler))
    held_job_prints(scheduler, board, "member-two", "a class whose printers are all stopped")
    if not scheduler.wait_until_idle():
        fail("the class's job is still held: %r" % jobs(scheduler))


def trouble_test(scheduler):
    board = scheduler.path("board")
    empty = scheduler.path("empty-board")
    os.mkdir(empty)
    with open(os.path.join(empty, "mconf.dat"), "wb"):
        pass
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        for k in range(1, 6):
            out.write(record(b"Conference %d" % k, b"Net"))
    destination_trouble(scheduler, board)

    result = scheduler.run_program(empty)
    check(result, "an empty list", [b"conflist.txt is empty: nothing was printed\r\n"], b"")
    no_job(scheduler, "an empty list")
    if b"1 file(s) copied." in result.stdout:
        fail("an empty list: the interpreter said it copied: %r" % result.stdout)

    stopped_class(scheduler, board)
    scheduler.file_queue("stopped")
    scheduler.admin("-d", "stopped")

    scheduler.command("cupsdisable", "stopped")
    before = jobs(scheduler)
    result = scheduler.run_program(board)
    check(result, "a stopped printer",
          [b"Printer stopped is stopped: the list waits in its queue", b"cupsenable stopped",
           b"1 file(s) copied."], STOPPED)
    made = [job for job in jobs(scheduler) if job not in before]
    if len(made) != 1 or not made[0].startswith("stopped-"):
        fail("the stopped printer holds no job: %r" % made)
    held_job_prints(scheduler, board, "stopped", "a stopped printer")

    scheduler.command("cupsreject", "stopped")
    before = jobs(scheduler)
    result = scheduler.run_program(board)
    check(result, "a printer that refuses jobs",
          [b"Unable to print: printer stopped is not accepting jobs; the list was not sent",
           b"cupsaccept stopped"], REFUSING)
    if b"1 file(s) copied." in result.stdout:
        fail("the refusing printer: the interpreter said it copied: %r" % result.stdout)
    no_job(scheduler, "a printer that refuses jobs", before)

    remote_trouble(scheduler, board)
    scheduler.stop()
    result = scheduler.run_program(board)
    check(result, "the scheduler not running",
          [b"Unable to print: the print scheduler (CUPS) is not running", b"systemctl start cups",
           b"lpstat -r"], NOT_RUNNING)
    return 0


if __name__ == "__main__":
    run(trouble_test)
