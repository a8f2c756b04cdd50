#!/usr/bin/env python3
"""Draws the project panel's own icons (32 x 32 RGBA PNG) into
src/Interface/resources/Icons, with the drawing helpers of make-icons.py."""
import math
import os
import runpy
import sys

icons = runpy.run_path(os.path.join(os.path.dirname(__file__), "make-icons.py"))
canvas, put, rect, disc, line, triangle, png = (icons[n] for n in ("canvas", "put", "rect", "disc", "line",
                                                                   "triangle", "png"))
BLUE, GREEN, RED, GREY, YELLOW, WHITE, ORANGE, PURPLE = (icons[n] for n in ("BLUE", "GREEN", "RED", "GREY", "YELLOW",
                                                                            "WHITE", "ORANGE", "PURPLE"))


def camera(img, rgb):
    rect(img, 4, 10, 28, 26, rgb)
    rect(img, 10, 7, 18, 10, rgb)
    disc(img, 16, 18, 5, WHITE)
    disc(img, 16, 18, 3, rgb)


def dots(img, step, rgb):
    for y in range(5, 28, step):
        for x in range(5 + (y // step) % 2 * (step // 2), 28, step):
            disc(img, x, y, 1.6, rgb)


def mesh(img, rgb):
    pts = [(4, 26), (16, 4), (28, 26), (16, 18)]
    triangle(img, [pts[0], pts[1], pts[3]], rgb)
    triangle(img, [pts[1], pts[2], pts[3]], tuple(min(255, c + 40) for c in rgb))
    triangle(img, [pts[0], pts[3], pts[2]], tuple(max(0, c - 40) for c in rgb))


def export_arrow(img):
    line(img, 18, 24, 28, 14, 3, ORANGE)
    triangle(img, [(30, 12), (22, 13), (29, 20)], ORANGE)


def draw(name):
    img = canvas()
    if name == "CameraList":
        camera(img, GREY)
    elif name == "PointCloudList":
        dots(img, 6, BLUE)
    elif name == "DensePointCloudList":
        dots(img, 3, GREEN)
    elif name == "MeshesList":
        mesh(img, GREY)
    elif name == "TexturedMeshesList":
        mesh(img, ORANGE)
    elif name == "DrawingElementList":
        pts = [(4, 24), (11, 10), (18, 20), (27, 6)]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            line(img, x0, y0, x1, y1, 3, PURPLE)
        for x, y in pts:
            disc(img, x, y, 2.5, ORANGE)
    elif name == "ExportZuZ":
        camera(img, GREY)
        export_arrow(img)
    elif name == "ExportStereoPoints":
        dots(img, 4, GREEN)
        export_arrow(img)
    elif name == "ExportMesh":
        mesh(img, GREY)
        export_arrow(img)
    elif name == "ExportTexturedMesh":
        mesh(img, ORANGE)
        export_arrow(img)
    elif name == "Screenshot":
        camera(img, BLUE)
        disc(img, 24, 12, 2, YELLOW)
    elif name == "Remove":
        line(img, 7, 7, 25, 25, 5, RED)
        line(img, 25, 7, 7, 25, 5, RED)
    elif name == "Properties":
        rect(img, 6, 4, 26, 28, WHITE)
        for y in (9, 14, 19, 24):
            rect(img, 9, y, 23, y + 2, GREY)
    else:
        sys.exit("unknown icon " + name)
    return img


NAMES = ["CameraList", "PointCloudList", "DensePointCloudList", "MeshesList", "TexturedMeshesList",
         "DrawingElementList", "ExportZuZ", "ExportStereoPoints", "ExportMesh", "ExportTexturedMesh",
         "Screenshot", "Remove", "Properties"]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "Icons")
    for n in NAMES:
        png(os.path.join(out, n + ".png"), draw(n))
