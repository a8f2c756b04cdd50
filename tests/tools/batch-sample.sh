#!/usr/bin/env bash
# The batch host on the rendered sample scene, through the sample job's
# script: it succeeds, the project holds the ring's 24 cameras, all of them
# oriented, and the exported clouds and textured mesh (with every phase) read
# in Open3D with the counts the host printed, the textured model is measured
# against the scene's true surfaces and photographs; meshlab reads the clouds
# (Debian's meshlabserver aborts on every OBJ file, so not the mesh).
# A fifth argument names a folder that keeps the job's output (the project
# and its exports) for the tests that compare with it.
set -euo pipefail
root="$1" build="$2" scene="$3" phases="$4" keep="${5:-}"
# The sample's goals (vesk-sample-figures): 95 % of the mesh's area within
# 0.25 % of the object's size of the true surfaces, 90 % of the object's
# seen area within that of the mesh, 25 dB in the worst held-out view; no
# image position of a photograph in two sparse points; and every one of the
# 24 photographs oriented. The model reaches 96.4 %,
# 90.9 % and 27.8 dB (bench/sample-job.sh with 4 threads; this test's job
# gives the same model).
ACCURACY=95 COVERAGE=90 PSNR=25
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
if [ -n "$keep" ]; then
  # The output is copied there only when every check below has passed.
  rm -rf "$keep"
  trap 'status_=$?; [ "$status_" -eq 0 ] && mkdir -p "$(dirname "$keep")" && cp -r "$out/run" "$keep"; rm -rf "$out"; exit "$status_"' EXIT
fi
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$scene" SAMPLE_OUTPUT="$out/run" SAMPLE_PHASES="$phases" \
  bash "$root/scripts/run-batch-sample" > "$out/stdout" || status=$?
grep -v '^\[' "$out/stdout"
cameras=$(sed -n 's/^  cameras: \([0-9]*\) of \([0-9]*\) oriented/\1 \2/p' "$out/stdout")
read -r oriented total <<< "$cameras"
echo "exit status ${status:-0}"
[ "$total" -eq 24 ] && [ "$oriented" -eq 24 ]
[ "${status:-0}" -eq 0 ]
points=$(sed -n 's/^  sparse cloud: \([0-9]*\) points.*/\1/p' "$out/stdout")
[ "${points:-0}" -gt 1000 ]
[ -f "$out/run/sample.cvn" ]
if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read_back=$(/usr/bin/python3 -c "import open3d, sys; print(len(open3d.io.read_point_cloud(sys.argv[1]).points))" "$out/run/sample-sparse.ply")
  echo "Open3D reads $read_back points"
  [ "$read_back" -eq "$points" ]
fi
case "$phases" in *Texture*) ;; *) exit 0 ;; esac
dense=$(sed -n 's/^  dense cloud: \([0-9]*\) points.*/\1/p' "$out/stdout")
[ "${dense:-0}" -gt "$points" ]
# The phases' headlines name what the project received: the dense cloud's
# points in all, the mesh's triangles and vertices after its refinement.
read -r mesh_vertices mesh_triangles < <(sed -n 's/^  mesh: \([0-9]*\) vertices, \([0-9]*\) triangles.*/\1 \2/p' "$out/stdout")
grep -q "^  phase Stereo: Dense cloud: success in [0-9.]* s: $dense points (" "$out/stdout" ||
  { echo "the dense cloud's headline does not name its $dense points"; exit 1; }
grep -q "^  phase Surface: Mesh: success in [0-9.]* s: $mesh_triangles triangles, $mesh_vertices vertices \[" "$out/stdout" ||
  { echo "the mesh's headline does not name its $mesh_triangles triangles and $mesh_vertices vertices"; exit 1; }
triangles=$(sed -n 's/^  textured mesh: [0-9]* vertices, \([0-9]*\) triangles.*/\1/p' "$out/stdout")
[ "${triangles:-0}" -gt 1000 ]
textured_vertices=$(sed -n 's/^  textured mesh: \([0-9]*\) vertices.*/\1/p' "$out/stdout")
grep -q "^  phase Texture: Texture: success in [0-9.]* s: $triangles triangles, $textured_vertices vertices on " "$out/stdout" ||
  { echo "the textured mesh's headline does not name its $triangles triangles and $textured_vertices vertices"; exit 1; }
for f in sample-dense.ply sample-textured.obj sample-textured.mtl sample-textured.png; do [ -s "$out/run/$f" ]; done
if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read_back=$(/usr/bin/python3 -c "import open3d, sys; print(len(open3d.io.read_point_cloud(sys.argv[1]).points))" "$out/run/sample-dense.ply")
  echo "Open3D reads $read_back dense points"
  [ "$read_back" -eq "$dense" ]
  read_back=$(/usr/bin/python3 -c "
import open3d, sys
m = open3d.io.read_triangle_mesh(sys.argv[1], True)
print(len(m.triangles), int(m.has_triangle_uvs() and len(m.textures) > 0))" "$out/run/sample-textured.obj")
  echo "Open3D reads the textured mesh: $read_back (triangles, textured)"
  [ "$read_back" = "$triangles 1" ]
fi
# The model against the scene's true surfaces and photographs, with the
# coverage of each of the object's parts.
"$root/tools/scenes/scene-parts" "$scene" > "$out/parts"
"$build/tests/vesk-sample-figures" "$out/run/sample.cvn" "$scene" "$ACCURACY" "$COVERAGE" "$PSNR" --parts "$out/parts"
if command -v meshlabserver > /dev/null && command -v Xvfb > /dev/null; then
  for f in sample-sparse.ply:$points sample-dense.ply:$dense; do
    file="${f%%:*}" count="${f##*:}"
    log=$(timeout 120 bash "$root/tests/support/run-on-own-xvfb.sh" meshlabserver -i "$out/run/$file" -o "$out/run/$file.off" 2>&1) || { echo "$log"; exit 1; }
    read -r vertices _ < <(sed -n 2p "$out/run/$file.off")
    echo "meshlab reads $vertices points of $file"
    [ "$vertices" -eq "$count" ]
  done
fi
