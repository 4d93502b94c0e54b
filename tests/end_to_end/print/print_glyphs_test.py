"""`quorvalist /PR` on a cups-pdf queue of a private CUPS scheduler
(private_cups.py) prints what the screen shows: every byte of a line as its
code page 437 glyph, the control range 0x01-0x1F and 0x7F included, and
every line's network in the same column.

The reference page is the list written with the screen's own glyph table
(src/screen/code_page.cpp), printed through the same queue; both pages are
rendered with pdftoppm. The network column is measured on the rendered page:
each network is one full block, the only solid glyph that wide at the end of
a line. A raw queue still gets the bytes as they are (print_spooler_test.py,
print_destinations_test.py).
"""
import os
from collections import Counter
import subprocess

from quorvalist_test import record  # noqa: E402
from private_cups import fail, page, page_at, run, screen_glyphs  # noqa: E402


def network_columns(pgm):
    """The left edge, in pixels, of the last full block on each pixel row of
    the page `pgm` (a binary PGM) that has one, as a set."""
    fields = pgm.split(maxsplit=4)
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    runs = []
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        found, x = [], 0
        while x < width:
            if row[x] < 128:
                start = x
                while x < width and row[x] < 128:
                    x += 1
                found.append((start, x - start))
            x += 1
        runs.append(found)
    # The block's width is the commonest long run: blocks on adjacent lines
    # may touch and make longer ones.
    lengths = Counter(length for found in runs for _, length in found if length >= 5)
    if not lengths:
        fail("the page shows no full block")
    block = lengths.most_common(1)[0][0]
    edges = set()
    for found in runs:
        wide = [start for start, length in found if length >= block * 0.8]
        if wide:
            edges.add(wide[-1])
    return edges


def glyphs_test(scheduler):
    queue = "quorvalist-glyphs-%d" % os.getpid()
    scheduler.pdf_queue(queue)
    scheduler.admin("-d", queue)
    board = scheduler.path("board")
    block = b"\xdb"
    records = [
        (b"Plain text conference", block),
        # 0x01, a tab and 0x7F in one description.
        (b"\x01 Files \x09 tabbed \x7f home", block),
        (b"Caf\x82 \xb3 K\x94ln", block),
        # Every other control byte, a lone CR and LF among them.
        (b" ".join(bytes([c]) for c in range(0x02, 0x15) if c != 0x09), block),
        (b" ".join(bytes([c]) for c in range(0x15, 0x20)) + b" \x0d \x0a", block),
        (b"Another plain conference", block),
    ]
    with open(os.path.join(board, "mconf.dat"), "wb") as out:
        for description, network in records:
            out.write(record(description, network))
    seen = set()
    result = scheduler.run_program(board)
    printed = scheduler.pdf_job(seen)
    if result.returncode != 0 or b"1 file(s) copied." not in result.stdout or printed is None:
        fail("no PDF from /PR (the run ended with %d, said %r); %s"
             % (result.returncode, result.stdout[-200:], scheduler.log()))
    with open(os.path.join(board, "conflist.txt"), "rb") as listing:
        lines = listing.read().split(b"\r\n")[:-1]
    if len(lines) != len(records):
        fail("conflist.txt has %d lines, not %d" % (len(lines), len(records)))
    glyphs = screen_glyphs()
    reference = os.path.join(scheduler.root, "reference", "conflist.txt")
    os.makedirs(os.path.dirname(reference))
    with open(reference, "wb") as out:
        out.write("".join("".join(chr(glyphs[byte]) for byte in line) + "\r\n" for line in lines).encode())
    subprocess.run(["lp", "-s", "-d", queue, "-o", "document-format=text/plain;charset=utf-8", reference],
                   env=scheduler.environment, check=True)
    expected = scheduler.pdf_job(seen)
    if expected is None:
        fail("the reference page was not printed; %s" % scheduler.log())
    shown, wanted = page(printed), page(expected)
    columns = network_columns(page_at(printed))
    reference_columns = network_columns(page_at(expected))
    if len(reference_columns) != 1:
        fail("the reference page's networks are not in one column: %r" % sorted(reference_columns))
    if columns != reference_columns:
        fail("the networks of the page /PR printed start at %r pixels, not all at %r"
             % (sorted(columns), sorted(reference_columns)))
    if shown != wanted:
        fail("the page /PR printed is not the page of the screen's glyphs")
    print("the page /PR printed shows the screen's glyph for every byte, control bytes included, "
          "and every network at %d pixels" % reference_columns.pop())
    return 0


if __name__ == "__main__":
    run(glyphs_test)
