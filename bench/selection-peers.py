#!/usr/bin/python3
"""The polygon selection beside Open3D's polygon crop.

    bench/selection-peers.py BUILD_DIR [WORK_DIR] [--points N] [--threads T]

One cloud of N points (20,000,000 by default) uniform in [-10, 10]^3 (made
by bench/selection_tool) and a concave five-pointed star of radius 8
extruded along z. Ours: the selection tools' inside test (the star's ear
triangles as ray triangles of an orthographic view from above), a mask of
one byte per point; Open3D: SelectionPolygonVolume.crop_point_cloud with
the same star, orthogonal axis Z, unbounded along it. Both run with
OMP_NUM_THREADS=T (8 by default), each in a process of its own, three
times, interleaved; the times are the selection alone (reading the file
and building the cloud are not timed), medians of the runs; the peak
resident size of each process (the cloud included) and, for ours, the
bytes per point beyond the loaded cloud. Goals: at most 1.0x Open3D's
time, at most 1.1 bytes per point beyond the cloud, peak at most Open3D's.
Open3D comes from scripts/install-deps (python3-open3d).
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

OPEN3D = r"""
import math, resource, sys, time
import numpy as np
import open3d as o3d
p = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.fromfile(sys.argv[1]).reshape(-1, 3)))
star = []
for k in range(10):
    a, r = math.pi / 2 + k * math.pi / 5, (3.5 if k % 2 else 8.0)
    star.append([r * math.cos(a), r * math.sin(a), 0.0])
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime
c, t = cpu(), time.perf_counter()
v = o3d.visualization.SelectionPolygonVolume()
v.orthogonal_axis = "Z"
v.axis_min, v.axis_max = -1e9, 1e9
v.bounding_polygon = o3d.utility.Vector3dVector(np.array(star))
kept = v.crop_point_cloud(p)
t, c = time.perf_counter() - t, cpu() - c
print("seconds", t)
print("cpu_seconds", c)
print("selected", len(kept.points))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=20000000)
    ap.add_argument("--threads", type=int, default=8)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_selection_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "selection_tool")
    cloud = os.path.join(work, f"points-{args.points}.bin")
    if not os.path.exists(cloud):
        subprocess.run([tool, "make", str(args.points), cloud], check=True)

    ours, peers = [], []
    for _ in range(RUNS):
        ours.append(run([tool, "select", cloud], args.threads))
        peers.append(run(["/usr/bin/python3", "-c", OPEN3D, cloud], args.threads))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    t_ours, t_o3d = med(ours, "seconds"), med(peers, "seconds")
    mem_ours, mem_o3d = max(r["peak_bytes"] for r in ours), max(r["peak_bytes"] for r in peers)
    extra = max(r["extra_bytes"] for r in ours) / args.points
    print(f"{args.points} points, {args.threads} threads, median of {RUNS} runs")
    print("| program | time | CPU time | peak memory | selected |")
    print("|---|---|---|---|---|")
    print(f"| ours | {t_ours:.3f} s | {med(ours, 'cpu_seconds'):.3f} s | {mem_ours / GB:.2f} GB "
          f"| {int(med(ours, 'selected'))} |")
    print(f"| Open3D | {t_o3d:.3f} s | {med(peers, 'cpu_seconds'):.3f} s | {mem_o3d / GB:.2f} GB "
          f"| {int(med(peers, 'selected'))} |")
    ratio = t_ours / t_o3d
    print(f"time: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    print(f"beyond the cloud: {extra:.2f} bytes per point (goal at most 1.1): {'met' if extra <= 1.1 else 'NOT met'}")
    print(f"peak: {mem_ours / GB:.2f} GB vs {mem_o3d / GB:.2f} GB: {'met' if mem_ours <= mem_o3d else 'NOT met'}")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
