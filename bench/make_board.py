#!/usr/bin/python3
"""Writes a conference file of N conferences: make_board.py N PATH [--bell]
[--boxes]. With --bell every description holds a bell (byte 7), which the
screen rings; with --boxes every description and network is framed in
box-drawing glyphs, whose East Asian width is ambiguous."""
import sys


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    bell = b"\x07" if "--bell" in sys.argv[3:] else b""
    with open(path, "wb") as out:
        for k in range(1, count + 1):
            record = bytearray(b"\xa5" * 256)
            description = b"Conference number %d about things" % k + bell
            network = b"BenchNet zone %d" % (k % 7)
            if "--boxes" in sys.argv[3:]:
                description = b"\xcd\xcd\xcd Conference %d \xcd\xcd\xcd" % k
                network = b"\xb3 BenchNet zone %d \xb3" % (k % 7)
            record[20:20 + len(description) + 1] = description + b"\0"
            record[61:61 + len(network) + 1] = network + b"\0"
            out.write(record)
        out.write(b"\0" * 256)


if __name__ == "__main__":
    main()
