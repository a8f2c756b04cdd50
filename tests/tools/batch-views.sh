#!/usr/bin/env bash
# The batch host through the sample job's script on the first COUNT
# photographs of a scene (by name: neighbouring views of its ring), every
# phase, for the tests that compare their own run with it. The job must end
# with status 0 (every photograph oriented, every phase done); its output
# (the project and its exports) is kept in OUTPUT.
#   batch-views.sh SOURCE_ROOT BUILD_DIR SCENE COUNT OUTPUT
set -euo pipefail
root="$1" build="$2" scene="$3" count="$4" out="$5"
photos="$out.photos"
rm -rf "$out" "$photos"
mkdir -p "$photos/images"
find "$scene/images" -maxdepth 1 -type f -name '*.jpg' | LC_ALL=C sort | head -n "$count" |
  while read -r photo; do cp "$photo" "$photos/images/"; done
copied=$(find "$photos/images" -type f | wc -l)
[ "$copied" -eq "$count" ] || { echo "the scene has $copied of $count photographs"; exit 1; }
# The terminal's progress lines stay out of the test's log.
status=0
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$photos" SAMPLE_OUTPUT="$out" \
  bash "$root/scripts/run-batch-sample" > "$photos/stdout" || status=$?
grep -v '^\[' "$photos/stdout" || true
echo "exit status $status"
exit "$status"
