#!/usr/bin/env python3
"""Draws the result pictures shown in the help pages (resources/help/images/result0.png ...
result7.png): two shaded squares, left for Minimum Required and right for Preferred HTML Code,
green for found, red for not found, grey for no result, or the words "Bad URL" for picture 5.
The pictures follow the 40 x 16 layout of the site list and are written at twice that size so
that they stay sharp in the help window. Only the standard library is used; run it again after
changing a colour, and commit the PNG files."""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT, SCALE = 40, 16, 2

# (light, dark) ends of each square's shading, top-left to bottom-right.
COLOURS = {
    "green": ((0x8B, 0xE0, 0x7F), (0x1E, 0x8A, 0x2C)),
    "red": ((0xFF, 0x8C, 0x7E), (0xC0, 0x1C, 0x17)),
    "grey": ((0xE2, 0xE2, 0xE2), (0x96, 0x96, 0x96)),
}
PICTURES = {
    0: ("grey", "grey"),
    1: ("red", "red"),
    2: ("green", "green"),
    3: ("red", "green"),
    4: ("green", "red"),
    6: ("red", "grey"),
    7: ("green", "grey"),
}

# Pixel letters, 4 wide and 7 high, for the words of picture 5.
GLYPHS = {
    "B": ["###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."],
    "a": ["....", "....", ".##.", "...#", ".###", "#..#", ".###"],
    "d": ["...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"],
    "U": ["#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "R": ["###.", "#..#", "#..#", "###.", "#.#.", "#..#", "#..#"],
    "L": ["#...", "#...", "#...", "#...", "#...", "#...", "####"],
    " ": ["..", "..", "..", "..", "..", "..", ".."],
}
BAD_URL_RED = (0xD0, 0x10, 0x10)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def square(pixels, left, colour):
    light, dark = COLOURS[colour]
    top, size_x, size_y = 1, 15, 14
    for y in range(size_y):
        for x in range(size_x):
            t = (x + y) / (size_x + size_y - 2)
            edge = x in (0, size_x - 1) or y in (0, size_y - 1)
            rgb = mix(light, dark, min(1.0, t + 0.35)) if edge else mix(light, dark, t)
            pixels[top + y][left + x] = rgb + (255,)


def words(pixels, text):
    width = sum(len(GLYPHS[c][0]) + 1 for c in text) - 1
    x = (WIDTH - width) // 2
    top = (HEIGHT - 7) // 2
    for c in text:
        glyph = GLYPHS[c]
        for gy, row in enumerate(glyph):
            for gx, cell in enumerate(row):
                if cell == "#":
                    pixels[top + gy][x + gx] = BAD_URL_RED + (255,)
        x += len(glyph[0]) + 1


def png(pixels):
    rows = []
    for row in pixels:
        line = bytearray([0])
        for rgba in row:
            line += bytes(rgba) * SCALE
        rows.extend([bytes(line)] * SCALE)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH * SCALE, HEIGHT * SCALE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "help", "images")
    os.makedirs(out, exist_ok=True)
    for index in range(8):
        pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
        if index == 5:
            words(pixels, "Bad URL")
        else:
            left, right = PICTURES[index]
            square(pixels, 1, left)
            square(pixels, 23, right)
        with open(os.path.join(out, f"result{index}.png"), "wb") as f:
            f.write(png(pixels))


if __name__ == "__main__":
    main()
