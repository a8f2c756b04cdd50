#!/usr/bin/env bash
# The batch host through the sample job's script on some of a scene's
# photographs, for the tests that work on its project: VIEWS is a count (the
# first photographs by name, neighbouring views of a ring) or the
# photographs' names, comma-separated. PHASES as the batch file names them
# (default every phase). The job must end with status 0 (every photograph
# oriented, every phase done); its output (the project and its exports) is
# kept in OUTPUT.
#   batch-views.sh SOURCE_ROOT BUILD_DIR SCENE VIEWS OUTPUT [PHASES]
set -euo pipefail
root="$1" build="$2" scene="$3" views="$4" out="$5" phases="${6:-MiravelStereoSurfaceTexture}"
photos="$out.photos"
rm -rf "$out" "$photos"
mkdir -p "$photos/images"
if [[ "$views" =~ ^[0-9]+$ ]]; then
  count="$views"
  find "$scene/images" -maxdepth 1 -type f -name '*.jpg' | LC_ALL=C sort | head -n "$count" |
    while read -r photo; do cp "$photo" "$photos/images/"; done
else
  IFS=, read -r -a names <<< "$views"
  count="${#names[@]}"
  for name in "${names[@]}"; do
    [ -f "$scene/images/$name" ] && cp "$scene/images/$name" "$photos/images/"
  done
fi
copied=$(find "$photos/images" -type f | wc -l)
[ "$copied" -eq "$count" ] || { echo "the scene has $copied of the $count photographs asked for"; exit 1; }
# The terminal's progress lines stay out of the test's log.
status=0
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$photos" SAMPLE_OUTPUT="$out" SAMPLE_PHASES="$phases" \
  bash "$root/scripts/run-batch-sample" > "$photos/stdout" || status=$?
grep -v '^\[' "$photos/stdout" || true
echo "exit status $status"
exit "$status"
