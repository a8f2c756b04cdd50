#!/usr/bin/env bash
# The orientation of the large ring (tools/scenes: 192 views at 640 x 480 on
# three rings) beside COLMAP's CPU pipeline, THREADS threads each (default
# 4), both pinned to the same CORES (default 0-3), alternating, RUNS times
# (default 1). Ours: vesk-orient incremental and with --global. COLMAP:
# feature_extractor, sequential_matcher (exhaustive matching of 192 views
# does not fit: each view is matched with its OVERLAP following ones in
# name order, default 20, and quadratic steps beyond), mapper. Prints per
# run each wall time, the load, the registered count and the median centre
# and rotation errors (score_cameras, after a similarity alignment), and
# ours / COLMAP.
#   bench/large-ring.sh [BUILD_FOLDER] [SCENE_FOLDER]
# SCENE_FOLDER: a render of the scene to reuse; without it the scene is
# rendered into (or taken from) the scene cache. PEER=0 leaves COLMAP out,
# GLOBAL=0 the global run. Installs COLMAP from Debian when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
threads="${THREADS:-4}"
cores="${CORES:-0-3}"
runs="${RUNS:-1}"
overlap="${OVERLAP:-20}"
if [ "${PEER:-1}" = 1 ] && ! command -v colmap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap
fi
bench_build "$build" vesk-orient score_cameras vesk-scene-photos
if [ -n "${2:-}" ]; then
  folder="$(cd "$2" && pwd)"
else
  folder="$(taskset -c "$cores" "$root/tools/scenes/render-scene" large_ring --size test --jobs "$threads" \
      --photos-tool "$build/tools/scenes/vesk-scene-photos" | tail -1)"
fi
[ -f "$folder/cameras.txt" ] || { echo "no cameras.txt in $folder"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS="$threads"
mkdir "$work/photos"
for f in "$folder"/images/*.jpg; do ln -s "$(readlink -f "$f")" "$work/photos/"; done
photos=$(ls "$work/photos" | wc -l)

load() { awk '{print $1}' /proc/loadavg; }
now() { date +%s.%N; }
score() {
  "$build/bench/score_cameras" "$folder/cameras.txt" "$1" | awk '
    /^oriented/ {o = $2 "/" $4}
    /^centre/ {c = $4 " mm"}
    /^rotation/ {r = $4 " deg"}
    END {printf "oriented %s, centre median %s, rotation median %s", o, c, r}'
}

# ours NAME [ARGS]: one run of vesk-orient; its wall time goes to NAME.walls.
ours() {
  local name="$1" out="$work/$1" start wall l0
  shift
  rm -rf "$out"
  l0=$(load)
  start=$(now)
  taskset -c "$cores" "$build/tools/orient/vesk-orient" "$work/photos" "$out" --threads "$threads" "$@" \
    > "$work/$name.stdout" 2>&1 || true
  wall=$(echo "$(now) - $start" | bc -l)
  echo "$wall" >> "$work/$name.walls"
  printf "%-12s %7.1f s (load %s-%s): %s\n" "$name" "$wall" "$l0" "$(load)" "$(score "$out/cameras.txt")"
}

colmap_run() {
  local out="$work/colmap" start t1 t2 t3 wall l0
  rm -rf "$out"
  mkdir -p "$out/sparse" "$out/text"
  l0=$(load)
  start=$(now)
  taskset -c "$cores" colmap feature_extractor --database_path "$out/db" --image_path "$work/photos" \
    --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" \
    > "$out/log" 2>&1
  t1=$(now)
  taskset -c "$cores" colmap sequential_matcher --database_path "$out/db" --SiftMatching.use_gpu 0 \
    --SiftMatching.num_threads "$threads" --SequentialMatching.overlap "$overlap" >> "$out/log" 2>&1
  t2=$(now)
  taskset -c "$cores" colmap mapper --database_path "$out/db" --image_path "$work/photos" \
    --output_path "$out/sparse" --Mapper.num_threads "$threads" >> "$out/log" 2>&1 || true
  t3=$(now)
  wall=$(echo "$t3 - $start" | bc -l)
  echo "$wall" >> "$work/colmap.walls"
  local accuracy="no model"
  # The mapper writes one folder per model: the largest is scored.
  local best="" most=0 m n
  for m in "$out"/sparse/*/; do
    [ -d "$m" ] || continue
    colmap model_converter --input_path "$m" --output_path "$out/text" --output_type TXT >> "$out/log" 2>&1
    n=$(grep -vc '^#' "$out/text/images.txt" || true)
    if [ "$n" -gt "$most" ]; then most=$n; best=$m; fi
  done
  if [ -n "$best" ]; then
    colmap model_converter --input_path "$best" --output_path "$out/text" --output_type TXT >> "$out/log" 2>&1
    accuracy="$(score "$out/text")"
  fi
  printf "%-12s %7.1f s (load %s-%s): extraction %.1f s, matching %.1f s, mapper %.1f s; %s\n" COLMAP "$wall" "$l0" \
    "$(load)" "$(echo "$t1 - $start" | bc -l)" "$(echo "$t2 - $t1" | bc -l)" "$(echo "$t3 - $t2" | bc -l)" "$accuracy"
}

ratio() { echo "$(tail -1 "$work/$1.walls") / $(tail -1 "$work/colmap.walls")" | bc -l; }

echo "$(basename "$folder"): $photos photographs, $(nproc --all) CPUs, $threads threads each on cores $cores;" \
  "uptime: $(uptime)"
for r in $(seq "$runs"); do
  echo "run $r"
  ours incremental
  [ "${GLOBAL:-1}" = 1 ] && ours global --global
  [ "${PEER:-1}" = 1 ] || continue
  colmap_run
  printf "ours / COLMAP: incremental %.2f" "$(ratio incremental)"
  [ "${GLOBAL:-1}" = 1 ] && printf ", global %.2f" "$(ratio global)"
  printf "\n"
done
echo "uptime: $(uptime)"
