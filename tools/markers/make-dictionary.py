#!/usr/bin/env python3
"""Writes the coded-target dictionary, MarkersDictionary4x4.mib: 4 x 4 cell
codes (0 or 255), one depth slice per marker, in the MIB021 image format
(unsigned char, 1 channel). The codes are chosen greedily in a fixed order:
each differs from every other code, in each of its four rotations, in at
least MIN_DISTANCE cells, and from its own rotations in at least
MIN_SELF_DISTANCE cells, so that a detector can tell them and their
orientation apart."""
import os
import struct
import sys

SIDE = 4
COUNT = 28
MIN_DISTANCE = 5
MIN_SELF_DISTANCE = 5


def cells(code):
    return [(code >> i) & 1 for i in range(SIDE * SIDE)]


def rotate(bits):
    # 90 degrees clockwise: (x, y) -> (SIDE - 1 - y, x)
    out = [0] * (SIDE * SIDE)
    for y in range(SIDE):
        for x in range(SIDE):
            out[x * SIDE + (SIDE - 1 - y)] = bits[y * SIDE + x]
    return out


def rotations(bits):
    r = [bits]
    for _ in range(3):
        r.append(rotate(r[-1]))
    return r


def distance(a, b):
    return sum(x != y for x, y in zip(a, b))


def choose():
    chosen = []
    # A fixed walk through all codes (a full-period step modulo 2^16).
    code = 0
    for _ in range(1 << 16):
        code = (code + 40503) & 0xFFFF
        bits = cells(code)
        ones = sum(bits)
        if ones < 5 or ones > 11:
            continue
        rots = rotations(bits)
        if min(distance(bits, r) for r in rots[1:]) < MIN_SELF_DISTANCE:
            continue
        if all(min(distance(r, c) for r in rots) >= MIN_DISTANCE for c in chosen):
            chosen.append(bits)
            if len(chosen) == COUNT:
                break
    return chosen


def write(path, codes):
    pixels = bytes(255 * b for bits in codes for b in bits)
    header = b"MIB021" + bytes([0]) + struct.pack("<IIII", SIDE, SIDE, len(codes), 1) + bytes([0])
    header += struct.pack("<I", len(pixels)) + bytes(32)
    with open(path, "wb") as f:
        f.write(header + pixels)


if __name__ == "__main__":
    codes = choose()
    if len(codes) < COUNT:
        sys.exit("only %d codes found" % len(codes))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "src", "Interface", "resources", "MarkersDictionary4x4.mib")
    write(out, codes)
