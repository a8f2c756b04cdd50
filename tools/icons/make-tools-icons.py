#!/usr/bin/env python3
"""Draws the Tools menu's own tool-bar icons (32 x 32 RGBA PNG) into
src/Interface/resources/Icons, with the drawing helpers of make-icons.py."""
import math
import os
import runpy
import sys

icons = runpy.run_path(os.path.join(os.path.dirname(__file__), "make-icons.py"))
canvas, put, rect, disc, line, triangle, png = (icons[n] for n in ("canvas", "put", "rect", "disc", "line",
                                                                   "triangle", "png"))
BLUE, GREEN, RED, GREY, YELLOW, WHITE, ORANGE = (icons[n] for n in ("BLUE", "GREEN", "RED", "GREY", "YELLOW",
                                                                    "WHITE", "ORANGE"))


def arrow_up(img, x, y0, y1, rgb):
    line(img, x, y1, x, y0 + 5, 3, rgb)
    triangle(img, [(x - 5, y0 + 7), (x + 5, y0 + 7), (x, y0)], rgb)


def draw(name):
    img = canvas()
    if name == "WorldTransform":
        rect(img, 6, 6, 20, 20, GREY)
        line(img, 13, 13, 27, 27, 3, ORANGE)
        triangle(img, [(29, 29), (21, 27), (27, 21)], ORANGE)
    elif name == "UpVectorFrom2Points":
        disc(img, 16, 27, 3.5, GREEN)
        disc(img, 16, 5, 3.5, GREEN)
        arrow_up(img, 16, 8, 24, BLUE)
    elif name == "UpVectorFromTriangle":
        triangle(img, [(3, 29), (29, 29), (16, 19)], GREY)
        arrow_up(img, 16, 2, 24, BLUE)
    elif name == "OrientWithThreePoints":
        line(img, 5, 27, 28, 27, 3, RED)
        line(img, 5, 27, 5, 4, 3, GREEN)
        for cx, cy in ((5, 27), (28, 27), (5, 4)):
            disc(img, cx, cy, 3, BLUE)
    elif name == "ConfidenceOnOff":
        for i in range(8):
            c = (int(200 - 20 * i), int(50 + 20 * i), 50)
            rect(img, 4 + 3 * i, 24 - 2 * i, 7 + 3 * i, 28, c)
    elif name == "Console":
        rect(img, 3, 5, 29, 27, (40, 40, 40))
        line(img, 7, 10, 12, 15, 2, GREEN)
        line(img, 12, 15, 7, 20, 2, GREEN)
        rect(img, 14, 20, 22, 22, GREEN)
    elif name == "Options":
        for i in range(8):
            a = math.pi * i / 4
            disc(img, 16 + 11 * math.cos(a), 16 + 11 * math.sin(a), 3.5, GREY)
        disc(img, 16, 16, 10, GREY)
        disc(img, 16, 16, 4, WHITE)
    else:
        sys.exit("unknown icon " + name)
    return img


NAMES = ["WorldTransform", "UpVectorFrom2Points", "UpVectorFromTriangle", "OrientWithThreePoints",
         "ConfidenceOnOff", "Console", "Options"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "Icons")
    for n in NAMES:
        png(os.path.join(out, n + ".png"), draw(n))
