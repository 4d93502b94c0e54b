#!/usr/bin/python3
"""Writes sample/mconf.dat, the small board that the demo lists.

Each record is 256 bytes; quorvalist reads only the description (record
offset 20, 41 bytes) and the network (offset 61, 41 bytes), NUL-ended. The
other bytes stand for the board's own settings and are never read.
"""
import os
import struct

CONFERENCES = [
    ("Main Board", "Local"),
    ("General Chat", "FidoNet"),
    ("Sysop Lounge", "Local"),
    ("Programming in C and Pascal", "FidoNet"),
    ("Ham Radio & Packet", "AmateurNet"),
    ("Retro Computing", "RetroNet"),
    ("Files Announcements", "FileNet"),
    ("Games & Door Scores", "DoorNet"),
    ("For Sale / Wanted", "Local"),
    ("Music and MIDI", "FidoNet"),
    ("Private Test Area", ""),  # no network
    ("Weather Watchers of the Northern Counties", "WxNet"),  # 40 characters, cut to 39
    ("\x10 ANSI Art Gallery \xb0\xb1\xb2\xdb \x01", "ArtNet \x03"),  # code page 437 glyphs
]


def field(text):
    data = text.encode("latin-1")[:40]
    return data + b"\0" * (41 - len(data))


def record(number, description, network):
    head = struct.pack("<HH", number, 0x0101) + b"CONF%04d" % number
    head += b"\0" * (20 - len(head))
    tail = struct.pack("<HHI", 50, 200, 0) + b"\0" * 146
    return head + field(description) + field(network) + tail


def main():
    data = b"".join(record(i + 1, d, n) for i, (d, n) in enumerate(CONFERENCES))
    data += b"\0" * 256  # the empty record that ends the list
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mconf.dat")
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
