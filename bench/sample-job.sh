#!/usr/bin/env bash
# The sample job (scripts/run-batch-sample on the rendered object ring) as
# the issue of its speed measures it: pinned to CPUS (default 0-3) with the
# job's own Threads setting (default 4), it prints each phase's and stage's
# time from the job's summary, the wall time and the peak RSS, then the
# model's figures against the scene's truth (vesk-sample-figures), and ends
# with the goals (24 of 24 cameras, accuracy at least 95 %, coverage at
# least 90 %, worst held-out view at least 25 dB, the job at most 90 s),
# each met or not; exits 1 when one is not met. KEEP=FOLDER keeps the job's
# output (project, exports, batch.log) there.
#   bench/sample-job.sh [BUILD_FOLDER] [SCENE_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cpus="${CPUS:-0-3}" threads="${THREADS:-4}"
cmake --build "$build" --target vesk-batch vesk-scene-photos vesk-sample-figures >/dev/null
scene="${2:-}"
[ -n "$scene" ] || scene="$(python3 "$root/tools/scenes/render-scene" object_ring --size test \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] && rm -rf "$KEEP" && mkdir -p "$(dirname "$KEEP")" && cp -r "$work/run" "$KEEP"; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
mkdir "$work/run"
cat > "$work/run/sample.xml" <<XML
<?xml version="1.0"?>
<Settings>
 <Category name="Batch">
  <Entry key="InputDirectory" value="$scene/images"/>
  <Entry key="OutputDirectory" value="./"/>
  <Entry key="Phase" value="MiravelStereoSurfaceTexture"/>
  <Entry key="Threads" value="$threads"/>
  <Entry key="MiravelPresetCategory" value="Close Range"/>
  <Entry key="MiravelPresetName" value="Default"/>
  <Entry key="StereoPresetCategory" value="Close Range"/>
  <Entry key="StereoPresetName" value="Default"/>
  <Entry key="SurfacePresetCategory" value="Close Range"/>
  <Entry key="SurfacePresetName" value="Default"/>
 </Category>
</Settings>
XML
start=$(date +%s.%N)
status=0
(cd "$work/run" && /usr/bin/time -v -o "$work/time" taskset -c "$cpus" "$build/tools/batch/vesk-batch" \
    "$work/run/sample.xml" > "$work/stdout") || status=$?
end=$(date +%s.%N)
wall=$(echo "$end - $start" | bc -l)
peak=$(awk '/Maximum resident set size/ {print $NF / 1024}' "$work/time")
echo "sample job on CPUs $cpus, $threads threads, exit status $status ($(uptime | sed 's/.*load/load/'))"
grep -E '^  (phase|cameras)' "$work/stdout" || true
printf 'wall %.1f s, peak RSS %.0f MiB\n' "$wall" "$peak"
figures=0
"$build/tests/vesk-sample-figures" "$work/run/sample.cvn" "$scene" 95 90 25 | grep -E '^(accuracy|coverage|PSNR)' ||
  figures=1
read -r oriented total < <(sed -n 's/^  cameras: \([0-9]*\) of \([0-9]*\) oriented/\1 \2/p' "$work/stdout")
ok=1
verdict() { # CONDITION TEXT
  if [ "$1" = 1 ]; then echo "  met: $2"; else echo "  NOT met: $2"; ok=0; fi
}
echo "goals:"
verdict "$([ "${oriented:-0}" -eq 24 ] && [ "${total:-0}" -eq 24 ] && echo 1)" "24 of 24 cameras oriented"
verdict "$([ "$figures" -eq 0 ] && echo 1)" "accuracy at least 95 %, coverage at least 90 %, worst held-out view at least 25 dB"
verdict "$(echo "$wall <= 90" | bc -l)" "the job at most 90 s"
[ "$status" -eq 0 ] && [ "$ok" -eq 1 ]
