#!/usr/bin/env bash
# The sample job (scripts/run-batch-sample on the rendered object ring) as
# its speed goals measure it: pinned to CPUS (default 0-3) with the
# job's own Threads setting (default 4), it prints each phase's and stage's
# time from the job's summary, the wall time and the peak RSS, then the
# model's figures against the scene's truth (vesk-sample-figures, with
# the coverage of each of the object's parts), and ends
# with the goals (24 of 24 cameras, accuracy at least 95 %, coverage at
# least 90 %, worst held-out view at least 25 dB, the job at most 90 s),
# each met or not; exits 1 when one is not met. KEEP=FOLDER keeps the job's
# output (project, exports, batch.log) there.
#   bench/sample-job.sh [BUILD_FOLDER] [SCENE_FOLDER]
# The programs of BUILD_FOLDER are measured as they are; BUILD=1 builds them first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/build-when-asked.sh"
root="$(cd "$here/.." && pwd)"
. "$here/full-job-support.sh"
build="$(cd "${1:-$root/build}" && pwd)"
cpus="${CPUS:-0-3}" threads="${THREADS:-4}"
bench_build "$build" vesk-batch vesk-scene-photos vesk-sample-figures
scene="${2:-}"
[ -n "$scene" ] || scene="$(python3 "$root/tools/scenes/render-scene" sample_ring --size test \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
full_job_scratch
full_job_file "$work/run/sample.xml" "$scene/images" "$threads"
full_job_run "$work/run/sample.xml" taskset -c "$cpus"
echo "sample job on CPUs $cpus, $threads threads, exit status $status ($(uptime | sed 's/.*load/load/'))"
grep -E '^  (phase|cameras)' "$work/stdout" || true
printf 'wall %.1f s, peak RSS %.0f MiB\n' "$wall" "$peak"
figures=0
"$root/tools/scenes/scene-parts" "$scene" > "$work/parts"
"$build/tests/vesk-sample-figures" "$work/run/sample.cvn" "$scene" 95 90 25 --parts "$work/parts" |
  grep -E '^(accuracy|coverage|PSNR)|^  object_part' || figures=1
read -r oriented total < <(sed -n 's/^  cameras: \([0-9]*\) of \([0-9]*\) oriented/\1 \2/p' "$work/stdout")
echo "goals:"
verdict "$([ "${oriented:-0}" -eq 24 ] && [ "${total:-0}" -eq 24 ] && echo 1)" "24 of 24 cameras oriented"
verdict "$([ "$figures" -eq 0 ] && echo 1)" "accuracy at least 95 %, coverage at least 90 %, worst held-out view at least 25 dB"
verdict "$(echo "$wall <= 90" | bc -l)" "the job at most 90 s"
[ "$status" -eq 0 ] && [ "$ok" -eq 1 ]
