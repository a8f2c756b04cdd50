#!/usr/bin/python3
"""Mesh modules and mesh files side by side with Open3D and meshlab.

    bench/mesh-peers.py BUILD_DIR [WORK_DIR] [--threads T] [--cpus LIST]

Decimation of a 1,000,000-face bumpy torus to 100,000 faces (ours, Open3D's
simplify_quadric_decimation, meshlab's quadric edge collapse): time and
Hausdorff error against the input, both measured the same way for all
three (Open3D's ray-casting distances from the vertices and 500,000 surface
samples of each mesh to the other). One isotropic-remeshing iteration on the
same mesh. OBJ and STL writing and OBJ reading of a 10,000,000-face torus
in MB/s beside Open3D; Open3D's STL reading on a 2,500,000-face torus (it
keeps every triangle's corners apart, and on 10,000,000 faces grew past
20 GB of a 24 GB machine). Each step is named on stderr as it starts. The
script and every program it starts are pinned to the same T cores (--cpus,
else the first T this process may use) with OMP_NUM_THREADS=T (1 by
default); the programs of a step run in turn, three times, and times are
medians, each row with its time as ours / that program's. Peers are
installed by scripts/install-deps (python3-open3d, meshlab, xvfb).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import peer_runs
from peer_runs import median, say

o3d = None  # imported once the threads are set

RUNS = 3


def tool(build, *args):
    return peer_runs.tool(build, "mesh_bench_tool", *args)


def medians(sides):
    """sides: name -> function returning seconds, run in turn RUNS times;
    name -> median seconds."""
    return {name: median(times) for name, times in peer_runs.alternate(sides, RUNS).items()}


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def hausdorff(a_path, b_path):
    a = o3d.io.read_triangle_mesh(a_path)
    b = o3d.io.read_triangle_mesh(b_path)

    def one_sided(x, y):
        scene = o3d.t.geometry.RaycastingScene()
        scene.add_triangles(o3d.t.geometry.TriangleMesh.from_legacy(y))
        points = np.vstack([np.asarray(x.vertices),
                            np.asarray(x.sample_points_uniformly(500000).points)])
        d = scene.compute_distance(o3d.core.Tensor(points.astype(np.float32))).numpy()
        return d.max(), d.mean()

    (ab, mab), (ba, mba) = one_sided(a, b), one_sided(b, a)
    return max(ab, ba), (mab + mba) / 2


def meshlab(inp, out, script=None):
    cmd = ["xvfb-run", "-a", "meshlabserver", "-i", inp, "-o", out]
    if script:
        cmd += ["-s", script]
    t, _ = timed(lambda: subprocess.run(cmd, check=True, capture_output=True))
    return t


DECIMATE_MLX = """<!DOCTYPE FilterScript>
<FilterScript>
 <filter name="Simplification: Quadric Edge Collapse Decimation">
  <Param type="RichInt" value="100000" name="TargetFaceNum"/>
  <Param type="RichFloat" value="0" name="TargetPerc"/>
  <Param type="RichFloat" value="0.3" name="QualityThr"/>
  <Param type="RichBool" value="false" name="PreserveBoundary"/>
  <Param type="RichFloat" value="1" name="BoundaryWeight"/>
  <Param type="RichBool" value="false" name="PreserveNormal"/>
  <Param type="RichBool" value="false" name="PreserveTopology"/>
  <Param type="RichBool" value="true" name="OptimalPlacement"/>
  <Param type="RichBool" value="false" name="PlanarQuadric"/>
  <Param type="RichFloat" value="0.001" name="PlanarWeight"/>
  <Param type="RichBool" value="false" name="QualityWeight"/>
  <Param type="RichBool" value="true" name="AutoClean"/>
  <Param type="RichBool" value="false" name="Selected"/>
 </filter>
</FilterScript>
"""


def main():
    global o3d
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("work", nargs="?")
    peer_runs.add_options(ap)
    args = peer_runs.resolve(ap.parse_args())
    peer_runs.pin_self(args)
    import open3d
    o3d = open3d
    build = args.build
    work = args.work or tempfile.mkdtemp(prefix="vesk_mesh_bench_")
    os.makedirs(work, exist_ok=True)
    p = lambda name: os.path.join(work, name)
    rows = []

    # --- decimation, 1M -> 100k faces
    say("decimation: a 1M-face torus to 100k faces (ours, Open3D, meshlab) in " + work)
    tool(build, "torus", 1000, 500, p("torus1m.ply"))
    mesh = o3d.io.read_triangle_mesh(p("torus1m.ply"))

    def o3d_decimate():
        t, out = timed(lambda: mesh.simplify_quadric_decimation(target_number_of_triangles=100000))
        o3d.io.write_triangle_mesh(p("o3d_dec.ply"), out)
        return t
    with open(p("decimate.mlx"), "w") as f:
        f.write(DECIMATE_MLX)
    decimation = medians({
        "ours": lambda: tool(build, "decimate", p("torus1m.ply"), p("ours_dec.ply"), 100000)["seconds"],
        "Open3D": o3d_decimate,
        "meshlab": lambda: meshlab(p("torus1m.ply"), p("ml_dec.ply"), p("decimate.mlx"))
        - meshlab(p("torus1m.ply"), p("ml_copy.ply")),
    })
    say("decimation: the Hausdorff errors")
    for name, path in [("ours", "ours_dec.ply"), ("Open3D", "o3d_dec.ply"), ("meshlab", "ml_dec.ply")]:
        h, mean = hausdorff(p("torus1m.ply"), p(path))
        faces = len(o3d.io.read_triangle_mesh(p(path)).triangles)
        seconds = max(decimation[name], 0.0)
        rows.append(("decimate 1M -> 100k faces", name, f"{seconds:.2f} s", f"{faces} faces",
                     f"Hausdorff {h:.5f}, mean {mean:.6f}",
                     "" if name == "ours" else f"{peer_runs.ratio(decimation['ours'], seconds):.2f}"))

    # --- remeshing, seconds per iteration
    for iterations in (1, 3):
        say(f"remeshing: {iterations} iteration(s)")
        r = medians({"ours": lambda: tool(build, "remesh", p("torus1m.ply"), p("ours_rem.ply"), iterations,
                                          2.0)["seconds"]})["ours"]
        rows.append((f"remesh 1M faces, {iterations} iteration(s)", "ours", f"{r:.2f} s / iteration", "", "", ""))

    # --- files, 10M faces
    say("files: a 10M-face torus, OBJ and STL (ours and Open3D in turn)")
    tool(build, "torus", 4000, 1250, p("torus10m.ply"))
    big = o3d.io.read_triangle_mesh(p("torus10m.ply"))
    big.compute_vertex_normals()
    big.compute_triangle_normals()

    def rate(seconds, path):
        return f"{os.path.getsize(path) / seconds / 1e6:.0f} MB/s"

    tool(build, "write-obj", p("torus10m.ply"), work, "ours10m")
    o3d.io.write_triangle_mesh(p("o3d10m.obj"), big, write_triangle_uvs=False)
    for what, ours, ours_path, peer, peer_path in [
        ("write OBJ", lambda: tool(build, "write-obj", p("torus10m.ply"), work, "ours10m")["seconds"], "ours10m.obj",
         lambda: timed(lambda: o3d.io.write_triangle_mesh(p("o3d10m.obj"), big, write_triangle_uvs=False))[0],
         "o3d10m.obj"),
        ("write STL (binary)", lambda: tool(build, "write-stl", p("torus10m.ply"), p("ours10m.stl"), 1)["seconds"],
         "ours10m.stl", lambda: timed(lambda: o3d.io.write_triangle_mesh(p("o3d10m.stl"), big))[0], "o3d10m.stl"),
        ("read OBJ", lambda: tool(build, "read-obj", p("ours10m.obj"))["seconds"], "ours10m.obj",
         lambda: timed(lambda: o3d.io.read_triangle_mesh(p("o3d10m.obj")))[0], "o3d10m.obj"),
    ]:
        s = medians({"ours": ours, "Open3D": peer})
        rows.append((f"{what}, 10M faces", "ours", rate(s["ours"], p(ours_path)), f"{s['ours']:.2f} s", "", ""))
        rows.append((f"{what}, 10M faces", "Open3D", rate(s["Open3D"], p(peer_path)), f"{s['Open3D']:.2f} s", "",
                     f"{peer_runs.ratio(s['ours'], s['Open3D']):.2f}"))
    del big
    say("files: Open3D's STL read on a 2.5M-face torus")
    tool(build, "torus", 2000, 625, p("torus2m5.ply"))
    tool(build, "write-stl", p("torus2m5.ply"), p("ours2m5.stl"), 1)
    s = medians({"Open3D": lambda: timed(lambda: o3d.io.read_triangle_mesh(p("ours2m5.stl")))[0]})["Open3D"]
    rows.append(("read STL (binary), 2.5M faces", "Open3D", rate(s, p("ours2m5.stl")), f"{s:.2f} s", "", ""))

    print(f"{peer_runs.setting(args)}, medians of {RUNS} runs, the programs in turn")
    print("| task | program | time / rate | result | error | ours / program (time) |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print(json.dumps({"work": work}))


if __name__ == "__main__":
    main()
