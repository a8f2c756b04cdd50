#!/usr/bin/env bash
# The project's dense stage on the full-size aerial grid, the reference of
# the orthophoto's time goal: the batch runner orients the photographs and
# builds the dense cloud (Threads as ortho_bench's, default 8) and prints
# each phase's time; then ortho_bench on the same photographs (the 100 MP
# orthophoto beside gdalwarp, its GeoTIFF beside gdal_translate), and the
# goals: the orthophoto at most 1.0x gdalwarp and 0.5x the dense stage, its
# peak at most 3 GB, the LZW write at most 1.0x gdal_translate's.
#   bench/ortho-dense-stage.sh [BUILD_FOLDER] [full|test]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
. "$here/full-job-support.sh"
build="$(cd "${1:-$root/build}" && pwd)"
size="${2:-full}"
threads="${THREADS:-8}"
bench_build "$build" vesk-batch vesk-scene-photos ortho_bench
scene="$(python3 "$root/tools/scenes/render-scene" aerial_grid --size "$size" \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
full_job_scratch
full_job_file "$work/run/dense.xml" "$scene/images" "$threads"
sed -i 's/value="MiravelStereoSurfaceTexture"/value="MiravelStereo"/' "$work/run/dense.xml"
full_job_run "$work/run/dense.xml"
echo "batch job (orientation, dense cloud), $threads threads, exit status $status ($(uptime | sed 's/.*load/load/'))"
grep -E '^  (phase|cameras)' "$work/stdout" || true
printf 'wall %.1f s, peak RSS %.0f MiB\n' "$wall" "$peak"
dense=$(sed -n 's/^  phase Stereo: Dense cloud: success in \([0-9.]*\) s.*/\1/p' "$work/stdout")
"$build/bench/ortho_bench" --size "$size" --threads "$threads" --out "$work/ortho" | tee "$work/ortho.txt"
read -r ortho orthoPeak < <(sed -n 's/^orthophoto .*: \([0-9.]*\) s, peak \([0-9]*\) MB.*/\1 \2/p' "$work/ortho.txt")
warp=$(sed -n 's/^ratio orthophoto \/ gdalwarp: \([0-9.]*\)/\1/p' "$work/ortho.txt")
lzw=$(sed -n 's/^ratio GeoTIFF writing \/ gdal_translate: \([0-9.]*\)/\1/p' "$work/ortho.txt")
echo "ratio orthophoto / dense stage: $(echo "${ortho:-0} / ${dense:-1}" | bc -l | cut -c1-4)"
echo "goals:"
verdict "$(echo "${warp:-9} <= 1.0" | bc -l)" "the orthophoto at most 1.0x gdalwarp"
verdict "$(echo "${ortho:-1e9} <= 0.5 * ${dense:-0}" | bc -l)" "the orthophoto at most 0.5x the dense stage"
verdict "$(echo "${orthoPeak:-1e9} <= 3072" | bc -l)" "the orthophoto's peak at most 3 GB"
verdict "$(echo "${lzw:-9} <= 1.0" | bc -l)" "the LZW GeoTIFF at most 1.0x gdal_translate"
[ "$status" -eq 0 ] && [ "$ok" -eq 1 ]
