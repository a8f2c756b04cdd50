#!/usr/bin/env bash
# The batch runner on the full-size object ring: every phase timed, with the
# peak resident memory of the whole job.
#   bench/batch-object-ring.sh BUILD_DIR [full|test]
set -euo pipefail
build="${1:?usage: bench/batch-object-ring.sh BUILD_DIR [full|test]}"
size="${2:-full}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
scene="$(python3 "$root/tools/scenes/render-scene" object_ring --size "$size" \
    --photos-tool "$build/tools/scenes/vesk-scene-photos")"
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$scene" SAMPLE_OUTPUT="$out/run" \
  /usr/bin/time -v -o "$out/time" bash "$root/scripts/run-batch-sample" > "$out/stdout" || true
grep -v '^\[' "$out/stdout"
echo
echo "| phase | seconds |"
echo "|---|---|"
awk '/^phase .* at .* s$/ { if (name != "") printf "| %s | %.1f |\n", name, $(NF-1) - start; name = $2; start = $(NF-1) }
     /^batch end .* at .* s$/ { if (name != "") printf "| %s | %.1f |\n", name, $(NF-1) - start; name = "" }' "$out/stdout"
awk -F': ' '/Maximum resident set size/ { printf "peak RSS: %.0f MB\n", $2 / 1024 } /Elapsed \(wall clock\)/ { print "wall: " $2 }' "$out/time"
