#!/usr/bin/python3
"""The Multi-ICP wizard's default run beside Open3D's three-stage ICP and
pose-graph optimisation, on nine overlapping pieces of one dense cloud.

    bench/multi-icp-pieces-peers.py BUILD_DIR [WORK_DIR] [--points N] [--samples S]
                                    [--threads T] [--runs R]

A dense cloud of N points (3,000,000 by default) on a wavy 9 x 9 m surface
is cut into a 3 x 3 grid of overlapping pieces, eight of them turned by 2.6
to 4.9 degrees and shifted by 0.5 to 1.9 % of the scene (bench/multi_icp_tool
pieces); each is thinned to S points (100,000) as the wizard does. Ours: the
automatic pairing with the centre piece as reference and its distance D,
then the registration with the wizard's defaults, both timed. Open3D: the
same pairings, each a three-stage point-to-plane ICP (distances D, D/2, D/4;
50, 30 and 14 iterations) from where the pieces lie, then a pose graph of
those pairings optimised by global_optimization (Levenberg-Marquardt), with
the normals' estimation timed too. Each runs in a process of its own with
OMP_NUM_THREADS=T (8), R times (3) alternating; the times are the medians.
The errors are the worst piece's rotation and its worst point's
displacement against the truth, relative to the reference (ours: of the
pieces its check registered; the others it names and leaves where they
were). A real cloud's pieces: bench/multi-icp-cut-cloud.py CLOUD DIR, then
pass DIR as WORK_DIR. Goals: errors
within 0.01 degrees and 1e-4 of the scene's diagonal, wall at most 1.0x
Open3D's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

from peer_runs import run

OPEN3D = r"""
import sys, time
import numpy as np
import open3d as o3d
d, reference = sys.argv[1], int(sys.argv[2])
reg = o3d.pipelines.registration
truth = np.loadtxt(f"{d}/truth.txt").reshape(-1, 4, 4)
n = len(truth)
pairs = [tuple(int(v) for v in line.split()) for line in open(f"{d}/pairs.txt") if line.strip()]
distance = float(open(f"{d}/distance.txt").read())
samples = [np.fromfile(f"{d}/sample-{k}.bin").reshape(-1, 3) for k in range(n)]
t = time.perf_counter()
clouds = []
for p in samples:
    c = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(p))
    c.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=distance, max_nn=30))
    clouds.append(c)
edges = []
for m, target in pairs:
    T = np.identity(4)
    for scale, iterations in ((1.0, 50), (0.5, 30), (0.25, 14)):
        T = reg.registration_icp(clouds[m], clouds[target], distance * scale, T,
                                 reg.TransformationEstimationPointToPlane(),
                                 reg.ICPConvergenceCriteria(1e-6, 1e-6, iterations)).transformation
    edges.append((m, target, T))
# Starting poses along the first pairing of each piece, outwards from the
# reference.
world = {reference: np.identity(4)}
for m, target, T in edges:
    if m not in world and target in world:
        world[m] = world[target] @ T
graph = reg.PoseGraph()
for k in range(n):
    graph.nodes.append(reg.PoseGraphNode(world.get(k, np.identity(4))))
for m, target, T in edges:
    info = reg.get_information_matrix_from_point_clouds(clouds[m], clouds[target], distance * 0.25, T)
    graph.edges.append(reg.PoseGraphEdge(m, target, T, info, uncertain=False))
option = reg.GlobalOptimizationOption(max_correspondence_distance=distance * 0.25, edge_prune_threshold=0.25,
                                      reference_node=reference)
reg.global_optimization(graph, reg.GlobalOptimizationLevenbergMarquardt(),
                        reg.GlobalOptimizationConvergenceCriteria(), option)
seconds = time.perf_counter() - t
poses = [np.asarray(node.pose) for node in graph.nodes]
base = np.linalg.inv(poses[reference])
rot, tra = 0.0, 0.0
for k in range(n):
    r = base @ poses[k] @ truth[k]
    c = max(-1.0, min(1.0, (np.trace(r[:3, :3]) - 1) / 2))
    rot = max(rot, float(np.degrees(np.arccos(c))))
    original = (samples[k] - truth[k][:3, 3]) @ truth[k][:3, :3]
    tra = max(tra, float(np.linalg.norm(original @ r[:3, :3].T + r[:3, 3] - original, axis=1).max()))
print("seconds", seconds)
print("rotation_error_deg", rot)
print("translation_error", tra)
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    ap.add_argument("--points", type=int, default=3000000)
    ap.add_argument("--samples", type=int, default=100000)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="vesk_multi_icp_pieces_")
    os.makedirs(work, exist_ok=True)
    tool = os.path.join(args.build, "bench", "multi_icp_tool")
    if not os.path.exists(os.path.join(work, "truth.txt")):
        subprocess.run([tool, "pieces", str(args.points), work], check=True)
        run([tool, "sample", work, str(args.samples)], args.threads)
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    sides = {"ours": [], "Open3D": []}
    for i in range(args.runs):
        order = ("ours", "Open3D") if i % 2 == 0 else ("Open3D", "ours")
        for side in order:
            # Ours writes the pairings and the distance the peer reads.
            if side == "ours":
                sides[side].append(run([tool, "default", work, "4"], args.threads))
            else:
                if not os.path.exists(os.path.join(work, "pairs.txt")):
                    sides["ours"].append(run([tool, "default", work, "4"], args.threads))
                sides[side].append(run([python, "-c", OPEN3D, work, "4"], args.threads))
    ours, peer = sides["ours"], sides["Open3D"]
    size = ours[0]["scene_size"]
    print(f"9 pieces of one dense cloud, samples {args.samples}, {args.threads} threads, "
          f"{args.runs} runs, scene diagonal {size:.3f}, distance {ours[0]['distance']:.4f}")
    print("| program | wall (median) | rotation error | translation error | of the scene |")
    print("|---|---|---|---|---|")
    for name, rs in (("ours", ours), ("Open3D", peer)):
        wall = statistics.median(r["seconds"] for r in rs)
        rot = max(r["rotation_error_deg"] for r in rs)
        tra = max(r["translation_error"] for r in rs)
        print(f"| {name} | {wall:.2f} s | {rot:.5f} deg | {tra:.6f} | {tra / size:.2e} |")
    print(f"ours: {int(ours[0]['rounds'])} rounds, converged {bool(ours[0]['converged'])}, "
          f"pairing {statistics.median(r['pairing_seconds'] for r in ours):.2f} s of the wall; "
          f"{int(ours[0].get('registered', 0))} pieces registered, {int(ours[0].get('refused', 0))} named as not "
          f"registered (left where they were), {int(max(r.get('wrongly_registered', 0) for r in ours))} registered "
          f"off their truth; our errors are of the registered pieces")
    ratio = statistics.median(r["seconds"] for r in ours) / statistics.median(r["seconds"] for r in peer)
    rot = max(r["rotation_error_deg"] for r in ours)
    tra = max(r["translation_error"] for r in ours) / size
    print(f"wall: {ratio:.2f}x Open3D (goal at most 1.0x): {'met' if ratio <= 1.0 else 'NOT met'}")
    print(f"rotation {rot:.5f} deg (goal 0.01): {'met' if rot <= 0.01 else 'NOT met'}; "
          f"translation {tra:.2e} of the scene (goal 1e-4): {'met' if tra <= 1e-4 else 'NOT met'}")
    print(f"work folder: {work}")


if __name__ == "__main__":
    main()
