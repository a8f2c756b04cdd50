#!/usr/bin/env bash
# The window's longest stall during an orthophoto of the Herz-Jesu-P8
# project (Strecha, ../shared/data) and a 100-slice section
# (window_stall_bench), in the program's window on an Xvfb screen of its
# own. The project is the batch job's orientation of the photographs, made
# in PROJECT_FOLDER when missing. RUNS (default 1) repeats the measurement.
#   bench/window-stall.sh [PROJECT_FOLDER] [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
herz="$(realpath -m "${1:-$root/herz-orientation}")"
build="$(realpath -m "${2:-$root/build}")"
runs="${RUNS:-1}"
photos="$root/../shared/data/strecha/Herz-Jesus-P8/images"
bench_build "$build" vesk-batch window_stall_bench
# shellcheck source=bench/herz-project.sh
. "$here/herz-project.sh"
if [ ! -f "$herz/herz.cvn" ]; then
  [ -d "$photos" ] || { echo "no Herz-Jesus photographs in $photos: nothing to measure"; exit 0; }
  herz_project "$herz" "$photos" "$build" Miravel ||
    { echo "the Herz-Jesus orientation failed (see $herz/batch.log)"; exit 1; }
fi
echo "Herz-Jesu-P8, $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)"
for _ in $(seq "$runs"); do
  QT_QPA_PLATFORM=xcb bash "$root/tests/support/run-on-own-xvfb.sh" "$build/bench/window_stall_bench" "$herz/herz.cvn"
done
