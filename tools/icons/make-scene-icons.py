#!/usr/bin/env python3
"""Draws the Scene menu's own tool-bar icons (32 x 32 RGBA PNG) into
src/Interface/resources/Icons, with the drawing helpers of make-icons.py."""
import math
import os
import runpy
import sys

icons = runpy.run_path(os.path.join(os.path.dirname(__file__), "make-icons.py"))
canvas, put, rect, disc, line, triangle, png = (icons[n] for n in ("canvas", "put", "rect", "disc", "line",
                                                                   "triangle", "png"))
BLUE, GREEN, RED, GREY, YELLOW, WHITE, ORANGE, PURPLE = (
    icons[n] for n in ("BLUE", "GREEN", "RED", "GREY", "YELLOW", "WHITE", "ORANGE", "PURPLE"))
DARK = (60, 60, 60)


def arc(img, cx, cy, r, a0, a1, w, rgb):
    n = 48
    for i in range(n + 1):
        a = a0 + (a1 - a0) * i / n
        disc(img, cx + r * math.cos(a), cy - r * math.sin(a), w / 2, rgb)


def box(img, x0, y0, x1, y1, w, rgb):
    """A box in a simple oblique view."""
    d = 6
    for a, b in (((x0, y0), (x1, y0)), ((x1, y0), (x1, y1)), ((x1, y1), (x0, y1)), ((x0, y1), (x0, y0)),
                 ((x0 + d, y0 - d), (x1 + d, y0 - d)), ((x1 + d, y0 - d), (x1 + d, y1 - d)),
                 ((x0, y0), (x0 + d, y0 - d)), ((x1, y0), (x1 + d, y0 - d)), ((x1, y1), (x1 + d, y1 - d))):
        line(img, a[0], a[1], b[0], b[1], w, rgb)


def mesh(img, fill, edges):
    triangle(img, [(3, 27), (16, 4), (29, 27)], fill)
    if edges:
        for a, b in (((9, 16), (23, 16)), ((9, 16), (16, 27)), ((23, 16), (16, 27))):
            line(img, a[0], a[1], b[0], b[1], 1.6, edges)


def draw(name):
    img = canvas()
    if name == "Orbit":
        disc(img, 16, 16, 4, ORANGE)
        arc(img, 16, 16, 11, 0.3, 2 * math.pi - 0.6, 2.4, BLUE)
        triangle(img, [(27, 10), (30, 19), (22, 17)], BLUE)
    elif name == "Pivot":
        line(img, 16, 4, 16, 28, 2, GREY)
        line(img, 4, 16, 28, 16, 2, GREY)
        disc(img, 16, 16, 4, RED)
        arc(img, 16, 16, 10, 0.4, 2.7, 2.4, BLUE)
    elif name == "Wasd":
        for x, y in ((12, 4), (3, 17), (12, 17), (21, 17)):
            rect(img, x, y, x + 9, y + 10, GREY)
            rect(img, x + 2, y + 2, x + 7, y + 8, WHITE)
    elif name == "TurnLightOnOff":
        disc(img, 16, 12, 9, YELLOW)
        rect(img, 12, 20, 20, 27, GREY)
        rect(img, 13, 27, 19, 29, DARK)
    elif name == "ShowSparsePointCloud":
        for cx, cy in ((6, 8), (15, 5), (25, 9), (9, 17), (21, 16), (14, 25), (26, 24), (5, 27)):
            disc(img, cx, cy, 2, BLUE)
    elif name == "ShowDensePointCloud":
        for i in range(60):
            a = i * 2.4
            r = 1 + 13 * math.sqrt(i / 60)
            disc(img, 16 + r * math.cos(a), 16 + r * math.sin(a), 1.4, GREEN)
    elif name == "ShowMesh":
        mesh(img, GREY, WHITE)
    elif name == "ShowTexturedMesh":
        mesh(img, ORANGE, None)
        rect(img, 12, 18, 20, 25, GREEN)
    elif name == "WireframeOnOff":
        for a, b in (((3, 27), (16, 4)), ((16, 4), (29, 27)), ((29, 27), (3, 27)), ((9, 16), (23, 16)),
                     ((9, 16), (16, 27)), ((23, 16), (16, 27))):
            line(img, a[0], a[1], b[0], b[1], 1.8, BLUE)
    elif name == "MeshColorOnOff":
        triangle(img, [(3, 27), (16, 4), (16, 27)], RED)
        triangle(img, [(16, 4), (29, 27), (16, 27)], GREEN)
        triangle(img, [(9, 16), (23, 16), (16, 27)], BLUE)
    elif name == "UniformColorOnOff":
        mesh(img, PURPLE, None)
    elif name == "Culling":
        triangle(img, [(3, 27), (16, 4), (29, 27)], GREY)
        line(img, 5, 5, 27, 27, 3, RED)
    elif name == "Volume":
        box(img, 5, 12, 21, 28, 1.5, BLUE)
        rect(img, 6, 20, 21, 28, (120, 180, 230))
    elif name == "BBShowHide":
        box(img, 5, 12, 21, 28, 2, ORANGE)
    elif name == "BBTranslate":
        box(img, 4, 14, 16, 26, 1.5, ORANGE)
        line(img, 16, 16, 28, 16, 2.4, RED)
        triangle(img, [(30, 16), (24, 11), (24, 21)], RED)
    elif name == "BBRotate":
        box(img, 7, 14, 19, 26, 1.5, ORANGE)
        arc(img, 16, 17, 12, 0.2, 2.9, 2.2, GREEN)
    elif name == "BBScale":
        box(img, 4, 16, 14, 26, 1.5, ORANGE)
        line(img, 15, 17, 27, 5, 2.4, BLUE)
        triangle(img, [(29, 3), (21, 5), (27, 11)], BLUE)
    elif name == "BBReset":
        box(img, 6, 14, 20, 28, 1.5, ORANGE)
        arc(img, 22, 10, 6, -0.5, 3.6, 2.2, GREY)
        triangle(img, [(12, 8), (19, 8), (16, 14)], GREY)
    else:
        sys.exit("unknown icon " + name)
    return img


NAMES = ["Orbit", "Pivot", "Wasd", "TurnLightOnOff", "ShowSparsePointCloud", "ShowDensePointCloud", "ShowMesh",
         "ShowTexturedMesh", "WireframeOnOff", "MeshColorOnOff", "UniformColorOnOff", "Culling", "Volume",
         "BBShowHide", "BBTranslate", "BBRotate", "BBScale", "BBReset"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "Icons")
    for n in NAMES:
        png(os.path.join(out, n + ".png"), draw(n))
