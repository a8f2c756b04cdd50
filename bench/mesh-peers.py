#!/usr/bin/python3
"""Mesh modules and mesh files side by side with Open3D and meshlab.

    bench/mesh-peers.py BUILD_DIR [WORK_DIR]

Decimation of a 1,000,000-face bumpy torus to 100,000 faces (ours, Open3D's
simplify_quadric_decimation, meshlab's quadric edge collapse): time and
Hausdorff error against the input, both measured the same way for all
three (Open3D's ray-casting distances from the vertices and 500,000 surface
samples of each mesh to the other). One isotropic-remeshing iteration on the
same mesh. OBJ and STL writing and OBJ reading of a 10,000,000-face torus
in MB/s beside Open3D; Open3D's STL reading on a 2,500,000-face torus (it
keeps every triangle's corners apart, and on 10,000,000 faces grew past
20 GB of a 24 GB machine). Each step is named on stderr as it starts. Times are medians of three runs; peers are installed
by scripts/install-deps (python3-open3d, meshlab, xvfb).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import open3d as o3d

import peer_runs
from peer_runs import say

RUNS = 3


def tool(build, *args):
    return peer_runs.tool(build, "mesh_bench_tool", *args)


def median_of(f):
    return statistics.median(f() for _ in range(RUNS))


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
    build = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="vesk_mesh_bench_")
    os.makedirs(work, exist_ok=True)
    p = lambda name: os.path.join(work, name)
    rows = []

    # --- decimation, 1M -> 100k faces
    say("decimation: a 1M-face torus to 100k faces (ours, Open3D, meshlab) in " + work)
    tool(build, "torus", 1000, 500, p("torus1m.ply"))
    ours = median_of(lambda: tool(build, "decimate", p("torus1m.ply"), p("ours_dec.ply"), 100000)["seconds"])
    mesh = o3d.io.read_triangle_mesh(p("torus1m.ply"))

    def o3d_decimate():
        t, out = timed(lambda: mesh.simplify_quadric_decimation(target_number_of_triangles=100000))
        o3d.io.write_triangle_mesh(p("o3d_dec.ply"), out)
        return t
    o3d_time = median_of(o3d_decimate)
    with open(p("decimate.mlx"), "w") as f:
        f.write(DECIMATE_MLX)
    ml_total = median_of(lambda: meshlab(p("torus1m.ply"), p("ml_dec.ply"), p("decimate.mlx")))
    ml_io = median_of(lambda: meshlab(p("torus1m.ply"), p("ml_copy.ply")))
    say("decimation: the Hausdorff errors")
    for name, seconds, path in [("ours", ours, "ours_dec.ply"), ("Open3D", o3d_time, "o3d_dec.ply"),
                                ("meshlab", max(ml_total - ml_io, 0.0), "ml_dec.ply")]:
        h, mean = hausdorff(p("torus1m.ply"), p(path))
        faces = len(o3d.io.read_triangle_mesh(p(path)).triangles)
        rows.append(("decimate 1M -> 100k faces", name, f"{seconds:.2f} s", f"{faces} faces",
                     f"Hausdorff {h:.5f}, mean {mean:.6f}"))
    rows.append(("", "(meshlab load + save alone)", f"{ml_io:.2f} s", "", ""))

    # --- remeshing, seconds per iteration
    for iterations in (1, 3):
        say(f"remeshing: {iterations} iteration(s)")
        r = median_of(lambda: tool(build, "remesh", p("torus1m.ply"), p("ours_rem.ply"), iterations, 2.0)["seconds"])
        rows.append((f"remesh 1M faces, {iterations} iteration(s)", "ours", f"{r:.2f} s / iteration", "", ""))

    # --- files, 10M faces
    say("files: a 10M-face torus, OBJ and STL (ours, then Open3D)")
    tool(build, "torus", 4000, 1250, p("torus10m.ply"))
    big = o3d.io.read_triangle_mesh(p("torus10m.ply"))
    big.compute_vertex_normals()
    big.compute_triangle_normals()

    def rate(seconds, path):
        return f"{os.path.getsize(path) / seconds / 1e6:.0f} MB/s"

    for what, run, path in [
        ("write OBJ", lambda: tool(build, "write-obj", p("torus10m.ply"), work, "ours10m")["seconds"], "ours10m.obj"),
        ("write STL (binary)", lambda: tool(build, "write-stl", p("torus10m.ply"), p("ours10m.stl"), 1)["seconds"], "ours10m.stl"),
        ("read OBJ", lambda: tool(build, "read-obj", p("ours10m.obj"))["seconds"], "ours10m.obj"),
    ]:
        s = median_of(run)
        rows.append((f"{what}, 10M faces", "ours", rate(s, p(path)), f"{s:.2f} s", ""))
    for what, run, path in [
        ("write OBJ", lambda: timed(lambda: o3d.io.write_triangle_mesh(p("o3d10m.obj"), big, write_triangle_uvs=False))[0], "o3d10m.obj"),
        ("write STL (binary)", lambda: timed(lambda: o3d.io.write_triangle_mesh(p("o3d10m.stl"), big))[0], "o3d10m.stl"),
        ("read OBJ", lambda: timed(lambda: o3d.io.read_triangle_mesh(p("o3d10m.obj")))[0], "o3d10m.obj"),
    ]:
        s = median_of(run)
        rows.append((f"{what}, 10M faces", "Open3D", rate(s, p(path)), f"{s:.2f} s", ""))
    del big
    say("files: Open3D's STL read on a 2.5M-face torus")
    tool(build, "torus", 2000, 625, p("torus2m5.ply"))
    tool(build, "write-stl", p("torus2m5.ply"), p("ours2m5.stl"), 1)
    s = median_of(lambda: timed(lambda: o3d.io.read_triangle_mesh(p("ours2m5.stl")))[0])
    rows.append(("read STL (binary), 2.5M faces", "Open3D", rate(s, p("ours2m5.stl")), f"{s:.2f} s", ""))

    print("| task | program | time / rate | result | error |")
    print("|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print(json.dumps({"work": work}))


if __name__ == "__main__":
    main()
