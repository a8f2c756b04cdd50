#!/usr/bin/env python3
"""Helpers of bench/poisson-peers.sh: inputs, the Open3D run and errors."""
import math
import struct
import sys

import numpy as np


def make_sphere(path, n):
    # The generator of poisson_mesher's "sphere:N" input.
    state = 7

    def nxt():
        nonlocal state
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        return (state >> 16) & 0x7FFF

    pts = np.empty((n, 3), dtype=np.float32)
    for i in range(n):
        u = (nxt() * 32768.0 + nxt()) / (32768.0 * 32768.0)
        w = (nxt() * 32768.0 + nxt()) / (32768.0 * 32768.0)
        z = 2 * u - 1
        phi = 2 * math.pi * w
        s = math.sqrt(max(0.0, 1 - z * z))
        pts[i] = (s * math.cos(phi), s * math.sin(phi), z)
    write_points(path, pts, pts)


def write_points(path, pts, normals):
    n = len(pts)
    with open(path, "wb") as f:
        f.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\n" % n).encode())
        for name in ("x", "y", "z", "nx", "ny", "nz"):
            f.write(("property float %s\n" % name).encode())
        for name in ("red", "green", "blue"):
            f.write(("property uchar %s\n" % name).encode())
        f.write(b"end_header\n")
        rec = np.zeros(n, dtype=[("p", "<f4", 3), ("n", "<f4", 3), ("c", "u1", 3)])
        rec["p"] = pts
        rec["n"] = normals
        rec["c"] = 128
        f.write(rec.tobytes())


def xyz_to_ply(src, dst):
    data = np.loadtxt(src, dtype=np.float64)
    write_points(dst, data[:, :3].astype(np.float32), data[:, 3:6].astype(np.float32))


def read_vertices(path):
    import open3d as o3d
    mesh = o3d.io.read_triangle_mesh(path)
    v = np.asarray(mesh.vertices)
    if len(v) == 0:
        v = np.asarray(o3d.io.read_point_cloud(path).points)
    return v


def error(path, kind, points):
    v = read_vertices(path)
    if len(v) == 0:
        return "no vertices"
    if kind == "sphere":
        e = np.linalg.norm(v, axis=1) - 1.0
        return "RMS %.2e R, mean %+.2e R, %d vertices" % (math.sqrt(float(np.mean(e * e))), float(np.mean(e)), len(v))
    import open3d as o3d
    src = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(v))
    ref = o3d.io.read_point_cloud(points)
    d = np.asarray(src.compute_point_cloud_distance(ref))
    extent = np.linalg.norm(np.asarray(ref.get_max_bound()) - np.asarray(ref.get_min_bound()))
    return "mean distance %.2e of the diagonal, %d vertices" % (float(np.mean(d)) / extent, len(v))


def open3d_run(src, dst, depth, threads):
    import open3d as o3d
    pcd = o3d.io.read_point_cloud(src)
    mesh, _ = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(
        pcd, depth=int(depth), scale=1.1, linear_fit=False, n_threads=int(threads))
    o3d.io.write_triangle_mesh(dst, mesh)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "make-sphere":
        make_sphere(sys.argv[2], int(sys.argv[3]))
    elif cmd == "xyz-to-ply":
        xyz_to_ply(sys.argv[2], sys.argv[3])
    elif cmd == "error":
        print(error(sys.argv[2], sys.argv[3], sys.argv[4]))
    elif cmd == "open3d":
        open3d_run(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
