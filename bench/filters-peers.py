#!/usr/bin/python3
"""The filter dialogs' work beside meshlabserver and Open3D.

    bench/filters-peers.py BUILD_DIR [WORK_DIR] [--levels L] [--iterations I]
                           [--points N] [--spacing S] [--threads T]

Laplacian smoothing: the mesh frame (deep copy, filter, undo command) on an
icosphere subdivided L times (9 by default: 5.2 M triangles) with 1 % noise,
beside meshlabserver's "Laplacian Smooth" with the same I iterations (5 by
default). meshlabserver prints no timing: its filter time is its run with
the filter less its run without (loading and saving the same file), both
under xvfb-run. Decimation by spacing: N points (20,000,000 by default) on
a wavy 4 x 4 m surface, spacing S (0.01 m), beside Open3D's
voxel_down_sample with the same voxel size; reading and building the clouds
are not timed. Each side runs in a process of its own with OMP_NUM_THREADS=T
(4 by default), three times, interleaved; the figures are medians. Goals:
the frame's own cost (copy and command) at most 10 % of the filter's time,
peak memory at most 2.2x the mesh, smoothing at most 1.0x meshlabserver,
decimation by spacing at most 1.0x Open3D.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from peer_runs import parse

RUNS = 3

SCRIPT = """<!DOCTYPE FilterScript>
<FilterScript>
{filters}</FilterScript>
"""
LAPLACIAN = """ <filter name="Laplacian Smooth">
  <Param type="RichInt" value="{iterations}" name="stepSmoothNum"/>
  <Param type="RichBool" value="true" name="Boundary"/>
  <Param type="RichBool" value="false" name="cotangentWeight"/>
  <Param type="RichBool" value="false" name="Selected"/>
 </filter>
"""

OPEN3D = r"""
import resource, sys, time
import numpy as np
import open3d as o3d
c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.fromfile(sys.argv[1]).reshape(-1, 3)))
t = time.perf_counter()
d = c.voxel_down_sample(float(sys.argv[2]))
print("seconds", time.perf_counter() - t)
print("kept", len(d.points))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def env(threads):
    return dict(os.environ, OMP_NUM_THREADS=str(threads))


def run(cmd, threads):
    return parse(subprocess.run(cmd, check=True, capture_output=True, text=True, env=env(threads)).stdout)


def meshlab(mesh, script, out, threads):
    start = time.perf_counter()
    subprocess.run(["xvfb-run", "-a", "meshlabserver", "-i", mesh, "-o", out, "-s", script], check=True,
                   capture_output=True, env=env(threads))
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--levels", type=int, default=9)
    ap.add_argument("--iterations", type=int, default=5)
    ap.add_argument("--points", type=int, default=20000000)
    ap.add_argument("--spacing", type=float, default=0.01)
    ap.add_argument("--threads", type=int, default=4)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_filters_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "filter_bench_tool")
    mesh = os.path.join(work, f"sphere-{args.levels}.ply")
    cloud = os.path.join(work, f"cloud-{args.points}.bin")
    if not os.path.exists(mesh):
        subprocess.run([tool, "make-mesh", str(args.levels), mesh], check=True)
    if not os.path.exists(cloud):
        subprocess.run([tool, "make-cloud", str(args.points), cloud], check=True)
    smooth = os.path.join(work, "laplacian.mlx")
    plain = os.path.join(work, "none.mlx")
    with open(smooth, "w") as f:
        f.write(SCRIPT.format(filters=LAPLACIAN.format(iterations=args.iterations)))
    with open(plain, "w") as f:
        f.write(SCRIPT.format(filters=""))
    out = os.path.join(work, "out.ply")

    ours, lab, ours_cloud, o3d = [], [], [], []
    for _ in range(RUNS):
        ours.append(run([tool, "laplacian", str(args.levels), str(args.iterations)], args.threads))
        lab.append(meshlab(mesh, smooth, out, args.threads) - meshlab(mesh, plain, out, args.threads))
        ours_cloud.append(run([tool, "spacing", cloud, str(args.spacing)], args.threads))
        o3d.append(run([sys.executable, "-c", OPEN3D, cloud, str(args.spacing)], args.threads))

    def med(rows, key):
        return statistics.median(r[key] for r in rows)

    GB = 1024 ** 3
    filt, copy, cmd = med(ours, "filter_seconds"), med(ours, "copy_seconds"), med(ours, "command_seconds")
    mesh_bytes, peak = ours[0]["mesh_bytes"], max(r["peak_bytes"] for r in ours)
    copy_peak = max(r["copy_peak_bytes"] for r in ours)
    t_lab = statistics.median(lab)
    print(f"Laplacian, {int(ours[0]['triangles'])} triangles, {args.iterations} iterations, {args.threads} threads, "
          f"median of {RUNS} runs")
    print(f"| ours: copy {copy:.3f} s | filter {filt:.3f} s | command {cmd:.4f} s | peak {peak / GB:.2f} GB "
          f"({peak / mesh_bytes:.2f}x the mesh) | meshlabserver filter {t_lab:.3f} s |")
    frame = (copy + cmd) / filt
    print(f"frame's own cost: {100 * frame:.1f} % of the filter (goal at most 10 %): {'met' if frame <= 0.1 else 'NOT met'}")
    print(f"frame's peak memory (mesh and copy): {copy_peak / mesh_bytes:.2f}x the mesh (goal at most 2.2x): "
          f"{'met' if copy_peak <= 2.2 * mesh_bytes else 'NOT met'}; through the filter {peak / mesh_bytes:.2f}x")
    ratio = filt / t_lab
    print(f"smoothing: {ratio:.2f}x meshlabserver (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    t_ours, t_o3d = med(ours_cloud, "seconds"), med(o3d, "seconds")
    print(f"Decimation by spacing {args.spacing}, {args.points} points: ours {t_ours:.3f} s "
          f"({int(ours_cloud[0]['kept'])} kept, peak {max(r['peak_bytes'] for r in ours_cloud) / GB:.2f} GB), "
          f"Open3D {t_o3d:.3f} s ({int(o3d[0]['kept'])} kept, peak {max(r['peak_bytes'] for r in o3d) / GB:.2f} GB)")
    ratio = t_ours / t_o3d
    print(f"decimation: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
