#!/usr/bin/python3
"""The model loader on a big binary PLY beside Open3D's read_point_cloud
plus random_down_sample to the same count.

    bench/model-load-peers.py BUILD_DIR [WORK_DIR] [--points N] [--threads T]

One binary PLY of N points (10,000,000 by default) with colours (made by
bench/model_load_tool). Ours: the loader's read, checks and dense cloud of
about 1,000,000 main points; Open3D: read_point_cloud, then
random_down_sample to our main point count. Each in a process of its own
with OMP_NUM_THREADS=T (8 by default), three times, interleaved; medians of
the times, the largest peak resident size. Goal: at most 1.0x Open3D's time
and peak memory.
"""
import argparse
import os
import statistics
import subprocess
import tempfile

from peer_runs import run

RUNS = 3
GB = 1024 ** 3
PYTHON = "/usr/bin/python3"

OPEN3D = r"""
import resource, sys, time
import open3d as o3d
t = time.perf_counter()
pcd = o3d.io.read_point_cloud(sys.argv[1])
n = len(pcd.points)
down = pcd.random_down_sample(float(sys.argv[2]) / n)
t = time.perf_counter() - t
print("seconds", t)
print("points", len(down.points))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=10000000)
    ap.add_argument("--threads", type=int, default=8)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_model_load_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "model_load_tool")
    cloud = os.path.join(work, f"cloud-{args.points}.ply")
    if not os.path.exists(cloud):
        subprocess.run([tool, "make", str(args.points), cloud], check=True)

    ours, peers = [], []
    for _ in range(RUNS):
        ours.append(run([tool, "load", cloud], args.threads))
        target = int(ours[-1]["points"])
        peers.append(run([PYTHON, "-c", OPEN3D, cloud, str(target)], args.threads))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    t_ours, t_o3d = med(ours, "seconds"), med(peers, "seconds")
    m_ours = max(r["peak_bytes"] for r in ours)
    m_o3d = max(r["peak_bytes"] for r in peers)
    print(f"{args.points} points with colours, binary PLY, {args.threads} threads, median of {RUNS} runs")
    print("| program | step | time | points kept | peak memory |")
    print("|---|---|---|---|---|")
    print(f"| ours | read, checks, dense cloud | {t_ours:.2f} s | {med(ours, 'points'):.0f} main "
          f"({med(ours, 'all_points'):.0f} in all) | {m_ours / GB:.2f} GB |")
    print(f"| Open3D | read_point_cloud + random_down_sample | {t_o3d:.2f} s | {med(peers, 'points'):.0f} "
          f"| {m_o3d / GB:.2f} GB |")
    print(f"time: {t_ours / t_o3d:.2f}x Open3D, peak memory: {m_ours / m_o3d:.2f}x (goals at most 1.0x)")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
