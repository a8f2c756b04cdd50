#!/usr/bin/python3
"""Helpers of bench/run-colmap-mapper.sh.

import <folder>: fills the COLMAP database <folder>/db.db (made by
database_creator) with one pinhole camera and the images and keypoints of
<folder>/truth.txt and <folder>/keypoints.txt.
compare <folder>: aligns the cameras of <folder>/images.txt (the mapper's
model as text) to the truth of truth.txt with a similarity and prints the
accuracy in the form incremental_bench uses.
"""
import math
import sqlite3
import struct
import sys

import numpy as np


def read_truth(folder):
    with open(f"{folder}/truth.txt") as f:
        w, h, fx, fy, cx, cy = f.readline().split()
        truth = {}
        for line in f:
            name, *v = line.split()
            q = np.array([float(x) for x in v[:4]])
            t = np.array([float(x) for x in v[4:7]])
            truth[name] = (q, t)
    return (int(w), int(h), float(fx), float(fy), float(cx), float(cy)), truth


def rotation(q):
    w, x, y, z = q / np.linalg.norm(q)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def import_folder(folder):
    (w, h, fx, fy, cx, cy), truth = read_truth(folder)
    db = sqlite3.connect(f"{folder}/db.db")
    # Model 1: PINHOLE (fx, fy, cx, cy); prior_focal_length 1: the focal length is known.
    db.execute("INSERT INTO cameras VALUES (?, ?, ?, ?, ?, ?)",
               (1, 1, w, h, struct.pack("<4d", fx, fy, cx, cy), 1))
    ids = {}
    with open(f"{folder}/keypoints.txt") as f:
        image_id = 0
        while True:
            head = f.readline()
            if not head:
                break
            name, count = head.split()
            count = int(count)
            image_id += 1
            ids[name] = image_id
            xy = np.array([[float(v) for v in f.readline().split()] for _ in range(count)], dtype=np.float32)
            xy = xy.reshape(count, 2)
            db.execute("INSERT INTO images (image_id, name, camera_id) VALUES (?, ?, 1)", (image_id, name))
            db.execute("INSERT INTO keypoints VALUES (?, ?, ?, ?)", (image_id, count, 2, xy.tobytes()))
    db.commit()
    db.close()


def umeyama(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    u, s, vt = np.linalg.svd(b.T @ a / len(src))
    d = np.eye(3)
    if np.linalg.det(u) * np.linalg.det(vt) < 0:
        d[2, 2] = -1
    r = u @ d @ vt
    scale = np.trace(np.diag(s) @ d) / (a ** 2).sum(1).mean()
    return scale, r, md - scale * r @ ms


def compare(folder):
    _, truth = read_truth(folder)
    est = {}
    with open(f"{folder}/images.txt") as f:
        lines = [l for l in f if not l.startswith("#")]
    for line in lines[0::2]:
        v = line.split()
        if len(v) < 10:
            continue
        est[v[9]] = (np.array([float(x) for x in v[1:5]]), np.array([float(x) for x in v[5:8]]))
    names = [n for n in truth if n in est]
    ct = np.array([-rotation(truth[n][0]).T @ truth[n][1] for n in names])
    ce = np.array([-rotation(est[n][0]).T @ est[n][1] for n in names])
    size = np.linalg.norm(ct.max(0) - ct.min(0))
    s, r, t = umeyama(ce, ct)
    centres = np.sort(np.linalg.norm((s * (r @ ce.T)).T + t - ct, axis=1) / size)
    angles = []
    for n in names:
        rc = rotation(est[n][0]) @ r.T
        c = (np.trace(rc.T @ rotation(truth[n][0])) - 1) / 2
        angles.append(math.degrees(math.acos(max(-1.0, min(1.0, c)))))
    angles.sort()
    errors, weights = [], []
    with open(f"{folder}/points3D.txt") as f:
        for line in f:
            if line.startswith("#"):
                continue
            v = line.split()
            errors.append(float(v[7]))
            weights.append((len(v) - 8) // 2)
    reprojection = float(np.average(errors, weights=weights)) if errors else 0.0
    print(f"colmap: {len(names)}/{len(truth)} cameras, median rotation {angles[len(angles) // 2]:.4f} deg, "
          f"median centre {centres[len(centres) // 2]:.5f} / max {centres[-1]:.5f} of the scene, "
          f"mean reprojection {reprojection:.3f} px")


if __name__ == "__main__":
    {"import": import_folder, "compare": compare}[sys.argv[1]](sys.argv[2])
