#!/usr/bin/env python3
"""Writes the synthetic sample device folder that the tests and the README use.

The device file is laid out as the programmer software reads it, all numbers
little-endian, each string a length in 7-bit groups (low group first, a set
top bit meaning another length byte follows) and then its bytes:

- header: major, minor, revision (32-bit each); notes (string); the families,
  parts and scripts counts (32-bit each); the layout level (8-bit, 6); 7
  reserved bytes;
- families: id, type, search priority (16-bit each); name (string); 38 bytes;
- parts: name (string); a 202-byte body of 16-bit numbers and other fields;
  the number at body offset 0 names the part's family by its position in the
  family list (from 0), and the numbers at SCRIPT_OFFSETS name its scripts by
  position (from 1; 0 names none);
- scripts: number (16-bit); name (string); version (16-bit); 4 reserved
  bytes; a length n (16-bit); n script words (16-bit each); comment (string).

As in the published files, each family's id equals its position, and the
anchor part PIC16F1933 is in family 14 and names the scripts that the four
new parts name.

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

FAMILY_NAMES = ["Baseline", "Midrange", "Midrange/Standard", "PIC18", "PIC24", "dsPIC30",
                "dsPIC33", "PIC32", "Keeloq", "EEPROM/24LC", "EEPROM/25LC", "EEPROM/93LC",
                "EEPROM/11LC", "Baseline/Flash", "Midrange/1.8V Min", "PIC18/Flash K"]
# id, type, search priority, name
FAMILIES = [(i, i % 3, i + 1, name) for i, name in enumerate(FAMILY_NAMES)]

# The body offsets of a level-6 part's script numbers.
SCRIPT_OFFSETS = [83, 85, 88, 92, 94, 98, 100, 102, 104, 106, 108, 117, 119, 123, 125, 127,
                  129, 131, 133, 141, 151, 153, 155, 157, 159, 161, 165, 170, 172, 174, 176,
                  178, 180, 182, 184, 186, 188, 192, 194, 196, 198, 200]
# The scripts of family 14's parts, the anchor's among them: those of the four
# new parts, and one more at body offset 200.
FAMILY_14_SCRIPTS = {83: 4, 85: 230, 88: 5, 94: 6, 100: 7, 104: 34, 108: 32, 119: 10, 125: 33,
                     129: 35, 133: 260, 151: 110, 155: 172, 161: 132, 170: 14, 172: 16,
                     174: 20, 176: 15, 178: 19, 180: 17, 182: 18, 184: 261, 186: 74, 200: 262}

# name, family number
PARTS = [
    ("PIC10F200", 0),
    ("PIC12F683", 2),
    ("PIC16F1823", 14),
    ("PIC16F1933", 14),
    ("PIC16F1934", 14),
    ("PIC18F2550", 3),
]

SCRIPT_COUNT = 262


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


def part(index, name, family):
    body = bytearray((index * 37 + i * 11) & 0xFF for i in range(202))
    struct.pack_into("<H", body, 0, family)
    for number, offset in enumerate(SCRIPT_OFFSETS):
        script_number = (index * 7 + number) % SCRIPT_COUNT + 1
        if family == 14:
            script_number = FAMILY_14_SCRIPTS.get(offset, 0)
        struct.pack_into("<H", body, offset, script_number)
    return string(name) + bytes(body)


def script(number):
    words = number % 5 + 1
    body = b"".join(struct.pack("<H", (number * 0x100 + i) & 0xFFFF) for i in range(words))
    return (struct.pack("<H", number) + string("Script%d" % number) + struct.pack("<H", 1) +
            bytes(4) + struct.pack("<H", words) + body + string(""))


def device_file(notes="Synthetic device file for pk2devpatch tests"):
    header = struct.pack("<III", 1, 62, 0) + string(notes)
    header += struct.pack("<iii", len(FAMILIES), len(PARTS), SCRIPT_COUNT)
    header += bytes([LAYOUT_LEVEL]) + bytes(7)
    families = b"".join(family(i, *f) for i, f in enumerate(FAMILIES))
    parts = b"".join(part(i, *p) for i, p in enumerate(PARTS))
    scripts = b"".join(script(n) for n in range(1, SCRIPT_COUNT + 1))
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
