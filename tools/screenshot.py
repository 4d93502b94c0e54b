#!/usr/bin/python3
"""Makes docs/screen.png: the screen of a real run of build/quorvalist on the
sample board in an 80 x 25 pseudo-terminal, read through pyte and drawn with
the PC's colours. Needs Debian's python3-pyte, python3-pil and
fonts-dejavu-core: tools/screenshot.py [PROGRAM] [OUTPUT]"""
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from quorvalist_test import run_in_terminal  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

# The PC's 16 text colours, as a VGA shows them.
PALETTE = {
    ("black", False): (0, 0, 0), ("blue", False): (0, 0, 170), ("green", False): (0, 170, 0),
    ("cyan", False): (0, 170, 170), ("red", False): (170, 0, 0), ("magenta", False): (170, 0, 170),
    ("brown", False): (170, 85, 0), ("white", False): (170, 170, 170),
    ("black", True): (85, 85, 85), ("blue", True): (85, 85, 255), ("green", True): (85, 255, 85),
    ("cyan", True): (85, 255, 255), ("red", True): (255, 85, 85), ("magenta", True): (255, 85, 255),
    ("brown", True): (255, 255, 85), ("white", True): (255, 255, 255),
}
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvalist"))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "screen.png")
    board = tempfile.mkdtemp(prefix="quorvalist-shot-")
    try:
        shutil.copy(os.path.join(ROOT, "sample", "mconf.dat"), board)
        run = run_in_terminal(program, board)
    finally:
        shutil.rmtree(board)
    font = ImageFont.truetype(FONT, 16)
    cell_width, cell_height = 10, 20
    image = Image.new("RGB", (80 * cell_width, 25 * cell_height), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    for y in range(25):
        for x in range(80):
            char = run.screen.buffer[y][x]
            key = (char.fg if char.fg != "default" else "white", char.bold)
            draw.text((x * cell_width, y * cell_height), char.data, font=font, fill=PALETTE.get(key, (170, 170, 170)))
    (row, column), visible = run.cursor()
    if visible:
        top = row * cell_height - 3
        draw.rectangle([(column - 1) * cell_width, top, column * cell_width - 1, top + 1], fill=(170, 170, 170))
    image.save(output)
    print("wrote " + output)


if __name__ == "__main__":
    main()
