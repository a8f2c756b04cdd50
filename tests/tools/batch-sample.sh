#!/usr/bin/env bash
# The batch host on the rendered object ring, through the sample job's
# script: it succeeds, the project holds the ring's 24 cameras, most of them
# oriented, and the exported sparse cloud reads in Open3D with the count the
# host printed.
set -euo pipefail
root="$1" build="$2" scene="$3" phases="$4"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SKIP_DEPS=1 SKIP_BUILD=1 BUILD_DIR="$build" SAMPLE_SCENE="$scene" SAMPLE_OUTPUT="$out/run" SAMPLE_PHASES="$phases" \
  bash "$root/scripts/run-batch-sample" > "$out/stdout"
grep -v '^\[' "$out/stdout"
cameras=$(sed -n 's/^  cameras: \([0-9]*\) of \([0-9]*\) oriented/\1 \2/p' "$out/stdout")
read -r oriented total <<< "$cameras"
[ "$total" -eq 24 ] && [ "$oriented" -ge 20 ]
points=$(sed -n 's/^  sparse cloud: \([0-9]*\) points.*/\1/p' "$out/stdout")
[ "${points:-0}" -gt 1000 ]
[ -f "$out/run/sample.cvn" ]
if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read_back=$(/usr/bin/python3 -c "import open3d, sys; print(len(open3d.io.read_point_cloud(sys.argv[1]).points))" "$out/run/sample-sparse.ply")
  echo "Open3D reads $read_back points"
  [ "$read_back" -eq "$points" ]
fi
