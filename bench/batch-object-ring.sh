#!/usr/bin/env bash
# The batch runner on the full-size object ring: every phase timed, with the
# peak resident memory of the whole job; then the peers on the same input,
# side by side in the same run: COLMAP's CPU orientation (feature_extractor,
# exhaustive_matcher, mapper) on the same photographs beside the orientation
# phase, and Open3D's screened Poisson (the same octree depth, 8) on the
# job's own dense cloud beside the mesh phase. The dense and texture phases
# have no CPU peer here (COLMAP's dense stereo needs CUDA).
#   bench/batch-object-ring.sh BUILD_DIR [full|test]
set -euo pipefail
build="${1:?usage: bench/batch-object-ring.sh BUILD_DIR [full|test]}"
size="${2:-full}"
threads="${THREADS:-8}"
# COLMAP's extractor holds every thread's full-size photo and pyramid: 8 of
# them at full size went past the memory of a shared 24 GB machine.
extract_threads="${COLMAP_EXTRACT_THREADS:-4}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
py=/usr/bin/python3
missing=()
for p in colmap python3-open3d time bc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
export OMP_NUM_THREADS="$threads"
scene="$(python3 "$root/tools/scenes/render-scene" object_ring --size "$size" \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$scene" SAMPLE_OUTPUT="$out/run" \
  /usr/bin/time -v -o "$out/time" bash "$root/scripts/run-batch-sample" > "$out/stdout" || true
grep -v '^\[' "$out/stdout"

# COLMAP's orientation on the same photographs.
start=$(date +%s.%N)
colmap feature_extractor --database_path "$out/db" --image_path "$scene/images" --ImageReader.single_camera 1 \
  --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$extract_threads" >"$out/colmap.log" 2>&1 &&
colmap exhaustive_matcher --database_path "$out/db" --SiftMatching.use_gpu 0 \
  --SiftMatching.num_threads "$threads" >>"$out/colmap.log" 2>&1 &&
mkdir -p "$out/sparse" &&
/usr/bin/time -v -o "$out/colmap.time" colmap mapper --database_path "$out/db" --image_path "$scene/images" \
  --output_path "$out/sparse" --Mapper.num_threads "$threads" >>"$out/colmap.log" 2>&1 || echo "colmap failed"
colmap_s=$(echo "$(date +%s.%N) - $start" | bc -l)
colmap_views=$(colmap model_analyzer --path "$(ls -d "$out"/sparse/* 2>/dev/null | head -1)" 2>&1 |
  awk -F': ' '/Registered images/ {print $2}' || true)

# Open3D's screened Poisson on the job's dense cloud (its normals as given).
dense="$out/run/sample-dense.ply"
o3d_line="no dense cloud"
if [ -f "$dense" ]; then
  o3d_line=$(/usr/bin/time -v -o "$out/o3d.time" $py - "$dense" <<'PY'
import sys, time
import open3d as o3d
cloud = o3d.io.read_point_cloud(sys.argv[1])
t = time.time()
mesh, _ = o3d.geometry.TriangleMesh.create_from_point_cloud_poisson(cloud, depth=8)
print("%.1f %d %d" % (time.time() - t, len(cloud.points), len(mesh.triangles)))
PY
  )
fi

echo
echo "| phase | seconds |"
echo "|---|---|"
awk '/^phase .* at .* s$/ { if (name != "") printf "| %s | %.1f |\n", name, $(NF-1) - start; name = $2; start = $(NF-1) }
     /^batch end .* at .* s$/ { if (name != "") printf "| %s | %.1f |\n", name, $(NF-1) - start; name = "" }' "$out/stdout"
awk -F': ' '/Maximum resident set size/ { printf "peak RSS: %.0f MB\n", $2 / 1024 } /Elapsed \(wall clock\)/ { print "wall: " $2 }' "$out/time"
echo
echo "peers (same run, after the job):"
printf "colmap orientation (extract + exhaustive match + mapper): %.1f s, %s registered views, mapper peak RSS %s\n" \
  "$colmap_s" "${colmap_views:-?}" "$(awk -F': ' '/Maximum resident/ { printf "%.0f MB", $2 / 1024 }' "$out/colmap.time" 2>/dev/null)"
echo "open3d poisson depth 8 on the job's dense cloud (seconds, points, triangles): $o3d_line," \
  "peak RSS $(awk -F': ' '/Maximum resident/ { printf "%.0f MB", $2 / 1024 }' "$out/o3d.time" 2>/dev/null)"
