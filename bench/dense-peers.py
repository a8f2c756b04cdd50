#!/usr/bin/python3
"""The dense cloud's operations beside Open3D.

    bench/dense-peers.py BUILD_DIR [WORK_DIR] [--points N] [--steps LIST] [--threads T] [--cpus LIST]

computeAverageSpacing and reindex on N points (10,000,000 by default;
reindex with a quarter of them main points), normal estimation with 30
neighbours on N / 10 points beside Open3D's estimate_normals with the same
30 nearest neighbours, and a binary PLY of N points with colours and normals
written and read beside Open3D's writer and reader. Every side runs in a
process of its own with OMP_NUM_THREADS=T (1 by default), pinned to the
same T cores (--cpus, else the first T this process may use), three times,
the sides in turn; times are the steps alone, medians, and every ratio is
ours / Open3D of the time (below 1: ours is faster). --steps picks some of
spacing, reindex, normals, ply (all by default).
"""
import argparse
import os
import sys

import peer_runs
from peer_runs import median, say

RUNS = 3

SPIRAL = r"""
import sys, time
import numpy as np
import open3d as o3d
def spiral(n):
    i = np.arange(n, dtype=np.float64)
    z = 1.0 - 2.0 * (i + 0.5) / n
    r = np.sqrt(1.0 - z * z)
    a = np.pi * (3.0 - np.sqrt(5.0)) * i
    return np.stack([r * np.cos(a), r * np.sin(a), z], axis=1)
"""

NORMALS = SPIRAL + r"""
points = spiral(int(sys.argv[1]))
cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
start = time.perf_counter()
cloud.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(30))
print("seconds", time.perf_counter() - start)
n = np.asarray(cloud.normals)
print("mean_error_deg", np.degrees(np.arccos(np.clip(np.abs(np.sum(n * points, axis=1)), 0, 1))).mean())
"""

PLY = SPIRAL + r"""
import os
n = int(sys.argv[1])
cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(spiral(n)))
cloud.normals = o3d.utility.Vector3dVector(spiral(n))
cloud.colors = o3d.utility.Vector3dVector(np.abs(spiral(n)))
start = time.perf_counter()
if not o3d.io.write_point_cloud(sys.argv[2], cloud, write_ascii=False):
    sys.exit("Open3D could not write " + sys.argv[2])
print("write_seconds", time.perf_counter() - start)
start = time.perf_counter()
o3d.io.read_point_cloud(sys.argv[2])
print("read_seconds", time.perf_counter() - start)
print("bytes", os.path.getsize(sys.argv[2]))
"""

PYTHON = "/usr/bin/python3"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=10_000_000)
    ap.add_argument("--steps", default="spacing,reindex,normals,ply")
    peer_runs.add_options(ap)
    args = peer_runs.resolve(ap.parse_args())
    build, n, threads, cpus = args.build, args.points, args.threads, args.cpus
    if not os.path.isfile(os.path.join(build, "bench", "dense_bench_tool")):
        sys.exit("dense-peers: %s has no bench/dense_bench_tool: build the target first" % build)
    work = peer_runs.make_work("dense-peers", args.work)

    def tool(*a):
        return peer_runs.tool(build, "dense_bench_tool", *a, threads=threads, cpus=cpus)

    def peer(script, *a):
        return peer_runs.run([PYTHON, "-c", script, *map(str, a)], threads, cpus=cpus)

    steps = set(args.steps.split(","))
    rows = []
    if "spacing" in steps:
        say("spacing on %d points" % n)
        spacing = median([tool("spacing", n)["seconds"] for _ in range(RUNS)])
        rows.append(("computeAverageSpacing %d points" % n, spacing, None))
    if "reindex" in steps:
        say("reindex on %d points" % n)
        reindex = median([tool("reindex", n // 4, n - n // 4)["seconds"] for _ in range(RUNS)])
        rows.append(("reindex %d + %d points" % (n // 4, n - n // 4), reindex, None))
    if "normals" in steps:
        normals(rows, n // 10, tool, peer)
    if "ply" in steps:
        files(rows, n, work, tool, peer)
    print("%s, medians of %d runs" % (peer_runs.setting(args), RUNS))
    print("| operation | ours s | Open3D s | ours / Open3D |")
    print("|---|---|---|---|")
    for name, value, other in rows:
        if other is None:
            print("| %s | %.3f | | |" % (name, value))
        else:
            print("| %s | %.3f | %.3f | %.2f |" % (name, value, other, peer_runs.ratio(value, other)))


def normals(rows, k, tool, peer):
    say("normals on %d points, 30 nearest neighbours" % k)
    runs = peer_runs.alternate({"ours": lambda: tool("normals", k), "Open3D": lambda: peer(NORMALS, k)}, RUNS)
    rows.append(("normals %d points, 30 neighbours (mean error ours %.4f deg, Open3D %.4f deg)"
                 % (k, runs["ours"][0]["mean_error_deg"], runs["Open3D"][0]["mean_error_deg"]),
                 median([o["seconds"] for o in runs["ours"]]), median([o["seconds"] for o in runs["Open3D"]])))


def files(rows, n, work, tool, peer):
    say("PLY files of %d points in %s" % (n, work))
    ours_ply, peer_ply = os.path.join(work, "ours.ply"), os.path.join(work, "open3d.ply")

    def ours_files():
        export = tool("export", n, ours_ply)
        return dict(export, read_seconds=tool("import", ours_ply)["seconds"])

    runs = peer_runs.alternate({"ours": ours_files, "Open3D": lambda: peer(PLY, n, peer_ply)}, RUNS)
    size, peer_size = runs["ours"][0]["bytes"] / 1e6, runs["Open3D"][0]["bytes"] / 1e6
    write = median([f["seconds"] for f in runs["ours"]]), median([f["write_seconds"] for f in runs["Open3D"]])
    read = median([f["read_seconds"] for f in runs["ours"]]), median([f["read_seconds"] for f in runs["Open3D"]])
    rows.append(("PLY write (ours %.0f MB at %.0f MB/s, Open3D %.0f MB at %.0f MB/s)"
                 % (size, size / write[0], peer_size, peer_size / write[1]), *write))
    rows.append(("PLY read (ours %.0f MB/s, Open3D %.0f MB/s)" % (size / read[0], peer_size / read[1]), *read))


if __name__ == "__main__":
    main()
