#!/usr/bin/python3
"""The cloud comparison beside Open3D's point-cloud distance.

    bench/cloud-compare-peers.py BUILD_DIR [WORK_DIR] [--points N] [--threads T] [--cpus LIST]

Two clouds of N points (5,000,000 by default) on the same wavy surface, the
model 1 cm above the reference with 2 mm of noise (made by
bench/cloud_compare_tool). Ours: the whole comparison on two engine clouds
(thinning, both distance records, the colours of every point of both);
Open3D: compute_point_cloud_distance of the reference to the model (one
direction, every point). Both run with OMP_NUM_THREADS=T (4 by default),
pinned to the same cores (--cpus, by default the first T this process may
use), each in a process of its own, three times, interleaved; the times are the
steps alone (reading the files and building the clouds are not timed),
medians of the runs, and the peak resident size of each process (the clouds
included). Goals: at most 1.0x Open3D's time and at most 1.0x its peak
memory.
Open3D comes from scripts/install-deps (python3-open3d).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from peer_runs import add_options, resolve, run, setting

RUNS = 3
GB = 1024 ** 3

OPEN3D = r"""
import resource, sys, time
import numpy as np
import open3d as o3d
r = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.fromfile(sys.argv[1]).reshape(-1, 3)))
m = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.fromfile(sys.argv[2]).reshape(-1, 3)))
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime
c, t = cpu(), time.perf_counter()
d = np.asarray(r.compute_point_cloud_distance(m))
t, c = time.perf_counter() - t, cpu() - c
print("seconds", t)
print("cpu_seconds", c)
print("median", float(np.median(d)))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=5000000)
    add_options(ap, threads=4)
    args = resolve(ap.parse_args())
    work = args.work or tempfile.mkdtemp(prefix="vesk_cloud_compare_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "cloud_compare_tool")
    ref = os.path.join(work, f"reference-{args.points}.bin")
    model = os.path.join(work, f"model-{args.points}.bin")
    if not (os.path.exists(ref) and os.path.exists(model)):
        subprocess.run([tool, "make", str(args.points), ref, model], check=True)

    ours, peers = [], []
    for _ in range(RUNS):
        ours.append(run([tool, "compare", ref, model], args.threads, cpus=args.cpus))
        peers.append(run([sys.executable, "-c", OPEN3D, ref, model], args.threads, cpus=args.cpus))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    t_ours, t_o3d = med(ours, "seconds"), med(peers, "seconds")
    mem_ours, mem_o3d = max(r["peak_bytes"] for r in ours), max(r["peak_bytes"] for r in peers)
    stages = sorted(k for k in ours[0] if k.startswith("stage_"))
    print(f"{args.points} + {args.points} points, {setting(args)}, {os.cpu_count()} CPUs, median of {RUNS} runs")
    print("| program | step | time | CPU time | peak memory | median distance |")
    print("|---|---|---|---|---|---|")
    print(f"| ours | whole comparison, both ways, colours | {t_ours:.2f} s | {med(ours, 'cpu_seconds'):.2f} s "
          f"| {mem_ours / GB:.2f} GB | {med(ours, 'median'):.5f} (surface, both ways) |")
    for k in stages:
        print(f"| | {k[6:].replace('_', ' ')} | {med(ours, k):.2f} s | | | |")
    print(f"| Open3D | compute_point_cloud_distance, one way | {t_o3d:.2f} s | {med(peers, 'cpu_seconds'):.2f} s "
          f"| {mem_o3d / GB:.2f} GB | {med(peers, 'median'):.5f} (point, one way) |")
    ratio = t_ours / t_o3d
    print(f"time: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    print(f"memory: {mem_ours / mem_o3d:.2f}x Open3D ({mem_ours / GB:.2f} against {mem_o3d / GB:.2f} GB; goal at most 1.0x): "
          f"{'met' if mem_ours <= mem_o3d else 'NOT met'}")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
