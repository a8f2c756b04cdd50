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
# PEER=0 leaves COLMAP out (ours against ours). Installs COLMAP from Debian when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
# shellcheck source=bench/full-job-support.sh
. "$here/full-job-support.sh"
scene="${1:-object_ring}"
build="${2:-$root/build}"
threads="${THREADS:-6}"
runs="${RUNS:-1}"
command -v colmap >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap; }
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

ours() {
  local out="$work/ours"
  rm -rf "$out"
  mkdir -p "$out"
  full_job_file "$out/job.xml" "$work/photos" "$threads" Miravel
  local start wall l0
  l0=$(load)
  start=$(now)
  /usr/bin/time -v -o "$out/time" "$build/tools/batch/vesk-batch" "$out/job.xml" > "$out/stdout" || true
  wall=$(echo "$(now) - $start" | bc -l)
  "$build/bench/project_cameras" "$out/job.cvn" "$out/cameras.txt" > /dev/null || true
  echo "$wall" >> "$work/ours.walls"
  printf "ours    %7.1f s (load %s-%s): %s\n" "$wall" "$l0" "$(load)" "$(phases "$out/batch.log")"
  printf "        %s\n" "$(score "$out/cameras.txt")"
}

colmap_run() {
  local out="$work/colmap" start t1 t2 t3 wall l0
  rm -rf "$out"
  mkdir -p "$out/sparse" "$out/text"
  l0=$(load)
  start=$(now)
  colmap feature_extractor --database_path "$out/db" --image_path "$work/photos" \
    --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" > "$out/log" 2>&1
  t1=$(now)
  colmap exhaustive_matcher --database_path "$out/db" --SiftMatching.use_gpu 0 \
    --SiftMatching.num_threads "$threads" >> "$out/log" 2>&1
  t2=$(now)
  colmap mapper --database_path "$out/db" --image_path "$work/photos" \
    --output_path "$out/sparse" --Mapper.num_threads "$threads" >> "$out/log" 2>&1
  t3=$(now)
  colmap model_converter --input_path "$(ls -d "$out"/sparse/* | head -1)" --output_path "$out/text" \
    --output_type TXT >> "$out/log" 2>&1
  wall=$(echo "$t3 - $start" | bc -l)
  echo "$wall" >> "$work/colmap.walls"
  printf "COLMAP  %7.1f s (load %s-%s): extraction %.1f s, matching %.1f s, mapper %.1f s\n" "$wall" "$l0" "$(load)" \
    "$(echo "$t1 - $start" | bc -l)" "$(echo "$t2 - $t1" | bc -l)" "$(echo "$t3 - $t2" | bc -l)"
  printf "        %s\n" "$(score "$out/text")"
}

echo "$(basename "$folder"): $photos photographs, $(nproc --all) CPUs, $threads threads each"
for r in $(seq "$runs"); do
  echo "run $r"
  ours
  [ "${PEER:-1}" = 1 ] || continue
  colmap_run
  printf "ratio   %.2f\n" "$(echo "$(tail -1 "$work/ours.walls") / $(tail -1 "$work/colmap.walls")" | bc -l)"
done
