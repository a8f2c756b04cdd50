#!/usr/bin/env bash
# The desktop program's whole road beside the batch job, on the object ring
# at the given size (default full, 3072 x 2048) with the same settings (the
# shipped "Close Range" / "Default" presets of every phase):
# 1. vesk-batch through scripts/run-batch-sample, then the new-project
#    wizard in the real application (the wizard road test, tests/App) on the
#    same photographs: wall time of each phase and peak resident memory,
#    with the wizard's ratio to the batch job (goal: at most 1.1);
# 2. the job's project opened in vesk to its first frame, beside meshlab and
#    CloudCompare opening the job's dense cloud and textured mesh exports
#    (bench/view_peers_bench with its "sample" case).
# Each step runs on an X server of its own (tests/support/run-on-own-xvfb.sh);
# run it on a machine where nothing else draws with llvmpipe.
#   bench/wizard-road.sh BUILD_DIR [full|medium|test] [view runs]
# Needs test_App, vesk, vesk-batch, vesk-scene-photos and view_peers_bench
# built in BUILD_DIR; KEEP=FOLDER keeps the outputs there.
set -euo pipefail
build="$(cd "${1:?usage: bench/wizard-road.sh BUILD_DIR [full|medium|test] [view runs]}" && pwd)"
size="${2:-full}"
runs="${3:-3}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${KEEP:-$(mktemp -d)}"
mkdir -p "$out"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$out"' EXIT
own_xvfb="$root/tests/support/run-on-own-xvfb.sh"

scene="$(python3 "$root/tools/scenes/render-scene" object_ring --size "$size" \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
echo "scene: $scene"

# The batch job.
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$scene" SAMPLE_OUTPUT="$out/batch" \
  /usr/bin/time -v -o "$out/batch.time" bash "$root/scripts/run-batch-sample" > "$out/batch.stdout" || true
grep -v '^\[' "$out/batch.stdout"

# The wizard's road on the same photographs, compared with the job's project.
rm -f "$out/road.times"
status=0
(cd "$build/tests" &&
  VESK_ROAD_SCENE="$scene" VESK_ROAD_BATCH_PROJECT="$out/batch/sample.cvn" VESK_SCREENSHOTS="$out" \
  VESK_ROAD_TIMES="$out/road.times" QT_QPA_PLATFORM=xcb \
  bash "$own_xvfb" ./test_App --gtest_filter='WizardRoad.*') > "$out/road.log" 2>&1 || status=$?
grep -E '^(\[  |[a-z -]+ +wizard)|Failure|Expected|Which is' "$out/road.log" || true
[ "$status" -eq 0 ] || echo "the wizard road test failed (status $status): $out/road.log"

python3 - "$out/batch.stdout" "$out/batch.time" "$out/road.times" <<'PY'
import re, sys
batch_out, batch_time, road_times = sys.argv[1:4]
phases = ["Miravel", "Stereo", "Surface", "Texture"]
starts, end = {}, None
for line in open(batch_out):
    m = re.match(r"phase (\w+) at ([0-9.]+) s", line)
    if m:
        starts[m.group(1)] = float(m.group(2))
    m = re.match(r"batch end .* at ([0-9.]+) s", line)
    if m:
        end = float(m.group(1))
batch = {}
for i, p in enumerate(phases):
    nxt = starts.get(phases[i + 1]) if i + 1 < len(phases) else end
    if p in starts and nxt is not None:
        batch[p] = nxt - starts[p]
batch_total = (end - starts["Miravel"]) if end is not None and "Miravel" in starts else float("nan")
batch_rss = float("nan")
for line in open(batch_time):
    if "Maximum resident set size" in line:
        batch_rss = int(line.split(":")[1]) / 1024.0
ends, road_total, road_rss = {}, float("nan"), float("nan")
try:
    for line in open(road_times):
        f = line.split()
        if f[0] == "end":
            ends[f[1]] = float(f[2])
        elif f[0] == "run":
            road_total = float(f[1])
        elif f[0] == "peak-rss-kb":
            road_rss = int(f[1]) / 1024.0
except FileNotFoundError:
    pass
road, before = {}, 0.0
for p in phases:
    if ends.get(p, -1) >= 0:
        road[p] = ends[p] - before
        before = ends[p]

def row(name, b, w, unit):
    ratio = w / b if b == b and w == w and b > 0 else float("nan")
    print(f"{name:<28} {b:10.1f} {w:10.1f} {unit:<3} {ratio:6.2f}")

print()
print(f"{'wizard road vs batch job':<28} {'batch':>10} {'wizard':>10}     {'ratio':>6}")
for p in phases:
    row(f"phase {p}", batch.get(p, float('nan')), road.get(p, float('nan')), "s")
row("all phases", batch_total, road_total, "s")
row("peak RSS", batch_rss, road_rss, "MB")
PY

# The job's project opened in vesk beside the peers opening its exports.
echo
bash "$own_xvfb" "$build/bench/view_peers_bench" "$out/batch" "$build/src/App/vesk" "$runs" 4 sample
