#!/usr/bin/python3
"""The dense cloud's operations beside Open3D.

    bench/dense-peers.py BUILD_DIR [WORK_DIR] [POINTS]

computeAverageSpacing and reindex on POINTS points (10,000,000 by default;
reindex with a quarter of them main points), normal estimation with 30
neighbours on POINTS / 10 points beside Open3D's estimate_normals, and a
binary PLY of POINTS points with colours and normals written and read in
MB/s beside Open3D's writer and reader. Times are medians of three runs.
"""
import os
import statistics
import sys
import time

import numpy as np
import open3d as o3d

import peer_runs
from peer_runs import say

RUNS = 3


def tool(build, *args):
    return peer_runs.tool(build, "dense_bench_tool", *args)


def spiral(n, radius=1.0):
    i = np.arange(n, dtype=np.float64)
    z = 1.0 - 2.0 * (i + 0.5) / n
    r = np.sqrt(1.0 - z * z)
    a = np.pi * (3.0 - np.sqrt(5.0)) * i
    return np.stack([radius * r * np.cos(a), radius * r * np.sin(a), radius * z], axis=1)


def median(values):
    return statistics.median(values)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    if not os.path.isfile(os.path.join(build, "bench", "dense_bench_tool")):
        sys.exit("dense-peers: %s has no bench/dense_bench_tool: build the target first" % build)
    work = peer_runs.work_folder("dense-peers", sys.argv, 2)
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 10_000_000
    rows = []

    say("spacing and reindex on %d points" % n)
    spacing = median([tool(build, "spacing", n)["seconds"] for _ in range(RUNS)])
    rows.append(("computeAverageSpacing %d points" % n, spacing, None))
    reindex = median([tool(build, "reindex", n // 4, n - n // 4)["seconds"] for _ in range(RUNS)])
    rows.append(("reindex %d + %d points" % (n // 4, n - n // 4), reindex, None))

    k = n // 10
    say("normals on %d points" % k)
    ours = [tool(build, "normals", k) for _ in range(RUNS)]
    points = spiral(k)
    theirs = []
    for _ in range(RUNS):
        cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(points))
        start = time.perf_counter()
        cloud.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(30))
        theirs.append(time.perf_counter() - start)
    error = np.degrees(np.arccos(np.clip(np.abs(np.sum(np.asarray(cloud.normals) * points, axis=1)), 0, 1))).mean()
    rows.append(("normals %d points (ours %.4f deg, Open3D %.4f deg)" % (k, ours[0]["mean_error_deg"], error),
                 median([o["seconds"] for o in ours]), median(theirs)))

    say("PLY files of %d points in %s" % (n, work))
    ours_ply = os.path.join(work, "ours.ply")
    export = [tool(build, "export", n, ours_ply) for _ in range(RUNS)]
    size = export[0]["bytes"] / 1e6
    imports = [tool(build, "import", ours_ply)["seconds"] for _ in range(RUNS)]
    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(spiral(n)))
    cloud.normals = o3d.utility.Vector3dVector(spiral(n))
    cloud.colors = o3d.utility.Vector3dVector(np.abs(spiral(n)))
    peer_ply = os.path.join(work, "open3d.ply")
    writes, reads = [], []
    for _ in range(RUNS):
        start = time.perf_counter()
        if not o3d.io.write_point_cloud(peer_ply, cloud, write_ascii=False):
            sys.exit("dense-peers: Open3D could not write %s" % peer_ply)
        writes.append(time.perf_counter() - start)
        start = time.perf_counter()
        o3d.io.read_point_cloud(peer_ply)
        reads.append(time.perf_counter() - start)
    peer_size = os.path.getsize(peer_ply) / 1e6
    rows.append(("PLY write MB/s (ours %.0f MB, Open3D %.0f MB)" % (size, peer_size),
                 size / median([e["seconds"] for e in export]), peer_size / median(writes)))
    rows.append(("PLY read MB/s", size / median(imports), peer_size / median(reads)))

    print("| operation | ours | Open3D | ratio |")
    print("|---|---|---|---|")
    for name, value, peer in rows:
        if peer is None:
            print("| %s | %.3f s | | |" % (name, value))
        elif "MB/s" in name:
            print("| %s | %.0f | %.0f | %.2f |" % (name, value, peer, value / peer))
        else:
            print("| %s | %.3f s | %.3f s | %.2f |" % (name, value, peer, peer / value))


if __name__ == "__main__":
    main()
