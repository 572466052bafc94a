#!/usr/bin/env python3
"""Draws the program's icon at every size from its one source, an SVG of
rectangles (with or without rounded corners) on a 32-unit grid.

At 32 pixels each pixel takes the colour of the last shape that covers its
centre, so the picture is exactly the 32 by 32, 16-colour design. Every
other size is drawn from the same shapes with their edges anti-aliased:
clean lines and round corners, not enlarged pixels.

Usage:
  make_icons.py png SOURCE.svg SIZE OUT.png
  make_icons.py ico SOURCE.svg OUT.ico        (32 px in 16 colours, 16/48/256 px as PNG)
  make_icons.py header SOURCE.svg OUT.h       (PNGs of the window's sizes, for C++)
Standard library only.
"""
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

GRID = 32
WINDOW_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
ICO_PNG_SIZES = [16, 48, 256]

# The standard 16-colour palette, as red, green, blue.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


class Shape:
    def __init__(self, x, y, w, h, r, colour):
        self.x0, self.y0, self.x1, self.y1 = x, y, x + w, y + h
        self.r = min(r, w / 2, h / 2)
        self.colour = colour

    def contains(self, x, y):
        if not (self.x0 <= x < self.x1 and self.y0 <= y < self.y1):
            return False
        if self.r == 0:
            return True
        cx = min(max(x, self.x0 + self.r), self.x1 - self.r)
        cy = min(max(y, self.y0 + self.r), self.y1 - self.r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= self.r ** 2

    def coverage(self, px, py, s):
        """The part of pixel (px, py) that the shape covers at s pixels per unit."""
        left, top, right, bottom = px / s, py / s, (px + 1) / s, (py + 1) / s
        w = min(right, self.x1) - max(left, self.x0)
        h = min(bottom, self.y1) - max(top, self.y0)
        if w <= 0 or h <= 0:
            return 0.0
        near_corner = self.r > 0 and (
            (left < self.x0 + self.r or right > self.x1 - self.r)
            and (top < self.y0 + self.r or bottom > self.y1 - self.r))
        if not near_corner:
            return w * h * s * s
        n = 8
        inside = sum(self.contains(left + (i + 0.5) / (n * s), top + (j + 0.5) / (n * s))
                     for i in range(n) for j in range(n))
        return inside / (n * n)


def read_shapes(path):
    shapes = []
    for element in ET.parse(path).getroot().iter():
        tag = element.tag.split("}")[-1]
        if tag in ("svg", "title", "desc"):
            continue
        if tag != "rect":
            sys.exit(f"{path}: only rectangles can be drawn, not <{tag}>")
        fill = element.get("fill", "")
        if len(fill) != 7 or not fill.startswith("#"):
            sys.exit(f"{path}: a rectangle needs a fill #RRGGBB")
        colour = tuple(int(fill[i:i + 2], 16) for i in (1, 3, 5))
        if colour not in PALETTE:
            sys.exit(f"{path}: {fill} is not one of the 16 standard colours")
        number = lambda name: float(element.get(name, "0"))
        shapes.append(Shape(number("x"), number("y"), number("width"), number("height"),
                            number("rx"), colour))
    return shapes


def render(shapes, size):
    """Rows of (red, green, blue, alpha), alpha 0 to 255."""
    s = size / GRID
    if size == GRID:
        rows = []
        for y in range(size):
            row = []
            for x in range(size):
                pixel = (0, 0, 0, 0)
                for shape in shapes:
                    if shape.contains(x + 0.5, y + 0.5):
                        pixel = shape.colour + (255,)
                row.append(pixel)
            rows.append(row)
        return rows
    # Premultiplied colour, composed shape over shape.
    canvas = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for shape in shapes:
        for py in range(max(0, int(shape.y0 * s)), min(size, int(shape.y1 * s) + 1)):
            for px in range(max(0, int(shape.x0 * s)), min(size, int(shape.x1 * s) + 1)):
                a = shape.coverage(px, py, s)
                if a <= 0:
                    continue
                p = canvas[py][px]
                for i in range(3):
                    p[i] = shape.colour[i] / 255 * a + p[i] * (1 - a)
                p[3] = a + p[3] * (1 - a)
    rows = []
    for line in canvas:
        row = []
        for r, g, b, a in line:
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(c / a * 255)) for c in (r, g, b))
                           + (round(a * 255),))
        rows.append(row)
    return rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_16_colours(rows):
    """The 32 px picture as an icon image of 4 bits a pixel with its mask."""
    colours = b""
    mask = b""
    for row in reversed(rows):
        indices = [PALETTE.index(p[:3]) if p[3] else 0 for p in row]
        colours += bytes((indices[i] << 4) | indices[i + 1] for i in range(0, GRID, 2))
        bits = 0
        for p in row:
            bits = (bits << 1) | (0 if p[3] else 1)
        mask += bits.to_bytes(GRID // 8, "big")
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, GRID, 2 * GRID, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 16, 0)
    return header + palette + colours + mask


def ico_bytes(shapes):
    # The 16-colour picture first: it is the one a request for 32 px gets.
    images = [(GRID, 16, 4, bmp_16_colours(render(shapes, GRID)))]
    images += [(size, 0, 32, png_bytes(render(shapes, size))) for size in ICO_PNG_SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, colours, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits,
                               len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(image[3] for image in images)


def header_text(shapes):
    lines = ["// Generated by data/icons/make_icons.py: the program's icon as PNG files,",
             "// one for each size the window and the tray may ask for.",
             "#pragma once", "", "#include <cstddef>", "", "namespace vimbo::icon_data {", ""]
    names = []
    for size in WINDOW_SIZES:
        data = png_bytes(render(shapes, size))
        name = f"kPng{size}"
        names.append((size, name))
        lines.append(f"inline constexpr unsigned char {name}[] = {{")
        for i in range(0, len(data), 16):
            lines.append("    " + ", ".join(str(b) for b in data[i:i + 16]) + ",")
        lines.append("};")
    lines += ["", "struct Rendering {", "  int size;", "  const unsigned char* png;",
              "  std::size_t length;", "};", "",
              "inline constexpr Rendering kRenderings[] = {"]
    lines += [f"    {{{size}, {name}, sizeof {name}}}," for size, name in names]
    lines += ["};", "", "}  // namespace vimbo::icon_data", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    kind, source = sys.argv[1], sys.argv[2]
    shapes = read_shapes(source)
    if kind == "png" and len(sys.argv) == 5:
        data = png_bytes(render(shapes, int(sys.argv[3])))
    elif kind == "ico" and len(sys.argv) == 4:
        data = ico_bytes(shapes)
    elif kind == "header" and len(sys.argv) == 4:
        data = header_text(shapes).encode()
    else:
        sys.exit(__doc__)
    with open(sys.argv[-1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
