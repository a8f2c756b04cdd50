#!/usr/bin/env bash
# The batch host and the project's coordinate system, one case per run:
#   unplaced  photographs without GPS positions and a system named
#             (EPSG:2230): the project stays in local coordinates, the
#             summary under the file's line says why, the exit status is 4
#   partial   three of nine photographs with GPS positions (SCENE the
#             geotagged grid, PLAIN the same grid without positions): the
#             same, the warning counting the photographs with a position,
#             for a system named and for the zone of the positions (GPS)
#   batch-systems.sh VESK_BATCH CASE SCENE [PLAIN]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/batch-file.sh"
batch="$1" case="$2" scene="$3" plain="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/photos" "$work/out"
export TMPDIR="$work/tmp"
if [ "$case" != partial ]; then
  for i in 02 03 04; do cp "$scene/images/view_$i.jpg" "$work/photos/"; done
fi
# The scene's own lens (tools/scenes/scenedefs.py), held fixed.
cat > "$work/calibration.xml" <<XML
<?xml version="1.0"?>
<calibrations><camera w="640" h="480" fx="711.111111111" fy="711.111111111" cx="319.5" cy="239.5" k1="-0.12" k2="0.05" p1="0" p2="0" k3="0" skew="0"/></calibrations>
XML
run() {
  status=0
  "$batch" "$work/job.xml" > "$work/stdout" 2>&1 || status=$?
  grep -v '^\[' "$work/stdout" || true
  echo "exit status $status"
}

case "$case" in
unplaced)
  batch_file "$work/job.xml" Miravel '<Entry key="CalibrationFile" value="calibration.xml"/>
  <Entry key="CoordinateSystem" value="EPSG:2230"/>'
  run
  [ "$status" -eq 4 ]
  grep -q "^  WARNING: the photographs give no GPS positions to place the project in NAD83 / California zone 6 (ftUS) (EPSG:2230): it stays in local coordinates" "$work/stdout"
  grep -q "^  coordinate system: Local coordinates$" "$work/stdout"
  grep -q "^done, but a project could not be placed" "$work/stdout"
  # The project keeps no system (its text is stored as it is).
  lacks -aq "California" "$work/out/job.cvn"
  ;;
partial)
  for i in 06 07 08; do cp "$scene/images/view_$i.jpg" "$work/photos/"; done
  for i in 11 12 13 16 17 18; do cp "$plain/images/view_$i.jpg" "$work/photos/"; done
  batch_file "$work/job.xml" Miravel '<Entry key="CoordinateSystem" value="EPSG:32611"/>'
  run
  [ "$status" -eq 4 ]
  grep -q "^  WARNING: only 3 of 9 photographs give GPS positions (every one needs one) to place the project in WGS 84 / UTM zone 11N (EPSG:32611): it stays in local coordinates" "$work/stdout"
  grep -q "^  coordinate system: Local coordinates$" "$work/stdout"
  # The zone of the positions asked for: the same.
  batch_file "$work/job.xml" Miravel '<Entry key="CoordinateSystem" value="GPS"/>'
  run
  [ "$status" -eq 4 ]
  grep -q "^  WARNING: Batch/CoordinateSystem GPS: only 3 of 9 photographs give GPS positions (every one needs one) to use; the project stays in local coordinates" "$work/stdout"
  grep -q "^done, but a project could not be placed" "$work/stdout"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
