#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the program icon from the pixel art below.

The icon is an 8-pin EEPROM wired to a parallel-port connector: the yellow
wire is SDA, the green one SCL. The window uses 32x32.png and 16x16.png, each
in the 16 colours of the classic palette (4-bit indexed PNG, fuchsia is the
transparent colour). Desktops get kestrin.svg, the 32-pixel art as squares,
and 48x48.png, 64x64.png and 128x128.png rendered from it (RGBA, each output
pixel the area-weighted mix of the art's pixels it covers).
Run it from anywhere after changing the art; it rewrites the files beside it.
"""

import os
import struct
import zlib

# The 16-colour palette, and the character that stands for each entry in the art.
PALETTE = [
    ("K", (0x00, 0x00, 0x00)),  # black
    ("m", (0x80, 0x00, 0x00)),  # maroon
    ("g", (0x00, 0x80, 0x00)),  # green
    ("o", (0x80, 0x80, 0x00)),  # olive
    ("n", (0x00, 0x00, 0x80)),  # navy
    ("p", (0x80, 0x00, 0x80)),  # purple
    ("t", (0x00, 0x80, 0x80)),  # teal
    ("s", (0xC0, 0xC0, 0xC0)),  # silver
    ("k", (0x80, 0x80, 0x80)),  # grey
    ("R", (0xFF, 0x00, 0x00)),  # red
    ("G", (0x00, 0xFF, 0x00)),  # lime
    ("Y", (0xFF, 0xFF, 0x00)),  # yellow
    ("B", (0x00, 0x00, 0xFF)),  # blue
    (".", (0xFF, 0x00, 0xFF)),  # fuchsia: transparent
    ("A", (0x00, 0xFF, 0xFF)),  # aqua
    ("W", (0xFF, 0xFF, 0xFF)),  # white
]
TRANSPARENT = "."

ART_32 = [
    "................................",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "..kWsssssssssssssssssssssssssk..",
    "..kss                       sk..",
    "...ks  Y Y Y Y Y Y Y Y Y Y sk...",
    "...kss                    ssk...",
    "....ks  Y Y Y Y Y Y Y Y Y sk....",
    "....kss                  ssk....",
    ".....kssssssssssssssssssssk.....",
    "......kkkkkkkkkkkkkkkkkkkk......",
    "..........GG..YY................",
    "..........GG..YY................",
    "..........GG..YYYYYYYYY.........",
    "..........GG..YYYYYYYYY.........",
    "..........GG.........YY.........",
    "..........GGGGGGGG...YY.........",
    "..........GGGGGGGG...YY.........",
    "................GG...YY.........",
    "......ss...ss...ss...ss.........",
    "......ss...ss...ss...ss.........",
    "....kkkkkkkkkkkkkkkkkkkkkk......",
    "....kKKKKKKKKKKKKKKKKKKKKk......",
    "....kKKKKKKKKKKKKKKKKKKKKk......",
    "....kkKKKKWWWKKWKKWKKKKKKk......",
    ".....kKKKKKKWKKWKKWKKKKKKk......",
    ".....kKKKKWWWKKWWWWKKKKKKk......",
    "....kkKKKKWKKKKKKKWKKKKKKk......",
    "....kKKKKKWWWKKKKKWKKKKKKk......",
    "....kKWKKKKKKKKKKKKKKKKKKk......",
    "....kkkkkkkkkkkkkkkkkkkkkk......",
    "......ss...ss...ss...ss.........",
    "......ss...ss...ss...ss.........",
]

ART_16 = [
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kWsssssssssssk.",
    "..ks Y Y Y Y sk.",
    "..kss Y Y Y ssk.",
    "...kkkkkkkkkkk..",
    ".....G.Y........",
    ".....G.YYYY.....",
    ".....GGG..Y.....",
    "...s.s.G..Y.....",
    "..kkkkkkkkkkk...",
    "..kKKKKKKKKKk...",
    "...kKKKKKKKKk...",
    "..kWKKKKKKKKk...",
    "..kkkkkkkkkkk...",
    "...s.s.s..s.....",
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def palette_index(art):
    # Inside the connector shell the blank face is black.
    index = {char: i for i, (char, _) in enumerate(PALETTE)}
    index[" "] = index["K"]
    width = len(art[0])
    assert all(len(row) == width for row in art), "every row needs the same width"
    return index


def png(art):
    index = palette_index(art)
    height, width = len(art), len(art[0])
    raw = b""
    for row in art:
        nibbles = [index[c] for c in row] + [0] * (width % 2)
        raw += b"\0" + bytes(a << 4 | b for a, b in zip(nibbles[::2], nibbles[1::2]))
    transparent = index[TRANSPARENT]
    alpha = bytes(0 if i == transparent else 255 for i in range(transparent + 1))
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
        + chunk(b"PLTE", b"".join(bytes(rgb) for _, rgb in PALETTE))
        + chunk(b"tRNS", alpha)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def rgba(art, x, y):
    """The colour of one pixel of the art, alpha last."""
    i = palette_index(art)[art[y][x]]
    if PALETTE[i][0] == TRANSPARENT:
        return (0, 0, 0, 0)
    return PALETTE[i][1] + (255,)


def svg(art):
    """The art as squares: one rectangle per run of equal pixels in a row,
    stretched down over the rows below that repeat it, so no seam shows
    between rows when a desktop scales it."""
    height, width = len(art), len(art[0])
    runs = []  # (y, x, width, colour) of each run, row by row
    for y in range(height):
        x = 0
        while x < width:
            colour = rgba(art, x, y)
            end = x + 1
            while end < width and rgba(art, end, y) == colour:
                end += 1
            if colour[3]:
                runs.append((y, x, end - x, colour))
            x = end
    open_rects = {}  # (x, width, colour) -> [top, rows], the rectangles still growing
    done = []
    for y in range(height + 1):
        row = {(x, w, c) for (ry, x, w, c) in runs if ry == y}
        for key in list(open_rects):
            if key not in row:
                done.append((open_rects.pop(key), key))
        for key in row:
            if key in open_rects:
                open_rects[key][1] += 1
            else:
                open_rects[key] = [y, 1]
    rects = [
        f'  <rect x="{x}" y="{top}" width="{w}" height="{rows}" fill="#%02x%02x%02x"/>'
        % colour[:3]
        for (top, rows), (x, w, colour) in sorted(done, key=lambda r: (r[0][0], r[1][0]))
    ]
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">\n' + "\n".join(rects) + "\n</svg>\n"
    )


def scaled_png(art, size):
    """The art rendered at size x size: each pixel mixes the art's pixels under
    it by covered area (premultiplied alpha), as an SVG renderer draws it."""
    height, width = len(art), len(art[0])
    pixels = [[rgba(art, x, y) for x in range(width)] for y in range(height)]
    raw = bytearray()
    for ty in range(size):
        raw.append(0)
        y0, y1 = ty * height / size, (ty + 1) * height / size
        for tx in range(size):
            x0, x1 = tx * width / size, (tx + 1) * width / size
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(int(y0), min(height, int(y1 + 0.999999))):
                cover_y = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(width, int(x1 + 0.999999))):
                    cover = cover_y * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = pixels[sy][sx]
                    weight = cover * a / 255
                    total[0] += r * weight
                    total[1] += g * weight
                    total[2] += b * weight
                    total[3] += weight
            area = (x1 - x0) * (y1 - y0)
            alpha = total[3] / area
            if alpha <= 0:
                raw += bytes(4)
                continue
            raw += bytes(round(c / total[3]) for c in total[:3])
            raw.append(round(alpha * 255))
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    files = {"32x32.png": png(ART_32), "16x16.png": png(ART_16)}
    files["kestrin.svg"] = svg(ART_32).encode()
    for size in (48, 64, 128):
        files[f"{size}x{size}.png"] = scaled_png(ART_32, size)
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
