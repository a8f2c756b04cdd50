#!/usr/bin/env bash
# COLMAP's CPU feature extraction and exhaustive matching beside ours, on
# the photos of a folder (default: 11 views of the full-size rendered
# object ring). Installs COLMAP from Debian when it is missing; it is never
# part of the build. Prints seconds per image and per pair.
#   bench/run-colmap-features.sh [photo-folder] [count]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-}
count=${2:-11}
if ! command -v colmap >/dev/null; then
  apt-get install -y colmap >/dev/null
fi
if [ -z "$folder" ]; then
  scene=$("$here/tools/scenes/render-scene" object_ring --size full --photos-tool "$here/build/tools/scenes/vesk-scene-photos")
  folder="$scene/images"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images"
find "$folder" -maxdepth 1 \( -name '*.jpg' -o -name '*.png' \) | sort | head -n "$count" |
  while read -r f; do ln -s "$(readlink -f "$f")" "$work/images/$(basename "$f")"; done
n=$(ls "$work/images" | wc -l)
start=$(date +%s.%N)
/usr/bin/time -f "colmap feature_extractor peak %M KB" colmap feature_extractor --database_path "$work/db.db" \
  --image_path "$work/images" --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads 8 >/dev/null 2>"$work/extract.log" || true
end=$(date +%s.%N)
grep "peak" "$work/extract.log" || true
echo "colmap feature_extractor: $(echo "($end - $start) / $n" | bc -l | cut -c1-6) s per image over $n images"
start=$(date +%s.%N)
colmap exhaustive_matcher --database_path "$work/db.db" --SiftMatching.use_gpu 0 --SiftMatching.num_threads 8 \
  >/dev/null 2>&1 || true
end=$(date +%s.%N)
pairs=$(( n * (n - 1) / 2 ))
echo "colmap exhaustive_matcher: $(echo "($end - $start) / $pairs" | bc -l | cut -c1-6) s per pair over $pairs pairs"
