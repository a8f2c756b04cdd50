#!/usr/bin/env bash
# The sample job's tool on the rendered object ring: it succeeds, orients the
# ring's cameras (its exit status says whether any were left out) and writes a sparse cloud that Open3D reads with the count
# the tool printed.
set -euo pipefail
tool="$1" scene="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
"$tool" "$scene/images" "$out/run" > "$out/stdout" || status=$?
tail -3 "$out/stdout"
oriented=$(awk '!/^#/ && $2 == 1' "$out/run/cameras.txt" | wc -l)
total=$(awk '!/^#/' "$out/run/cameras.txt" | wc -l)
echo "oriented $oriented of $total, exit status $status"
[ "$total" -eq 24 ] && [ "$oriented" -ge 20 ]
# 0 when every photograph has its camera, 3 when some were left out.
if [ "$oriented" -eq "$total" ]; then [ "$status" -eq 0 ]; else [ "$status" -eq 3 ]; fi
points=$(sed -n 's/^sparse cloud: \([0-9]*\) points.*/\1/p' "$out/stdout")
[ "${points:-0}" -gt 1000 ]
if /usr/bin/python3 -c "import open3d" 2>/dev/null; then
  read_back=$(/usr/bin/python3 -c "import open3d, sys; print(len(open3d.io.read_point_cloud(sys.argv[1]).points))" "$out/run/sparse.ply")
  echo "Open3D reads $read_back points"
  [ "$read_back" -eq "$points" ]
fi
# --global with fewer photographs than the global orientation needs: the
# tool says that the incremental orientation runs, and it orients them.
mkdir "$out/few"
for v in 00 01 02 12 13 14; do ln -s "$scene/images/view_$v.jpg" "$out/few/"; done
status=0
"$tool" "$out/few" "$out/few-run" --global > "$out/few-stdout" || status=$?
grep '^orienting\|^oriented' "$out/few-stdout"
grep -q '^orienting 6 photographs .*(incremental: the global orientation needs at least 15 photographs)$' "$out/few-stdout"
oriented=$(awk '!/^#/ && $2 == 1' "$out/few-run/cameras.txt" | wc -l)
if [ "$oriented" -eq 6 ]; then [ "$status" -eq 0 ]; else [ "$status" -eq 3 ]; fi
