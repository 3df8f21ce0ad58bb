#!/usr/bin/env python3
"""Writes the synthetic sample device folder that the tests and the README use.

The device file is laid out as the programmer software reads it, all numbers
little-endian, each string a length in 7-bit groups (low group first, a set
top bit meaning another length byte follows) and then its bytes:

- header: major, minor, revision (32-bit each); notes (string); the families,
  parts and scripts counts (32-bit each); the layout level (8-bit, 6); 7
  reserved bytes;
- families: id, type, search priority (16-bit each); name (string); 38 bytes;
- parts: name (string); a 202-byte body whose first two bytes are the id of
  the part's family;
- scripts: number (16-bit); name (string); version (16-bit); 4 reserved
  bytes; a length n (16-bit); n script words (16-bit each); comment (string).

The file ends where its last script ends. Bodies, words and the bytes after
each family name are patterned filler, not real programming data.

    make_sample.py                    writes samples/device-folder
    make_sample.py NOTES_BYTES FILE   writes the same device file to FILE with
                                      that many bytes of notes, for tests that
                                      need a large file
"""
import pathlib
import struct
import sys

LAYOUT_LEVEL = 6

# id, type, search priority, name
FAMILIES = [
    (0, 0, 1, "Baseline"),
    (2, 1, 2, "Midrange"),
    (14, 1, 3, "Enhanced midrange"),
    (3, 2, 4, "PIC18"),
]

# name, family id
PARTS = [
    ("PIC10F200", 0),
    ("PIC12F683", 2),
    ("PIC16F1823", 14),
    ("PIC16F1933", 14),
    ("PIC16F1934", 14),
    ("PIC18F2550", 3),
]

# number, name, word count, comment
SCRIPTS = [
    (1, "ProgEntry", 6, "Enter programming mode"),
    (2, "ProgExit", 3, "Leave programming mode"),
    (3, "ReadDevID", 9, "Read the device id"),
]


def string(text):
    data = text.encode("ascii")
    length, prefix = len(data), bytearray()
    while True:
        byte, length = length & 0x7F, length >> 7
        prefix.append(byte | (0x80 if length else 0))
        if not length:
            return bytes(prefix) + data


def family(index, fid, ftype, priority, name):
    filler = bytes((index * 19 + i * 5) & 0xFF for i in range(38))
    return struct.pack("<HHH", fid, ftype, priority) + string(name) + filler


def part(index, name, fid):
    body = struct.pack("<H", fid) + bytes((index * 37 + i * 11) & 0xFF for i in range(2, 202))
    return string(name) + body


def script(number, name, words, comment):
    body = b"".join(struct.pack("<H", (number * 0x100 + i) & 0xFFFF) for i in range(words))
    return (struct.pack("<H", number) + string(name) + struct.pack("<H", 1) + bytes(4) +
            struct.pack("<H", words) + body + string(comment))


def device_file(notes="Synthetic device file for pk2devpatch tests"):
    header = struct.pack("<III", 1, 62, 0) + string(notes)
    header += struct.pack("<iii", len(FAMILIES), len(PARTS), len(SCRIPTS))
    header += bytes([LAYOUT_LEVEL]) + bytes(7)
    families = b"".join(family(i, *f) for i, f in enumerate(FAMILIES))
    parts = b"".join(part(i, *p) for i, p in enumerate(PARTS))
    scripts = b"".join(script(*s) for s in SCRIPTS)
    return header + families + parts + scripts


README_LINES = [
    "PicKit 2 Programmer Software - sample readme",
    "",
    "Device File Version 1.62.00",
    "",
    "This readme belongs to the synthetic sample device file.",
    "",
    "Supported devices:",
    "PIC10F200       PIC12F683       PIC16F1823",
    "PIC16F1933      PIC16F1934      PIC18F2550",
    "",
    "End of readme.",
]


def main():
    if len(sys.argv) == 3:
        pathlib.Path(sys.argv[2]).write_bytes(device_file("n" * int(sys.argv[1])))
        return
    folder = pathlib.Path(__file__).resolve().parent / "device-folder"
    folder.mkdir(exist_ok=True)
    (folder / "PK2DeviceFile.dat").write_bytes(device_file())
    (folder / "PicKit 2 Readme.txt").write_bytes("".join(l + "\r\n" for l in README_LINES).encode("ascii"))


if __name__ == "__main__":
    main()
