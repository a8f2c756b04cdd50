#!/usr/bin/env bash
# The whole batch job on one Strecha photograph set (shared data) with the
# close-range presets PRESET for the orientation and the dense cloud, the
# "Default" mesh and THREADS threads: every photograph is oriented and the
# textured mesh, read in Open3D with identical positions merged, has the
# triangles the host reported, no non-manifold edge or vertex, and one
# connected piece holding at least 99.5 % of its triangles (a ground patch
# that the crop to the sparse box cuts off its walls is a piece of its own).
#   batch-strecha-mesh.sh VESK_BATCH SHARED_DATA SET PRESET THREADS [KEEP]
# KEEP, when given, is a folder that receives the job's output folder (its
# project among it) once the job has succeeded, for the tests that read it.
# VESK_SHARED_DATA, when set, names the shared data instead; exit status 77
# (skipped) when the photographs or Open3D are not there.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/batch-file.sh"
batch="$1" set="$3" preset="$4" threads="$5"
data="${VESK_SHARED_DATA:-$2}/strecha/$set"
[ -d "$data/images" ] || { echo "no $set photographs in $data"; exit 77; }
/usr/bin/python3 -c "import open3d" 2>/dev/null || { echo "no Open3D for /usr/bin/python3"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/out" "$work/tmp"
export TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen
# The photographs alone (K.txt is not one).
for f in "$data"/images/*.jpg; do ln -s "$(readlink -f "$f")" "$work/photos/"; done
photos=$(ls "$work/photos" | wc -l)
batch_file "$work/job.xml" MiravelStereoSurfaceTexture "<Entry key=\"StereoPresetCategory\" value=\"Close Range\"/>
  <Entry key=\"StereoPresetName\" value=\"$preset\"/>
  <Entry key=\"SurfacePresetCategory\" value=\"Close Range\"/>
  <Entry key=\"SurfacePresetName\" value=\"Default\"/>" "" "$threads" "$preset"
status=0
"$batch" "$work/job.xml" > "$work/stdout" 2>&1 || status=$?
grep -v '^\[' "$work/stdout" || true
echo "exit status $status"
[ "$status" -eq 0 ]
if [ -n "${6:-}" ]; then
  rm -rf "$6"
  mkdir -p "$6"
  cp -r "$work/out/." "$6/"
fi
grep -q "^  cameras: $photos of $photos oriented\$" "$work/stdout"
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
clusters, sizes, _ = mesh.cluster_connected_triangles()
clusters, sizes = np.asarray(clusters), np.asarray(sizes)
share = 100.0 * sizes.max() / reported
print(f"{reported} triangles, {len(vertices)} positions: {len(edges)} non-manifold edges, "
      f"{len(pinched)} non-manifold vertices; {len(sizes)} pieces, the largest {share:.3f} % of the triangles")
for a, b in edges[:10]:
    print("non-manifold edge", vertices[a], vertices[b])
for v in pinched[:10]:
    print("non-manifold vertex", vertices[v])
triangles = np.asarray(mesh.triangles)
for piece in np.argsort(-sizes)[1:4]:
    corners = vertices[triangles[clusters == piece].ravel()]
    print(f"piece of {sizes[piece]} triangles from {corners.min(0)} to {corners.max(0)}")
sys.exit(1 if len(edges) or len(pinched) or share < 99.5 else 0)
PY
