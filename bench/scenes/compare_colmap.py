#!/usr/bin/env python3
"""Compares a COLMAP text model with a rendered scene's ground truth:
registered views, mean reprojection error, and the angle between estimated
and true relative rotations over all pairs of registered views (free of the
model's gauge).

    compare_colmap.py SCENE_FOLDER COLMAP_TEXT_MODEL_FOLDER
"""
import math
import os
import sys


def quat_to_matrix(w, x, y, z):
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def transpose(a):
    return [[a[j][i] for j in range(3)] for i in range(3)]


def angle(a, b):
    """Angle in degrees of the rotation a b^T."""
    m = mul(a, transpose(b))
    c = (m[0][0] + m[1][1] + m[2][2] - 1) / 2
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def truth(folder):
    rotations = {}
    with open(os.path.join(folder, "cameras.txt")) as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    for line in lines[1:]:
        w = line.split()
        v = [float(x) for x in w[1:]]
        rotations[w[0]] = [v[9:12], v[12:15], v[15:18]]
    return rotations


def model(folder):
    rotations = {}
    with open(os.path.join(folder, "images.txt")) as f:
        lines = [l for l in f if not l.startswith("#")]
    for line in lines[0::2]:
        w = line.split()
        if len(w) < 10:
            continue
        rotations[w[9]] = quat_to_matrix(*[float(x) for x in w[1:5]])
    errors = []
    with open(os.path.join(folder, "points3D.txt")) as f:
        for line in f:
            if not line.startswith("#") and line.strip():
                errors.append(float(line.split()[7]))
    return rotations, errors


def main():
    gt = truth(sys.argv[1])
    est, point_errors = model(sys.argv[2])
    names = sorted(n for n in est if n in gt)
    pairs = [angle(mul(est[b], transpose(est[a])), mul(gt[b], transpose(gt[a])))
             for i, a in enumerate(names) for b in names[i + 1:]]
    pairs.sort()
    median = pairs[len(pairs) // 2] if pairs else float("nan")
    mean_error = sum(point_errors) / len(point_errors) if point_errors else float("nan")
    print("registered %d of %d, %d points, mean reprojection error %.3f px, "
          "relative rotation error median %.4f deg, max %.4f deg" % (
              len(names), len(gt), len(point_errors), mean_error, median, pairs[-1] if pairs else float("nan")))


if __name__ == "__main__":
    main()
