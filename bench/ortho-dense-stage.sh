#!/usr/bin/env bash
# The project's dense stage on the full-size aerial grid, the reference of
# the orthophoto's time goal: the batch runner orients the photographs and
# builds the dense cloud (Threads as ortho_bench's, default 8) and prints
# each phase's time; then ortho_bench on the same photographs.
#   bench/ortho-dense-stage.sh [BUILD_FOLDER] [full|test]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
. "$here/full-job-support.sh"
build="$(cd "${1:-$root/build}" && pwd)"
size="${2:-full}"
threads="${THREADS:-8}"
cmake --build "$build" --target vesk-batch vesk-scene-photos ortho_bench >/dev/null
scene="$(python3 "$root/tools/scenes/render-scene" aerial_grid --size "$size" \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
full_job_scratch
full_job_file "$work/run/dense.xml" "$scene/images" "$threads"
sed -i 's/value="MiravelStereoSurfaceTexture"/value="MiravelStereo"/' "$work/run/dense.xml"
full_job_run "$work/run/dense.xml"
echo "batch job (orientation, dense cloud), $threads threads, exit status $status ($(uptime | sed 's/.*load/load/'))"
grep -E '^  (phase|cameras)' "$work/stdout" || true
printf 'wall %.1f s, peak RSS %.0f MiB\n' "$wall" "$peak"
"$build/bench/ortho_bench" --size "$size" --threads "$threads" --out "$work/ortho"
