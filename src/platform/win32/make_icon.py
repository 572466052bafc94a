#!/usr/bin/env python3
"""Writes a 32x32, 16-colour .ico file from the text picture in icon.txt.

Usage: make_icon.py SOURCE.txt OUTPUT.ico
"""
import struct
import sys

# The standard 16-colour palette, as red, green, blue.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
SIDE = 32


def read_picture(path):
    rows = [line.rstrip("\n") for line in open(path, encoding="utf-8")
            if line.strip() and not line.startswith("#")]
    if len(rows) != SIDE or any(len(r) != SIDE for r in rows):
        sys.exit(f"{path}: expected {SIDE} rows of {SIDE} characters")
    for r in rows:
        for c in r:
            if c != "." and c not in "0123456789abcdef":
                sys.exit(f"{path}: unexpected character {c!r}")
    return rows


def ico_bytes(rows):
    # Rows are stored bottom-up: first the colour indices (4 bits each),
    # then the mask (1 bit each, set where the icon is transparent).
    colours = b""
    mask = b""
    for row in reversed(rows):
        indices = [0 if c == "." else int(c, 16) for c in row]
        colours += bytes((indices[i] << 4) | indices[i + 1] for i in range(0, SIDE, 2))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c == "." else 0)
        mask += bits.to_bytes(SIDE // 8, "big")
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 16, 0)
    image = header + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIDE, SIDE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = ico_bytes(read_picture(sys.argv[1]))
    with open(sys.argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
