#!/usr/bin/env python3
"""Writes the synthetic sample device folder that the tests and the README use.

The device file has the layout the patch reads: version numbers, a notes
field with its length prefix, a 32-bit value, the parts count, part records
(a name-length byte, the name, a 202-byte body) and a trailing section. The
bodies are patterned filler, not real programming data.
"""
import pathlib
import struct

PARTS = ["PIC10F200", "PIC12F683", "PIC16F1823", "PIC16F1933", "PIC16F1934", "PIC18F2550"]


def record(index, name):
    body = bytes((index * 37 + i * 11) & 0xFF for i in range(202))
    return bytes([len(name)]) + name.encode("ascii") + body


def device_file():
    notes = b"Synthetic device file for pk2devpatch tests"
    header = struct.pack("<III", 1, 62, 0) + bytes([len(notes)]) + notes
    header += struct.pack("<I", 0x00010002) + struct.pack("<I", len(PARTS))
    records = b"".join(record(i, name) for i, name in enumerate(PARTS))
    trailer = struct.pack("<I", 2) + bytes(range(48)) + b"\x00\xFF" * 8
    return header + records + trailer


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
    folder = pathlib.Path(__file__).resolve().parent / "device-folder"
    folder.mkdir(exist_ok=True)
    (folder / "PK2DeviceFile.dat").write_bytes(device_file())
    (folder / "PicKit 2 Readme.txt").write_bytes("".join(l + "\r\n" for l in README_LINES).encode("ascii"))


if __name__ == "__main__":
    main()
