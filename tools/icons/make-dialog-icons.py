#!/usr/bin/env python3
"""Draws the icons of the image view, the list scale buttons, the photo
list's add and remove buttons and the ICP wizard's swap button (RGBA PNG)
into src/Interface/resources/Icons, with the drawing helpers of
make-icons.py. The rotation buttons show 64 x 64 icons: those are drawn at
32 and doubled."""
import math
import os
import runpy
import struct
import sys
import zlib

icons = runpy.run_path(os.path.join(os.path.dirname(__file__), "make-icons.py"))
canvas, rect, disc, line, triangle, png = (icons[n] for n in ("canvas", "rect", "disc", "line", "triangle", "png"))
BLUE, GREY, ORANGE, GREEN, RED, WHITE = (icons[n] for n in ("BLUE", "GREY", "ORANGE", "GREEN", "RED", "WHITE"))


def png_doubled(path, pixels):
    size = len(pixels) * 2
    rows = []
    for row in pixels:
        wide = []
        for x in range(0, len(row), 4):
            wide += row[x:x + 4] * 2
        rows += [wide, wide]
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def rotation(clockwise):
    img = canvas()
    # A photo frame with a three-quarter arc around it and the arrow head.
    rect(img, 11, 12, 21, 20, GREY)
    cx, cy, r = 16, 16, 11
    for i in range(0, 271, 3):
        a = math.radians(i - 90 if clockwise else 270 - i)
        disc(img, cx + r * math.cos(a), cy + r * math.sin(a), 1.5, BLUE)
    if clockwise:
        triangle(img, [(1, 17), (11, 17), (6, 11)], ORANGE)
    else:
        triangle(img, [(21, 17), (31, 17), (26, 11)], ORANGE)
    return img


def list_icon(kind):
    img = canvas()
    if kind == "Small":
        for y in (6, 14, 22):
            rect(img, 4, y, 9, y + 5, BLUE)
            rect(img, 12, y + 1, 28, y + 4, GREY)
    elif kind == "Medium":
        for y in (5, 18):
            for x in (5, 18):
                rect(img, x, y, x + 9, y + 9, BLUE)
    else:
        rect(img, 4, 4, 28, 28, BLUE)
    return img


def photo_icon(add):
    img = canvas()
    # A photo (sky, hill and sun) with a plus or a minus badge.
    rect(img, 2, 5, 24, 23, GREY)
    rect(img, 4, 7, 22, 21, BLUE)
    triangle(img, [(4, 21), (12, 12), (20, 21)], GREEN)
    disc(img, 18, 11, 2.5, ORANGE)
    disc(img, 23, 23, 8, GREEN if add else RED)
    rect(img, 18, 22, 29, 25, WHITE)
    if add:
        rect(img, 22, 18, 25, 29, WHITE)
    return img


def horizontal_swap():
    img = canvas()
    # Two opposite arrows, one above the other.
    line(img, 8, 11, 27, 11, 2.5, BLUE)
    triangle(img, [(1, 11), (10, 4), (10, 18)], BLUE)
    line(img, 5, 21, 24, 21, 2.5, ORANGE)
    triangle(img, [(31, 21), (22, 14), (22, 28)], ORANGE)
    return img


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "Icons")
    png_doubled(os.path.join(out, "RotateImageCW.png"), rotation(True))
    png_doubled(os.path.join(out, "RotateImageCCW.png"), rotation(False))
    for kind in ("Small", "Medium", "Large"):
        png(os.path.join(out, "List" + kind + ".png"), list_icon(kind))
    png(os.path.join(out, "AddImage.png"), photo_icon(True))
    png(os.path.join(out, "RemoveImage.png"), photo_icon(False))
    png(os.path.join(out, "HorizontalSwap.png"), horizontal_swap())
