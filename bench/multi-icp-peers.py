#!/usr/bin/python3
"""The Multi-ICP registration beside Open3D's ICP and pose-graph optimisation.

    bench/multi-icp-peers.py BUILD_DIR [WORK_DIR] [--points N] [--samples S]
                             [--distance D] [--iterations I] [--threads T]
                             [--cpus LIST] [--rounds R]

Six clouds of N points (2,000,000 by default) on overlapping strips of a
wavy surface, five of them moved by known rigid motions (made by
bench/multi_icp_tool). Ours thins each to S points (100,000) and runs the
pairwise ICP along the chain k -> k - 1, then the global minimisation; Open3D
gets the same samples, distance D (0.05) and iteration limit I (100): one
registration_icp per chain pairing from the same start and composed like
ours. Both global stages then use the same pairs, every overlapping one
(cloud k with k - 1 and k - 2): ours minimises over them all at once;
Open3D registers each loop pair k -> k - 2 from the chain's poses (timed in
its global stage) and optimises a pose graph of all nine pairs (the chain's
edges certain, the loops' uncertain, information from the samples) by
global_optimization (Levenberg-Marquardt). A graph of the chain alone has no
loop and leaves the poses as they are, which would compare a minimisation
with none. Each side runs in a process of
its own with OMP_NUM_THREADS=T (4 by default), both pinned to the same T
cores (--cpus, else the first T this process may use), R rounds (3), the
sides in turn with the first of each round moving on; times and memory are
medians over the rounds, the times the stages alone, the errors the worst
cloud against the truth, the memory each process's peak resident size.
Like the peer's, our registration process reads the samples only: the
sampling of the full clouds runs (and is timed and measured) in a process of
its own, reported beside the table. Every ratio is ours / Open3D at the same
threads and cores (below 1: ours is faster, smaller). Goals: pairwise and
total time at most 1.0x Open3D's, errors no larger, peak memory at most
Open3D's.
"""
import argparse
import os
import subprocess
import sys

import peer_runs
from peer_runs import median, run

GB = 1024 ** 3

OPEN3D = r"""
import resource, sys, time
import numpy as np
import open3d as o3d
d, distance, iterations = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
reg = o3d.pipelines.registration
clouds = [o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.fromfile(f"{d}/sample-{k}.bin").reshape(-1, 3)))
          for k in range(6)]
truth = np.loadtxt(f"{d}/truth.txt").reshape(-1, 4, 4)
criteria = reg.ICPConvergenceCriteria(1e-8, 1e-8, iterations)
t = time.perf_counter()
# Chain composition: pose k maps cloud k into cloud 0's frame. Like ours,
# each pair starts from cloud k where it lies, against cloud k - 1 where the
# chain put it: the relative start is the inverse of the target's pose.
world = [np.identity(4)]
edges = []
for k in range(1, 6):
    res = reg.registration_icp(clouds[k], clouds[k - 1], distance, np.linalg.inv(world[k - 1]),
                               reg.TransformationEstimationPointToPoint(), criteria)
    world.append(world[k - 1] @ res.transformation)
    edges.append((k, k - 1, res.transformation))
pairwise = time.perf_counter() - t
def errors(estimate):
    rot, tra = 0.0, 0.0
    for k in range(6):
        r = estimate[k] @ truth[k]
        c = max(-1.0, min(1.0, (np.trace(r[:3, :3]) - 1) / 2))
        rot = max(rot, float(np.degrees(np.arccos(c))))
        tra = max(tra, float(np.linalg.norm(r[:3, 3])))
    return rot, tra
pr, pt = errors(world)
t = time.perf_counter()
# The loop pairs, as ours pairs them in its global stage.
loops = []
for k in range(2, 6):
    res = reg.registration_icp(clouds[k], clouds[k - 2], distance, np.linalg.inv(world[k - 2]) @ world[k],
                               reg.TransformationEstimationPointToPoint(), criteria)
    loops.append((k, k - 2, res.transformation))
graph = reg.PoseGraph()
for k in range(6):
    graph.nodes.append(reg.PoseGraphNode(world[k]))
for s, tgt, T in edges + loops:
    info = reg.get_information_matrix_from_point_clouds(clouds[s], clouds[tgt], distance, T)
    graph.edges.append(reg.PoseGraphEdge(s, tgt, T, info, uncertain=tgt != s - 1))
option = reg.GlobalOptimizationOption(max_correspondence_distance=distance, edge_prune_threshold=0.25,
                                      reference_node=0)
reg.global_optimization(graph, reg.GlobalOptimizationLevenbergMarquardt(),
                        reg.GlobalOptimizationConvergenceCriteria(), option)
glob = time.perf_counter() - t
rot, tra = errors([n.pose for n in graph.nodes])
print("pairwise_rotation_error_deg", pr)
print("pairwise_translation_error", pt)
print("pairwise_seconds", pairwise)
print("global_seconds", glob)
print("seconds", pairwise + glob)
print("rotation_error_deg", rot)
print("translation_error", tra)
print("peak_bytes", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=2000000)
    ap.add_argument("--samples", type=int, default=100000)
    ap.add_argument("--distance", type=float, default=0.05)
    ap.add_argument("--iterations", type=int, default=100)
    ap.add_argument("--rounds", type=int, default=3)
    peer_runs.add_options(ap, threads=4)
    args = peer_runs.resolve(ap.parse_args())
    work = peer_runs.make_work("multi-icp-peers.py", args.work)
    tool = os.path.join(args.build, "bench", "multi_icp_tool")
    if not os.path.exists(os.path.join(work, "truth.txt")):
        subprocess.run(peer_runs.pinned([tool, "make", str(args.points), work], args.cpus), check=True)
    sampled = run([tool, "sample", work, str(args.samples)], args.threads, cpus=args.cpus)
    sides = {
        "ours": lambda: run([tool, "run", work, str(args.distance), str(args.iterations)], args.threads,
                            cpus=args.cpus),
        "Open3D": lambda: run([sys.executable, "-c", OPEN3D, work, str(args.distance), str(args.iterations)],
                              args.threads, cpus=args.cpus),
    }
    runs = peer_runs.alternate(sides, args.rounds)
    # Medians of the times and memory; the errors of a side are the same in
    # every round (the median all the same).
    keys = ("pairwise_seconds", "global_seconds", "seconds", "rotation_error_deg", "translation_error",
            "peak_bytes", "pairwise_rotation_error_deg", "pairwise_translation_error")
    result = {name: {key: median([r[key] for r in rs]) for key in keys} for name, rs in runs.items()}
    ours, peer = result["ours"], result["Open3D"]

    print(f"6 clouds of {args.points} points, samples {args.samples}, distance {args.distance}, "
          f"{args.iterations} iterations; {peer_runs.setting(args)}; medians of {args.rounds} rounds, "
          f"the sides alternating")
    for name, rs in runs.items():
        print(f"{name} per round: " + ", ".join(f"{r['seconds']:.2f} s" for r in rs))
    print("| program | pairwise | global | total | rotation error | translation error | peak memory |")
    print("|---|---|---|---|---|---|---|")
    for name, r in (("ours", ours), ("Open3D", peer)):
        print(f"| {name} | {r['pairwise_seconds']:.2f} s | {r['global_seconds']:.2f} s | {r['seconds']:.2f} s "
              f"| {r['rotation_error_deg']:.4f} deg | {r['translation_error'] * 1000:.2f} mm "
              f"| {r['peak_bytes'] / GB:.2f} GB |")
    for name, r in (("ours", ours), ("Open3D", peer)):
        print(f"{name} after the pairwise stage: {r['pairwise_rotation_error_deg']:.4f} deg, "
              f"{r['pairwise_translation_error'] * 1000:.2f} mm")
    print(f"ours' sampling (a process of its own, not in the table): {sampled['sample_seconds']:.2f} s, "
          f"peak memory {sampled['sample_peak_bytes'] / GB:.2f} GB with the full clouds")
    print(f"ours' global iterations: {int(runs['ours'][0]['global_iterations'])}, "
          f"peak memory after the pairwise stage {runs['ours'][0]['pairwise_peak_bytes'] / GB:.3f} GB")
    goals = [("pairwise time", peer_runs.ratio(ours["pairwise_seconds"], peer["pairwise_seconds"]), 1.0),
             ("total time", peer_runs.ratio(ours["seconds"], peer["seconds"]), 1.0),
             ("rotation error", ours["rotation_error_deg"] / max(peer["rotation_error_deg"], 1e-12), 1.0),
             ("translation error", ours["translation_error"] / max(peer["translation_error"], 1e-12), 1.0),
             ("peak memory", peer_runs.ratio(ours["peak_bytes"], peer["peak_bytes"]), 1.0)]
    for what, ratio, goal in goals:
        print(f"{what}: ours / Open3D {ratio:.2f} at {args.threads} threads "
              f"(goal at most {goal:.1f}): {'met' if ratio <= goal else 'NOT met'}")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
