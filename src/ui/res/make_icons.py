#!/usr/bin/env python3
"""Writes the program icon, 32x32.png and 16x16.png, from the pixel art below.

The icon is an 8-pin EEPROM wired to a parallel-port connector: the yellow
wire is SDA, the green one SCL. Each image uses the 16 colours of the classic
16-colour palette (4-bit indexed PNG); fuchsia is the transparent colour.
Run it from anywhere after changing the art; it rewrites the PNGs beside it.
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


def png(art):
    # Inside the connector shell the blank face is black.
    index = {char: i for i, (char, _) in enumerate(PALETTE)}
    index[" "] = index["K"]
    height, width = len(art), len(art[0])
    assert all(len(row) == width for row in art), "every row needs the same width"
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, art in (("32x32.png", ART_32), ("16x16.png", ART_16)):
        with open(os.path.join(here, name), "wb") as out:
            out.write(png(art))


if __name__ == "__main__":
    main()
