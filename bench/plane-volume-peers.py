#!/usr/bin/python3
"""The volume against a plane beside Open3D's Poisson surface and volume.

    bench/plane-volume-peers.py BUILD_DIR [WORK_DIR] [--points N] [--threads T] [--limit S]

One cloud of N points (5,000,000 by default) uniform over the surface of
the box [0, 2] x [0, 3] x [0, 4] (made by bench/plane_volume_tool), measured
against the plane z = 0, whose true volume is 24. Ours: PlaneVolume as the
volume window runs it (the square of the box's largest side). Open3D: the
points strictly above the plane and their projections onto it, normals
estimated (30 neighbours) and turned away from the box's centre, the
Poisson surface (depth 9) and TriangleMesh.get_volume. Both with
OMP_NUM_THREADS=T (8 by default), each in a process of its own, once; the
times leave out reading the file; the peak resident size of each process.
A side still running after S seconds (1800 by default) is stopped and
reported as not finished within S; the other side's row stands.
Goals: at most 1.0x Open3D's time, error to 24 no larger than its error.
Open3D comes from scripts/install-deps (python3-open3d).
"""
import argparse
import os
import subprocess
import tempfile
import time

from peer_runs import run

GB = 1024 ** 3

OPEN3D = r"""
import resource, sys, time
import numpy as np
import open3d as o3d
x = np.fromfile(sys.argv[1]).reshape(-1, 3)
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime
c, t = cpu(), time.perf_counter()
above = x[x[:, 2] > 0]
feet = above.copy()
feet[:, 2] = 0
p = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.vstack([above, feet])))
p.estimate_normals(o3d.geometry.KDTreeSearchParamKNN(30))
p.orient_normals_towards_camera_location(np.array([1.0, 1.5, 2.0]))
p.normals = o3d.utility.Vector3dVector(-np.asarray(p.normals))
mesh, _ = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(p, depth=9)
try:
    volume = mesh.get_volume()
except RuntimeError:
    volume = -1.0
t, c = time.perf_counter() - t, cpu() - c
print("seconds", t)
print("cpu_seconds", c)
print("volume", volume)
print("error", abs(volume - 24.0) if volume > 0 else float("inf"))
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=5000000)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--limit", type=float, default=1800.0)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_plane_volume_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "plane_volume_tool")
    cloud = os.path.join(work, f"box-{args.points}.bin")
    if not os.path.exists(cloud):
        subprocess.run([tool, "make", str(args.points), cloud], check=True)

    print(f"{args.points} points on the 2 x 3 x 4 box against z = 0 (truth 24), {args.threads} threads, one run")
    print("| program | time | CPU time | peak memory | volume | error |")
    print("|---|---|---|---|---|---|", flush=True)

    def row(name, r):
        # Each side as soon as it is done: the runs are long.
        print(f"| {name} | {r['seconds']:.2f} s | {r['cpu_seconds']:.2f} s | {r['peak_bytes'] / GB:.2f} GB "
              f"| {r['volume']:.4f} | {r['error']:.4f} |", flush=True)

    def side(name, cmd):
        start = time.monotonic()
        try:
            r = run(cmd, args.threads, timeout=args.limit)
        except subprocess.TimeoutExpired:
            print(f"| {name} | not finished within {args.limit:.0f} s | | | | |", flush=True)
            return None
        except subprocess.CalledProcessError as e:
            print(f"| {name} | failed (exit {e.returncode}) after {time.monotonic() - start:.0f} s | | | | |",
                  flush=True)
            return None
        row(name, r)
        return r

    ours = side("ours", [tool, "measure", cloud])
    peer = side("Open3D Poisson", ["/usr/bin/python3", "-c", OPEN3D, cloud])
    if ours and peer:
        ratio = ours["seconds"] / peer["seconds"]
        print(f"time: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
        met = ours["error"] <= peer["error"]
        print(f"error: {ours['error']:.4f} vs {peer['error']:.4f}: {'met' if met else 'NOT met'}")
    elif ours:
        print(f"time: Open3D did not finish within {args.limit:.0f} s; ours took {ours['seconds']:.1f} s")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
