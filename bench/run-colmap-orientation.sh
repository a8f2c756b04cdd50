#!/usr/bin/env bash
# Our whole orientation beside COLMAP's CPU pipeline (feature_extractor,
# exhaustive_matcher, mapper) on the same photos, side by side in one run:
# wall time, peak RSS, registered views and median rotation and centre
# errors against the truth. Installs COLMAP from Debian when it is missing.
# MIRAVEL_SETTINGS holds KEY=VALUE engine settings for our run (for instance
# "NumberOfMatchViews=10"; COLMAP's exhaustive matcher tries every pair).
#   bench/run-colmap-orientation.sh [object_ring] [full|test] [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
scene="${1:-object_ring}"
size="${2:-full}"
build="${3:-$root/build}"
threads="${THREADS:-8}"
command -v colmap >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap; }
folder="$("$root/tools/scenes/render-scene" "$scene" --size "$size" --photos-tool "$build/tools/scenes/vesk-scene-photos" | tail -1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS="$threads"

peak() { grep "Maximum resident set size" "$1" | awk '{s += $NF} END {print s / 1024}'; }

start=$(date +%s.%N)
# shellcheck disable=SC2086
/usr/bin/time -v "$build/bench/miravel_orient" "$folder" ${MIRAVEL_SETTINGS:-} >"$work/ours.txt" 2>"$work/ours.time" || true
ours_wall=$(echo "$(date +%s.%N) - $start" | bc -l)
ours_peak=$(peak "$work/ours.time")

start=$(date +%s.%N)
/usr/bin/time -v colmap feature_extractor --database_path "$work/db" --image_path "$folder/images" \
  --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" \
  >"$work/log" 2>"$work/c1.time"
/usr/bin/time -v colmap exhaustive_matcher --database_path "$work/db" --SiftMatching.use_gpu 0 \
  --SiftMatching.num_threads "$threads" >>"$work/log" 2>"$work/c2.time"
mkdir "$work/sparse" "$work/text"
/usr/bin/time -v colmap mapper --database_path "$work/db" --image_path "$folder/images" --output_path "$work/sparse" \
  --Mapper.num_threads "$threads" >>"$work/log" 2>"$work/c3.time"
colmap_wall=$(echo "$(date +%s.%N) - $start" | bc -l)
colmap_peak=$(cat "$work"/c1.time "$work"/c2.time "$work"/c3.time | grep "Maximum resident" | awk '{if ($NF > m) m = $NF} END {print m / 1024}')
model="$(ls -d "$work"/sparse/* | head -1)"
colmap model_converter --input_path "$model" --output_path "$work/text" --output_type TXT >>"$work/log" 2>&1

printf "%-8s %10s %12s  %s\n" "" "wall s" "peak MiB" "accuracy"
printf "%-8s %10.1f %12.0f  %s\n" ours "$ours_wall" "$ours_peak" "$(tail -1 "$work/ours.txt")"
printf "%-8s %10.1f %12.0f  %s\n" colmap "$colmap_wall" "$colmap_peak" "$("$build/bench/miravel_orient" "$folder" --colmap "$work/text")"
printf "ratios: wall %.2f, peak memory %.2f\n" "$(echo "$ours_wall / $colmap_wall" | bc -l)" \
  "$(echo "$ours_peak / $colmap_peak" | bc -l)"
