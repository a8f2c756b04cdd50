#!/usr/bin/env bash
# The batch job's orientation on the Herz-Jesus photographs (Strecha,
# ../shared/data) beside COLMAP's CPU orientation of the same photos
# (feature_extractor, exhaustive_matcher, mapper), THREADS threads each
# (default 8): wall time, peak RSS and the accuracy after a similarity
# alignment on the centres (score_cameras). Our job runs twice: from the
# photos alone, and with the true calibration given (Batch/CalibrationFile).
# RUNS (default 1) repeats the three runs in turn and ends with the median
# ratio of the wall times from the photos alone: on a shared machine single
# runs vary. Installs COLMAP from Debian when it is missing.
#   bench/herz-jesus-orientation.sh [DATA_FOLDER] [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
data="${1:-$root/../shared/data/strecha/Herz-Jesus-P8}"
build="${2:-$root/build}"
threads="${THREADS:-8}"
runs="${RUNS:-1}"
[ -d "$data/images" ] || { echo "no Herz-Jesus photographs in $data: nothing to measure"; exit 0; }
command -v colmap >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends colmap; }
bench_build "$build" vesk-batch project_cameras score_cameras
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
# The photographs alone (K.txt is not one).
mkdir "$work/photos"
for f in "$data"/images/*.jpg; do ln -s "$(readlink -f "$f")" "$work/photos/"; done
truth="$data/gt_dense_cameras"
# The true calibration as a calibration list, from the first camera file.
read -r fx _ cx < <(sed -n 1p "$truth"/0000.jpg.camera)
read -r _ fy cy < <(sed -n 2p "$truth"/0000.jpg.camera)
read -r width height < <(sed -n 9p "$truth"/0000.jpg.camera)
cat > "$work/true.xml" <<XML
<calibrations>
  <camera cameraMaker="" cameraModel="Herz-Jesus true K" lense="" ccdwidth="0" w="$width" h="$height" fx="$fx" fy="$fy" cx="$cx" cy="$cy" k1="0" k2="0" p1="0" p2="0" k3="0" skew="0"/>
</calibrations>
XML

peak_mib() { grep "Maximum resident set size" "$@" | awk '{if ($NF > m) m = $NF} END {print m / 1024}'; }
# score FILE_OR_FOLDER: oriented, median centre error, largest as a share of
# the span, median rotation error, focal error.
score() {
  "$build/bench/score_cameras" "$truth" "$1" | awk '
    /^oriented/ {o = $2 "/" $4}
    /^centre/ {c = $4 " mm"; s = $7 " mm, " $9 " %"; gsub(/\(/, "", s)}
    /^rotation/ {r = $4 " deg"}
    /^focal/ {f = $4 " %"}
    END {printf "%s | %s | %s | %s | %s", o, c, s, r, f}'
}

ours() { # NAME [CALIBRATION_FILE]
  local out="$work/$1"
  rm -rf "$out"
  mkdir -p "$out"
  {
    echo '<?xml version="1.0"?>'
    echo '<Settings>'
    echo ' <Category name="Batch">'
    echo "  <Entry key=\"InputDirectory\" value=\"$work/photos\"/>"
    echo '  <Entry key="OutputDirectory" value="./"/>'
    echo '  <Entry key="Phase" value="Miravel"/>'
    echo '  <Entry key="MiravelPresetCategory" value="Close Range"/>'
    echo '  <Entry key="MiravelPresetName" value="Default"/>'
    echo "  <Entry key=\"Threads\" value=\"$threads\"/>"
    [ $# -gt 1 ] && echo "  <Entry key=\"CalibrationFile\" value=\"$2\"/>"
    echo ' </Category>'
    echo '</Settings>'
  } > "$out/hj.xml"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$out/time" "$build/tools/batch/vesk-batch" "$out/hj.xml" > "$out/stdout" || true
  end=$(date +%s.%N)
  "$build/bench/project_cameras" "$out/hj.cvn" "$out/cameras.txt" > /dev/null || true
  local wall
  wall=$(echo "$end - $start" | bc -l)
  [ $# -gt 1 ] || echo "$wall" >> "$work/ours.walls"
  printf "| %-28s | %7.1f | %8.0f | %s |\n" "ours, $1" "$wall" "$(peak_mib "$out/time")" \
    "$(score "$out/cameras.txt")"
}

colmap_run() {
  local out="$work/colmap" start end wall
  rm -rf "$out"
  mkdir -p "$out/sparse" "$out/text"
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$out/t1" colmap feature_extractor --database_path "$out/db" --image_path "$work/photos" \
    --ImageReader.single_camera 1 --SiftExtraction.use_gpu 0 --SiftExtraction.num_threads "$threads" > "$out/log" 2>&1
  /usr/bin/time -v -o "$out/t2" colmap exhaustive_matcher --database_path "$out/db" --SiftMatching.use_gpu 0 \
    --SiftMatching.num_threads "$threads" >> "$out/log" 2>&1
  /usr/bin/time -v -o "$out/t3" colmap mapper --database_path "$out/db" --image_path "$work/photos" \
    --output_path "$out/sparse" --Mapper.num_threads "$threads" >> "$out/log" 2>&1
  end=$(date +%s.%N)
  colmap model_converter --input_path "$(ls -d "$out"/sparse/* | head -1)" --output_path "$out/text" \
    --output_type TXT >> "$out/log" 2>&1
  wall=$(echo "$end - $start" | bc -l)
  echo "$wall" >> "$work/colmap.walls"
  printf "| %-28s | %7.1f | %8.0f | %s |\n" "COLMAP, photos alone" "$wall" \
    "$(peak_mib "$out/t1" "$out/t2" "$out/t3")" "$(score "$out/text")"
}

echo "Herz-Jesus-P8, $(nproc) CPUs, $threads threads each"
echo
echo "| run                          |  wall s | peak MiB | oriented | centre median | largest (of the span) | rotation median | focal error |"
echo "|------------------------------|---------|----------|----------|---------------|-----------------------|-----------------|-------------|"
for _ in $(seq "$runs"); do
  ours "photos alone"
  ours "true calibration given" "$work/true.xml"
  colmap_run
done
echo
ratios=$(paste "$work/ours.walls" "$work/colmap.walls" | awk '{printf "%.2f\n", $1 / $2}')
median=$(echo "$ratios" | sort -n | awk '{r[NR] = $1} END {print NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2}')
echo "wall time ratios (ours / COLMAP, photos alone): $(echo $ratios); median $median"
