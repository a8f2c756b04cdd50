#!/usr/bin/python3
"""The dense-cloud export as binary PLY beside Open3D's write_point_cloud.

    bench/cloud-export-peers.py BUILD_DIR [WORK_DIR] [--points N] [--threads T]

One cloud of N points (10,000,000 by default) with colours and normals
(made by bench/cloud_export_tool). Ours: the export dialog's job writing a
binary PLY with colours and normals; Open3D: write_point_cloud of the same
points, colours and normals, binary. Both with OMP_NUM_THREADS=T (8 by
default), each in a process of its own, three times, interleaved; the times
are the writes alone (reading the input and building the clouds are not
timed), medians of the runs, and the peak resident size of each process.
Goal: at most 1.0x Open3D's time.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from peer_runs import parse, run

RUNS = 3
GB = 1024 ** 3
# The interpreter of Debian's python3-open3d.
PYTHON = "/usr/bin/python3"

OPEN3D = r"""
import os, resource, sys, time
import numpy as np
import open3d as o3d
n = os.path.getsize(sys.argv[1]) // 39
raw = open(sys.argv[1], 'rb').read()
p = np.frombuffer(raw, dtype='<f8', count=3 * n).reshape(3, n, order='F').T
nr = np.frombuffer(raw, dtype='<f4', count=3 * n, offset=24 * n).reshape(3, n, order='F').T
c = np.frombuffer(raw, dtype='u1', count=3 * n, offset=36 * n).reshape(3, n, order='F').T
pcd = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.array(p)))
pcd.normals = o3d.utility.Vector3dVector(np.ascontiguousarray(nr, dtype=np.float64))
pcd.colors = o3d.utility.Vector3dVector(np.ascontiguousarray(c, dtype=np.float64) / 255.0)
del raw
t = time.perf_counter()
ok = o3d.io.write_point_cloud(sys.argv[2], pcd, write_ascii=False)
t = time.perf_counter() - t
assert ok
print("seconds", t)
print("bytes", os.path.getsize(sys.argv[2]))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=10000000)
    ap.add_argument("--threads", type=int, default=8)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_cloud_export_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "cloud_export_tool")
    cloud = os.path.join(work, f"cloud-{args.points}.bin")
    if not os.path.exists(cloud):
        subprocess.run([tool, "make", str(args.points), cloud], check=True)
    ours_ply, peer_ply = os.path.join(work, "ours.ply"), os.path.join(work, "open3d.ply")

    ours, peers = [], []
    for _ in range(RUNS):
        ours.append(run([tool, "write", cloud, ours_ply], args.threads))
        peers.append(run([PYTHON, "-c", OPEN3D, cloud, peer_ply], args.threads))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    t_ours, t_o3d = med(ours, "seconds"), med(peers, "seconds")
    print(f"{args.points} points with colours and normals, {args.threads} threads, median of {RUNS} runs")
    print("| program | step | time | file | peak memory |")
    print("|---|---|---|---|---|")
    print(f"| ours | export job, binary PLY | {t_ours:.2f} s | {med(ours, 'bytes') / GB:.2f} GB "
          f"| {max(r['peak_bytes'] for r in ours) / GB:.2f} GB |")
    print(f"| Open3D | write_point_cloud, binary | {t_o3d:.2f} s | {med(peers, 'bytes') / GB:.2f} GB "
          f"| {max(r['peak_bytes'] for r in peers) / GB:.2f} GB |")
    ratio = t_ours / t_o3d
    print(f"time: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    for path in (ours_ply, peer_ply):
        os.remove(path)
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
