#!/usr/bin/env bash
# The sample job's tool on the rendered object ring: it succeeds, orients the
# ring's cameras and writes a sparse cloud that Open3D reads with the count
# the tool printed.
set -euo pipefail
tool="$1" scene="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$tool" "$scene/images" "$out/run" > "$out/stdout"
tail -3 "$out/stdout"
oriented=$(awk '!/^#/ && $2 == 1' "$out/run/cameras.txt" | wc -l)
total=$(awk '!/^#/' "$out/run/cameras.txt" | wc -l)
echo "oriented $oriented of $total"
[ "$total" -eq 24 ] && [ "$oriented" -ge 20 ]
points=$(sed -n 's/^sparse cloud: \([0-9]*\) points.*/\1/p' "$out/stdout")
[ "${points:-0}" -gt 1000 ]
if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read_back=$(/usr/bin/python3 -c "import open3d, sys; print(len(open3d.io.read_point_cloud(sys.argv[1]).points))" "$out/run/sparse.ply")
  echo "Open3D reads $read_back points"
  [ "$read_back" -eq "$points" ]
fi
