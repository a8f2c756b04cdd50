#!/usr/bin/env bash
# The batch job's orientation from the photographs alone (their EXIF focal
# length only: the intrinsics pre-run with self-calibration, then the second
# run with the values it found) beside COLMAP's CPU orientation of the same
# photos (feature_extractor, exhaustive_matcher, mapper), THREADS threads
# each (default 6), one after the other, RUNS times (default 1). Prints per
# run the phase table of ours (from the engine's log: matching, the pre-run,
# the second run's linkage, the final adjustment and the rest), COLMAP's
# steps, both walls and their ratio with the load, and both accuracies
# after a similarity alignment on the centres (score_cameras).
#   bench/orientation-phases.sh [SCENE] [BUILD_FOLDER]
# SCENE: a rendered scene's name (rendered at full size, 3072 x 2048, and
# cached; default object_ring), or a folder with images/ and its truth
# (cameras.txt of a rendered scene, or Strecha's gt_dense_cameras/).
# The programs of BUILD_FOLDER run as they are; BUILD=1 builds them first.
# BASE_BUILD=FOLDER runs that build's batch program too,
# before ours in every run (an earlier tree against this one); PEER=0 leaves
# COLMAP out (ours against ours). COLMAP=PROGRAM names the COLMAP to run
# (default: Debian's, installed when missing; a 4.x build from source takes
# its own option names). CORES=LIST pins every program to those CPUs
# (taskset -c; THREADS should be their count). COLMAP's extraction and
# matching run in the first run only: later runs give its mapper the same
# database. Every run ends with ours / COLMAP of the reconstruction (our
# log's reconstruction stage against the mapper) and of the whole wall.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
# shellcheck source=bench/full-job-support.sh
. "$here/full-job-support.sh"
scene="${1:-object_ring}"
build="$(cd "${2:-$root/build}" && pwd)"
threads="${THREADS:-6}"
runs="${RUNS:-1}"
colmap="${COLMAP:-colmap}"
if [ "${PEER:-1}" = 1 ] && [ -z "${COLMAP:-}" ] && ! command -v colmap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap
fi
base=""
[ -z "${BASE_BUILD:-}" ] || base="$(cd "$BASE_BUILD" && pwd)"
pin=()
[ -z "${CORES:-}" ] || pin=(taskset -c "$CORES")
bench_build "$build" vesk-batch project_cameras score_cameras vesk-scene-photos
if [ -d "$scene" ]; then
  folder="$(cd "$scene" && pwd)"
else
  folder="$("$root/tools/scenes/render-scene" "$scene" --size full --jobs "$threads" \
      --photos-tool "$build/tools/scenes/vesk-scene-photos" | tail -1)"
fi
truth="$folder/cameras.txt"
[ -f "$truth" ] || truth="$folder/gt_dense_cameras"
[ -e "$truth" ] || { echo "no truth (cameras.txt or gt_dense_cameras) in $folder"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen OMP_NUM_THREADS="$threads"
# COLMAP 4 renamed the CPU switches' groups.
extraction=SiftExtraction matching=SiftMatching
if [ "${PEER:-1}" = 1 ] && "$colmap" feature_extractor -h 2>&1 | grep -q -- "--FeatureExtraction.use_gpu"; then
  extraction=FeatureExtraction matching=FeatureMatching
fi
# The photographs alone.
mkdir "$work/photos"
for f in "$folder"/images/*.jpg "$folder"/images/*.JPG; do
  [ -e "$f" ] && ln -s "$(readlink -f "$f")" "$work/photos/"
done
photos=$(ls "$work/photos" | wc -l)

load() { awk '{print $1}' /proc/loadavg; }
now() { date +%s.%N; }
score() {
  "$build/bench/score_cameras" "$truth" "$1" | awk '
    /^oriented/ {o = $2 "/" $4}
    /^centre/ {c = $4 " mm"}
    /^rotation/ {r = $4 " deg"}
    /^focal/ {f = $4 " %"}
    END {printf "oriented %s, centre median %s, rotation median %s, focal error %s", o, c, r, f}'
}

# The phases of our run from its log's time stamps (seconds: the log has
# whole seconds): matching, pre-run, second run, final adjustment.
phases() {
  awk '
    function at(line) { split(substr(line, 2, 8), t, ":"); return t[1] * 3600 + t[2] * 60 + t[3] }
    /Multimatching phase/ && !m {m = at($0)}
    /Computing inter-cluster distances/ && !c {c = at($0)}
    /Starting second run with known parameters/ && !p {p = at($0)}
    /Performing Final BA Step on Cluster/ && !f {f = at($0)}
    /Final Cluster size/ && !e {e = at($0)}
    END {
      if (!p) p = c
      printf "matching %d s, pre-run %d s, second run %d s, final adjustment %d s", c - m, p - c, f - p, e - f
    }' "$1"
}

# The reconstruction stage's seconds from the engine's summary line.
reconstruction() {
  sed -n 's/.*reconstruction \([0-9.]*\) s.*/\1/p' "$1" | tail -1
}

ours() { # NAME BUILD
  local out="$work/$1"
  rm -rf "$out"
  mkdir -p "$out"
  full_job_file "$out/job.xml" "$work/photos" "$threads" Miravel
  local start wall l0
  l0=$(load)
  start=$(now)
  (cd "$out" && /usr/bin/time -v -o "$out/time" "${pin[@]}" "$2/tools/batch/vesk-batch" "$out/job.xml" > "$out/stdout") || true
  wall=$(echo "$(now) - $start" | bc -l)
  "$build/bench/project_cameras" "$out/job.cvn" "$out/cameras.txt" > /dev/null || true
  echo "$wall" >> "$work/$1.walls"
  reconstruction "$out/batch.log" >> "$work/$1.stages"
  printf "%-7s %7.1f s (load %s-%s): %s; reconstruction %s s\n" "$1" "$wall" "$l0" "$(load)" "$(phases "$out/batch.log")" \
    "$(tail -1 "$work/$1.stages")"
  printf "        %s\n" "$(score "$out/cameras.txt")"
}

colmap_run() {
  local out="$work/colmap" start t1 t2 t3 wall l0
  mkdir -p "$out"
  rm -rf "$out/sparse" "$out/text"
  mkdir -p "$out/sparse" "$out/text"
  l0=$(load)
  start=$(now)
  if [ ! -f "$out/db" ]; then
    "${pin[@]}" "$colmap" feature_extractor --database_path "$out/db" --image_path "$work/photos" \
      --ImageReader.single_camera 1 --$extraction.use_gpu 0 --$extraction.num_threads "$threads" > "$out/log" 2>&1
    t1=$(now)
    "${pin[@]}" "$colmap" exhaustive_matcher --database_path "$out/db" --$matching.use_gpu 0 \
      --$matching.num_threads "$threads" >> "$out/log" 2>&1
    t2=$(now)
  else
    t1=$start t2=$start
  fi
  "${pin[@]}" "$colmap" mapper --database_path "$out/db" --image_path "$work/photos" \
    --output_path "$out/sparse" --Mapper.num_threads "$threads" >> "$out/log" 2>&1
  t3=$(now)
  "$colmap" model_converter --input_path "$(ls -d "$out"/sparse/* | head -1)" --output_path "$out/text" \
    --output_type TXT >> "$out/log" 2>&1
  wall=$(echo "$t3 - $start" | bc -l)
  echo "$wall" >> "$work/colmap.walls"
  echo "$t3 - $t2" | bc -l >> "$work/colmap.stages"
  if [ "$t1" = "$start" ]; then
    printf "COLMAP  mapper %.1f s (load %s-%s; the database of run 1)\n" "$(echo "$t3 - $t2" | bc -l)" "$l0" "$(load)"
  else
    printf "COLMAP  %7.1f s (load %s-%s): extraction %.1f s, matching %.1f s, mapper %.1f s\n" "$wall" "$l0" "$(load)" \
      "$(echo "$t1 - $start" | bc -l)" "$(echo "$t2 - $t1" | bc -l)" "$(echo "$t3 - $t2" | bc -l)"
  fi
  printf "        %s\n" "$(score "$out/text")"
}

ratio() { echo "$(tail -1 "$work/$1")" "$(tail -1 "$work/$2")" | awk '{printf "%.2f", ($2 > 0 ? $1 / $2 : 0)}'; }

echo "$(basename "$folder"): $photos photographs, $(nproc --all) CPUs, cores ${CORES:-any}, $threads threads each, load $(load)"
for r in $(seq "$runs"); do
  echo "run $r"
  [ -z "$base" ] || ours base "$base"
  ours ours "$build"
  [ -z "$base" ] || printf "ours / base: reconstruction %s, wall %s\n" "$(ratio ours.stages base.stages)" \
    "$(ratio ours.walls base.walls)"
  [ "${PEER:-1}" = 1 ] || continue
  colmap_run
  printf "ours / COLMAP: reconstruction / mapper %s" "$(ratio ours.stages colmap.stages)"
  [ -n "$base" ] && printf " (base %s)" "$(ratio base.stages colmap.stages)"
  [ "$r" = 1 ] && printf ", wall %s" "$(ratio ours.walls colmap.walls)"
  printf " (load %s)\n" "$(load)"
done
