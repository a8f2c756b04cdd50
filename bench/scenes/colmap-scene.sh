#!/usr/bin/env bash
# Orients a rendered scene with COLMAP (CPU) and compares the result with the
# scene's ground truth: a check that the renders are a fair test for our own
# orientation. Installs COLMAP if missing (root).
#   bench/scenes/colmap-scene.sh object_ring [test|full] [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
scene="${1:-object_ring}"
size="${2:-test}"
build="${3:-$root/build}"
threads="${THREADS:-3}"
command -v colmap >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap; }
folder="$("$root/tools/scenes/render-scene" "$scene" --size "$size" --photos-tool "$build/tools/scenes/vesk-scene-photos" | tail -1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
SECONDS=0
colmap feature_extractor --database_path "$work/db" --image_path "$folder/images" \
  --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" >"$work/log" 2>&1
colmap exhaustive_matcher --database_path "$work/db" --SiftMatching.use_gpu 0 \
  --SiftMatching.num_threads "$threads" >>"$work/log" 2>&1
mkdir "$work/sparse" "$work/text"
colmap mapper --database_path "$work/db" --image_path "$folder/images" --output_path "$work/sparse" \
  --Mapper.num_threads "$threads" >>"$work/log" 2>&1
elapsed=$SECONDS
model="$(ls -d "$work"/sparse/* | head -1)"
colmap model_converter --input_path "$model" --output_path "$work/text" --output_type TXT >>"$work/log" 2>&1
echo "$scene $size: colmap ${elapsed} s; $(python3 "$here/compare_colmap.py" "$folder" "$work/text")"
