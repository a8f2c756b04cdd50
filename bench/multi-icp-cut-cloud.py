#!/usr/bin/python3
"""Nine overlapping pieces of one real cloud, moved by known motions, for
bench/multi_icp_tool (sample, then default DIR 4).

    bench/multi-icp-cut-cloud.py CLOUD.ply DIR [--points N] [--noise S]
                                 [--radius R] [--move-from A] [--move-to B]
                                 [--seed K] [--axes AB]

CLOUD.ply is a point cloud (a dense cloud the program made) or a mesh (a
rendered scene's mesh.ply, sampled uniformly to N points, 900,000 by
default, with Gaussian noise of S, 0.001, of the box diagonal; with R the
points farther than R from the vertical axis through the origin are left
out: the ground a photo ring sees around its object). Its box is
cut into a 3 x 3 grid over x and y (AB, xy by default: xz cuts a facade
that stands in the x z plane), each cell grown by 30 % of a cell on
every side; piece 4 (the centre) stays, every other one is turned by 2 to 5
degrees about its centroid (axis and angle from the seed) and shifted by A
to B % (1.0 to 1.5) of the box diagonal. Writes DIR/cloud-k.bin (raw
little-endian doubles, x y z per point) and DIR/truth.txt (the motion of
each piece, 16 numbers a line, row by row), as multi_icp_tool pieces does.
"""
import argparse
import os

import numpy as np
import open3d as o3d


def rotation(axis, degrees):
    axis = axis / np.linalg.norm(axis)
    a = np.radians(degrees)
    K = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.identity(3) + np.sin(a) * K + (1 - np.cos(a)) * K @ K


def read(path, points, noise, radius, rng):
    mesh = o3d.io.read_triangle_mesh(path)
    if len(mesh.triangles) > 0:
        v, f = np.asarray(mesh.vertices), np.asarray(mesh.triangles)
        a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
        area = 0.5 * np.linalg.norm(np.cross(b - a, c - a), axis=1)
        chosen = rng.choice(len(f), size=points, p=area / area.sum())
        u, w = rng.random(points), rng.random(points)
        flip = u + w > 1
        u[flip], w[flip] = 1 - u[flip], 1 - w[flip]
        cloud = (a[chosen] + u[:, None] * (b[chosen] - a[chosen]) + w[:, None] * (c[chosen] - a[chosen]))
        if radius > 0:
            cloud = cloud[np.hypot(cloud[:, 0], cloud[:, 1]) <= radius]
        diagonal = np.linalg.norm(cloud.max(0) - cloud.min(0))
        return cloud + rng.normal(0, noise * diagonal, cloud.shape)
    cloud = np.asarray(o3d.io.read_point_cloud(path).points)
    if len(cloud) == 0:
        raise SystemExit(f"{path}: no points and no triangles")
    return cloud


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cloud")
    ap.add_argument("dir")
    ap.add_argument("--points", type=int, default=900000)
    ap.add_argument("--noise", type=float, default=0.001)
    ap.add_argument("--radius", type=float, default=0)
    ap.add_argument("--move-from", type=float, default=1.0)
    ap.add_argument("--move-to", type=float, default=1.5)
    ap.add_argument("--seed", type=int, default=108)
    ap.add_argument("--axes", default="xy", choices=["xy", "xz", "yz"])
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    cloud = read(args.cloud, args.points, args.noise, args.radius, rng)
    low, high = cloud.min(0), cloud.max(0)
    diagonal = np.linalg.norm(high - low)
    cell = (high - low) / 3
    os.makedirs(args.dir, exist_ok=True)
    lines = []
    a, b = ("xyz".index(args.axes[0]), "xyz".index(args.axes[1]))
    for k in range(9):
        x0 = low[a] + cell[a] * (k % 3 - 0.3)
        y0 = low[b] + cell[b] * (k // 3 - 0.3)
        inside = ((cloud[:, a] >= x0) & (cloud[:, a] <= x0 + 1.6 * cell[a]) &
                  (cloud[:, b] >= y0) & (cloud[:, b] <= y0 + 1.6 * cell[b]))
        piece = cloud[inside]
        M = np.identity(4)
        if k != 4:
            R = rotation(rng.normal(size=3), rng.uniform(2.0, 5.0))
            direction = rng.normal(size=3)
            shift = rng.uniform(args.move_from, args.move_to) / 100 * diagonal * direction / np.linalg.norm(direction)
            centre = piece.mean(0)
            M[:3, :3] = R
            M[:3, 3] = centre - R @ centre + shift
        moved = piece @ M[:3, :3].T + M[:3, 3]
        np.ascontiguousarray(moved, dtype="<f8").tofile(os.path.join(args.dir, f"cloud-{k}.bin"))
        lines.append(" ".join(repr(float(v)) for v in M.reshape(-1)))
        print(f"piece {k}: {len(piece)} points")
    with open(os.path.join(args.dir, "truth.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"diagonal {diagonal:.6g}")


if __name__ == "__main__":
    main()
