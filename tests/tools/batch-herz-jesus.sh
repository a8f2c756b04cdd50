#!/usr/bin/env bash
# The whole batch job on the eight Herz-Jesus photographs (shared data) with
# the close-range "Fast" orientation and dense cloud and the "Default" mesh:
# every photograph is oriented and the textured mesh, read in Open3D with
# identical positions merged, has the triangles the host reported and no
# non-manifold edge or vertex (the portal's surface crosses the Poisson
# grid at its corners, and its crop leaves fans that meet at one vertex).
#   batch-herz-jesus.sh VESK_BATCH SHARED_DATA
# VESK_SHARED_DATA, when set, names the shared data instead; exit status 77
# (skipped) when the photographs or Open3D are not there.
set -euo pipefail
batch="$1" data="${VESK_SHARED_DATA:-$2}/strecha/Herz-Jesus-P8"
[ -d "$data/images" ] || { echo "no Herz-Jesus photographs in $data"; exit 77; }
/usr/bin/python3 -c "import open3d" 2>/dev/null || { echo "no Open3D for /usr/bin/python3"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/out" "$work/tmp"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen
# The photographs alone (K.txt is not one).
for f in "$data"/images/*.jpg; do ln -s "$(readlink -f "$f")" "$work/photos/"; done
cat > "$work/job.xml" <<XML
<?xml version="1.0"?>
<Settings>
 <Category name="Batch">
  <Entry key="InputDirectory" value="photos"/>
  <Entry key="OutputDirectory" value="out"/>
  <Entry key="Phase" value="MiravelStereoSurfaceTexture"/>
  <Entry key="Threads" value="2"/>
  <Entry key="MiravelPresetCategory" value="Close Range"/>
  <Entry key="MiravelPresetName" value="Fast"/>
  <Entry key="StereoPresetCategory" value="Close Range"/>
  <Entry key="StereoPresetName" value="Fast"/>
  <Entry key="SurfacePresetCategory" value="Close Range"/>
  <Entry key="SurfacePresetName" value="Default"/>
 </Category>
</Settings>
XML
status=0
"$batch" "$work/job.xml" > "$work/stdout" 2>&1 || status=$?
grep -v '^\[' "$work/stdout" || true
echo "exit status $status"
[ "$status" -eq 0 ]
grep -q '^  cameras: 8 of 8 oriented$' "$work/stdout"
triangles=$(sed -n 's/^  textured mesh: [0-9]* vertices, \([0-9]*\) triangles.*/\1/p' "$work/stdout")
[ "${triangles:-0}" -gt 0 ]
/usr/bin/python3 - "$work/out/job-textured.obj" "$triangles" <<'PY'
import sys

import numpy as np
import open3d

mesh = open3d.io.read_triangle_mesh(sys.argv[1])
reported = int(sys.argv[2])
if len(mesh.triangles) != reported:
    sys.exit(f"FAIL: Open3D reads {len(mesh.triangles)} triangles, the host reported {reported}")
# The texture's seams split vertices; the surface is judged on positions.
mesh.remove_duplicated_vertices()
vertices = np.asarray(mesh.vertices)
edges = np.asarray(mesh.get_non_manifold_edges(True))
pinched = np.asarray(mesh.get_non_manifold_vertices())
print(f"{reported} triangles, {len(vertices)} positions: {len(edges)} non-manifold edges, "
      f"{len(pinched)} non-manifold vertices")
for a, b in edges[:10]:
    print("non-manifold edge", vertices[a], vertices[b])
for v in pinched[:10]:
    print("non-manifold vertex", vertices[v])
sys.exit(1 if len(edges) or len(pinched) else 0)
PY
