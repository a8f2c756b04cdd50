#!/usr/bin/env python3
"""Draws the main window's own tool-bar icons (32 x 32 RGBA PNG) into
src/Interface/resources/Icons. Simple flat shapes, written with zlib only."""
import math
import os
import struct
import sys
import zlib

SIZE = 32


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def canvas():
    return [[0] * (SIZE * 4) for _ in range(SIZE)]


def put(img, x, y, rgb):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][4 * x:4 * x + 4] = [rgb[0], rgb[1], rgb[2], 255]


def rect(img, x0, y0, x1, y1, rgb):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(img, x, y, rgb)


def disc(img, cx, cy, r, rgb):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                put(img, x, y, rgb)


def line(img, x0, y0, x1, y1, w, rgb):
    n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(n + 1):
        t = i / n
        disc(img, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, w / 2, rgb)


def triangle(img, pts, rgb):
    (ax, ay), (bx, by), (cx, cy) = pts
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by)
            d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy)
            d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay)
            if (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0):
                put(img, x, y, rgb)


BLUE, GREEN, RED, GREY, YELLOW, WHITE, ORANGE, PURPLE = (
    (40, 110, 200), (50, 160, 70), (200, 50, 50), (110, 110, 110), (230, 180, 40), (250, 250, 250),
    (230, 120, 30), (130, 70, 170))
DARK = (70, 70, 70)


def folder(img):
    rect(img, 3, 8, 14, 12, YELLOW)
    rect(img, 3, 11, 29, 26, YELLOW)
    rect(img, 3, 25, 29, 27, ORANGE)


def disk(img, rgb):
    rect(img, 4, 4, 28, 28, rgb)
    rect(img, 9, 4, 23, 12, WHITE)
    rect(img, 9, 18, 23, 28, GREY)


def draw(name):
    img = canvas()
    if name == "Open":
        folder(img)
    elif name == "Clear":
        line(img, 7, 7, 25, 25, 5, RED)
        line(img, 25, 7, 7, 25, 5, RED)
    elif name == "Import":
        rect(img, 5, 20, 27, 28, GREY)
        rect(img, 13, 3, 19, 15, BLUE)
        triangle(img, [(8, 14), (24, 14), (16, 23)], BLUE)
    elif name == "TivoraFromCorvane":
        # A photo with the masked object cut out.
        rect(img, 3, 6, 29, 26, GREY)
        disc(img, 16, 16, 8, PURPLE)
        rect(img, 3, 22, 29, 26, WHITE)
    elif name == "Save":
        disk(img, BLUE)
    elif name == "SaveAs":
        disk(img, BLUE)
        line(img, 16, 28, 28, 16, 4, ORANGE)
    elif name == "Quit":
        rect(img, 6, 4, 20, 28, GREY)
        rect(img, 16, 13, 26, 19, RED)
        triangle(img, [(24, 9), (24, 23), (31, 16)], RED)
    elif name == "EmptyHistory":
        disc(img, 16, 16, 12, GREEN)
        disc(img, 16, 16, 8, WHITE)
    elif name == "SfMWizard":
        for cx, cy in ((8, 9), (24, 9), (16, 24)):
            disc(img, cx, cy, 5, BLUE)
        line(img, 8, 9, 24, 9, 2, GREY)
        line(img, 24, 9, 16, 24, 2, GREY)
        line(img, 16, 24, 8, 9, 2, GREY)
    elif name == "StereoWizard":
        for i in range(36):
            a = i * 2.4
            r = 2 + 11 * math.sqrt(i / 36)
            disc(img, 16 + r * math.cos(a), 16 + r * math.sin(a), 1.6, GREEN)
    elif name == "MeshWizard":
        triangle(img, [(4, 27), (16, 5), (28, 27)], PURPLE)
        line(img, 10, 16, 22, 16, 2, WHITE)
        line(img, 10, 16, 16, 27, 2, WHITE)
        line(img, 22, 16, 16, 27, 2, WHITE)
    elif name == "TexturedMeshWizard":
        triangle(img, [(4, 27), (16, 5), (28, 27)], ORANGE)
        rect(img, 12, 17, 20, 25, GREEN)
    elif name == "AddPhotosToWS":
        rect(img, 3, 7, 25, 25, GREY)
        rect(img, 5, 9, 23, 23, (120, 180, 230))
        triangle(img, [(6, 22), (13, 13), (20, 22)], GREEN)
        rect(img, 22, 18, 30, 22, ORANGE)
        rect(img, 24, 16, 28, 24, ORANGE)
    elif name in ("Undo", "Redo"):
        # A curved arrow: left for undo, mirrored for redo.
        for i in range(40):
            a = math.pi * i / 39
            disc(img, 16 + 9 * math.cos(a), 20 - 9 * math.sin(a), 2, BLUE)
        triangle(img, [(1, 18), (13, 18), (7, 27)], BLUE)
        if name == "Redo":
            img = [row[:] for row in img]
            for y in range(SIZE):
                px = [img[y][4 * x:4 * x + 4] for x in range(SIZE)]
                img[y] = [v for p in reversed(px) for v in p]
    elif name == "SelectPoints":
        for x in range(4, 28, 2):
            put(img, x, 5, GREY)
            put(img, x, 26, GREY)
        for y in range(5, 27, 2):
            put(img, 4, y, GREY)
            put(img, 27, y, GREY)
        for cx, cy in ((10, 11), (20, 14), (13, 20), (22, 21)):
            disc(img, cx, cy, 2.5, GREEN)
    elif name == "SelectPoly":
        pts = [(5, 8), (24, 4), (28, 22), (12, 27)]
        for a, b in zip(pts, pts[1:] + pts[:1]):
            line(img, a[0], a[1], b[0], b[1], 1.5, GREY)
        for cx, cy in ((13, 12), (20, 16), (15, 20)):
            disc(img, cx, cy, 2.5, GREEN)
    elif name == "DeleteSelectedPoints":
        for cx, cy in ((8, 8), (24, 9), (9, 24), (23, 23)):
            disc(img, cx, cy, 2.5, GREEN)
        line(img, 10, 10, 22, 22, 4, RED)
        line(img, 22, 10, 10, 22, 4, RED)
    elif name == "InverseSelection":
        rect(img, 4, 4, 16, 28, GREEN)
        rect(img, 16, 4, 28, 28, GREY)
        rect(img, 8, 14, 24, 18, WHITE)
    elif name == "ColorSelection":
        disc(img, 11, 12, 7, RED)
        disc(img, 21, 12, 7, GREEN)
        disc(img, 16, 21, 7, BLUE)
    elif name == "SelectByPlane":
        triangle(img, [(2, 24), (12, 12), (30, 24)], (120, 180, 230))
        triangle(img, [(12, 12), (30, 12), (30, 24)], (120, 180, 230))
        for cx, cy in ((10, 6), (22, 6), (16, 29)):
            disc(img, cx, cy, 2, GREEN)
    elif name == "SelectByTriangle":
        triangle(img, [(4, 27), (16, 5), (28, 27)], GREY)
        triangle(img, [(10, 22), (16, 12), (22, 22)], GREEN)
    elif name in ("LayerCopy", "LayerCut"):
        rect(img, 4, 4, 20, 20, GREY)
        rect(img, 12, 12, 28, 28, GREEN if name == "LayerCopy" else ORANGE)
        if name == "LayerCut":
            line(img, 14, 26, 26, 14, 2, WHITE)
    elif name == "Help":
        disc(img, 16, 16, 13, BLUE)
        for i in range(30):
            a = math.pi * (1.1 - 1.5 * i / 29)
            disc(img, 16 + 5 * math.cos(a), 12 - 5 * math.sin(a), 1.8, WHITE)
        rect(img, 15, 16, 18, 21, WHITE)
        disc(img, 16.5, 24.5, 2, WHITE)
    elif name in ("ZoomInGrayscale", "ZoomOutGrayscale"):
        # A magnifier with a plus or a minus.
        disc(img, 13, 13, 10, DARK)
        disc(img, 13, 13, 7.5, WHITE)
        line(img, 20, 20, 28, 28, 4, DARK)
        rect(img, 9, 12, 18, 15, DARK)
        if name == "ZoomInGrayscale":
            rect(img, 12, 9, 15, 18, DARK)
    elif name == "FitInViewGrayscale":
        # Four corners around a frame.
        rect(img, 10, 10, 22, 22, GREY)
        for x0, y0, sx, sy in ((3, 3, 1, 1), (28, 3, -1, 1), (3, 28, 1, -1), (28, 28, -1, -1)):
            line(img, x0, y0, x0 + 6 * sx, y0, 2.5, DARK)
            line(img, x0, y0, x0, y0 + 6 * sy, 2.5, DARK)
    elif name in ("Locked", "Unlocked"):
        # A padlock: the body, and the shackle closed or swung open.
        rect(img, 7, 15, 25, 28, GREY)
        rect(img, 15, 19, 17, 24, WHITE)
        shift = 0 if name == "Locked" else 8
        for i in range(40):
            a = math.pi * i / 39
            disc(img, 16 + shift + 6 * math.cos(a), 11 - 6 * math.sin(a), 1.4, GREY)
        rect(img, 9 + shift, 11, 12 + shift, 15 if name == "Locked" else 13, GREY)
        rect(img, 21 + shift, 11, 24 + shift, 15, GREY)
    elif name in ("LeftArrow", "RightArrow"):
        # The find bar's previous and next buttons.
        if name == "RightArrow":
            rect(img, 5, 13, 18, 19, GREY)
            triangle(img, [(17, 6), (17, 26), (28, 16)], GREY)
        else:
            rect(img, 14, 13, 27, 19, GREY)
            triangle(img, [(15, 6), (15, 26), (4, 16)], GREY)
    elif name == "PlayAnimation":
        triangle(img, [(9, 5), (9, 27), (27, 16)], GREEN)
    elif name == "StopAnimation":
        rect(img, 7, 7, 25, 25, RED)
    elif name == "RecordAnimation":
        disc(img, 16, 16, 10, RED)
    elif name == "LoopAnimation":
        # A circle of dots with an arrow head at its end.
        for i in range(48):
            a = 2 * math.pi * (0.1 + 0.8 * i / 47)
            disc(img, 16 + 10 * math.cos(a), 16 - 10 * math.sin(a), 1.8, BLUE)
        triangle(img, [(22, 2), (27, 12), (17, 11)], BLUE)
    elif name == "ShowKeypoints":
        # Two camera frustums on a path.
        line(img, 4, 24, 28, 8, 1.5, GREY)
        for cx, cy in ((8, 21), (22, 12)):
            triangle(img, [(cx - 5, cy - 5), (cx + 5, cy - 5), (cx, cy + 3)], YELLOW)
    elif name == "TivoraRefresh":
        # Two arrows chasing each other round a circle.
        for i in range(60):
            a = 2 * math.pi * i / 59
            if (i % 30) < 24:
                disc(img, 16 + 10 * math.cos(a), 16 - 10 * math.sin(a), 1.8, GREEN)
        triangle(img, [(21, 2), (21, 14), (30, 8)], GREEN)
        triangle(img, [(11, 18), (11, 30), (2, 24)], GREEN)
    else:
        sys.exit("unknown icon " + name)
    return img


NAMES = ["Open", "Clear", "Import", "TivoraFromCorvane", "Save", "SaveAs", "Quit", "EmptyHistory", "SfMWizard", "StereoWizard",
         "MeshWizard", "TexturedMeshWizard", "AddPhotosToWS", "Undo", "Redo", "SelectPoints", "SelectPoly",
         "DeleteSelectedPoints", "InverseSelection", "ColorSelection", "SelectByPlane", "SelectByTriangle",
         "LayerCopy", "LayerCut", "Help", "FitInViewGrayscale", "ZoomInGrayscale", "ZoomOutGrayscale", "Locked", "Unlocked",
         "LeftArrow", "RightArrow", "PlayAnimation", "StopAnimation", "RecordAnimation", "LoopAnimation", "ShowKeypoints",
         "TivoraRefresh"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "Icons")
    for n in NAMES:
        png(os.path.join(out, n + ".png"), draw(n))
