"""`quorvalist /PR` on a cups-pdf queue of a private CUPS scheduler
(private_cups.py) prints every conference as one line, whatever bytes its
description and network hold: a CR LF inside a field prints as its two
glyphs, and only the list's own line end, after the 74 characters of a line
(76 from conference 10,000 on, whose number is "%10,000"), ends a line.

The board has 10,003 conferences, so that the last page holds lines of both
lengths. Each network begins with a full block, and the blocks of lines
printed one under the other make one bar. On the first and the last page,
rendered with pdftoppm, the bars are measured: on the first page one bar
from the top of the text to its bottom, and on the last page that bar down
to conference 9,999 and from conference 10,000 on a bar two characters (two
bars' widths) to its right. Both pages must also be those of the list
written with the screen's own glyphs and printed through the same queue.
"""
import os
import subprocess

from quorvalist_test import listing_line, record  # noqa: E402
from private_cups import block_bars, fail, page_at, page_count, run, screen_glyphs  # noqa: E402

COUNT = 10003
BLOCK = b"\xdb"
# Conferences whose fields hold a CR LF (and a lone CR or LF) where a line
# could be taken to end: inside a text, at a field's last column, a CR LF
# ending the network right before the line's own, and a text that looks
# like the start of another line.
FIELDS = {
    3: (b"\r\n", BLOCK + b"Net"),
    7: (b"Line one\r\nline two", BLOCK + b"CRLFNet"),
    8: (b"Lone\rCR and lone\nLF", BLOCK + b"\r\nsplit"),
    9: (b"x" * 38 + b"\r\n", BLOCK + b"y" * 26 + b"\r\n"),
    10: (b"Looks\r\n   11 like a line", BLOCK + b"x" * 27 + b"\r"),
    9999: (b"Last of four digits\r\n", BLOCK + b"Net\r\n"),
    10000: (b"Ten\r\nthousand", BLOCK + b"\r\nNet"),
    10001: (b"\r\n%10,002 Looks like a line", BLOCK + b"y" * 26 + b"\r\n"),
    10003: (b"z" * 38 + b"\r\n", BLOCK + b"\r\n\r\n"),
}


def fields(k):
    return FIELDS.get(k, (b"Conference %d" % k, BLOCK + b"Net"))


def lines_test(scheduler):
    queue = "quorvalist-lines-%d" % os.getpid()
    scheduler.pdf_queue(queue)
    scheduler.admin("-d", queue)
    board = scheduler.path("board")
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        out.write(b"".join(record(*fields(k)) for k in range(1, COUNT + 1)))
    lines = [listing_line(k, *fields(k)) for k in range(1, COUNT + 1)]
    seen = set()
    result = scheduler.run_program(board)
    printed = scheduler.pdf_job(seen)
    if result.returncode != 0 or b"1 file(s) copied." not in result.stdout or printed is None:
        fail("no PDF from /PR (the run ended with %d, said %r and %r); %s"
             % (result.returncode, result.stdout[-200:], result.stderr, scheduler.log()))
    with open(os.path.join(board, "conflist.txt"), "rb") as listing:
        if listing.read() != b"".join(lines):
            fail("conflist.txt is not the list of the board")
    glyphs = screen_glyphs()
    reference = scheduler.path("reference", "conflist.txt")
    os.makedirs(os.path.dirname(reference))
    with open(reference, "wb") as out:
        out.write("".join("".join(chr(glyphs[byte]) for byte in line[:-2]) + "\r\n" for line in lines).encode())
    subprocess.run(["lp", "-s", "-d", queue, "-o", "document-format=text/plain;charset=utf-8", reference],
                   env=scheduler.environment, check=True)
    expected = scheduler.pdf_job(seen)
    if expected is None:
        fail("the reference pages were not printed; %s" % scheduler.log())
    last = page_count(expected)
    bars, (top, bottom) = block_bars(page_at(printed, 1))
    if len(bars) != 1 or bars[0][2] > top + 2 or bars[0][3] < bottom - 2:
        fail("the networks of the first page are not all in one column: its text runs from pixel row %d "
             "to %d, its full blocks stand in the bars %r (left, right, top, bottom)" % (top, bottom, bars))
    column, width = bars[0][0], bars[0][1] - bars[0][0] + 1
    bars, (top, bottom) = block_bars(page_at(printed, last))
    if len(bars) != 2 or abs(bars[0][0] - column) > 1 or abs(bars[1][0] - column - 2 * width) > 2 \
            or bars[0][2] > top + 2 or abs(bars[1][2] - bars[0][3] - 1) > 2 or bars[1][3] < bottom - 2:
        fail("the networks of the last page are not in column %d down to conference 9,999 and two "
             "characters to its right from 10,000 on: its text runs from pixel row %d to %d, its full "
             "blocks stand in the bars %r (left, right, top, bottom)" % (column, top, bottom, bars))
    if page_count(printed) != last:
        fail("/PR printed %d pages, not the %d of one line per conference" % (page_count(printed), last))
    for number in (1, last):
        if page_at(printed, number) != page_at(expected, number):
            fail("page %d of what /PR printed is not that page of the list in the screen's glyphs" % number)
    print("every conference printed as one line: the networks at %d pixels, from 10,000 on at %d; %d pages"
          % (column, bars[1][0], last))
    return 0


if __name__ == "__main__":
    run(lines_test)
