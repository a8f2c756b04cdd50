#!/usr/bin/env bash
# The sample ring is the object ring with textures its photographs resolve:
# the same cameras and surfaces, every object part's share of energy above
# a third of the Nyquist frequency (tools/scenes/scene-spectrum) near that
# of hard steps between flat colours, where the object ring has parts finer
# than the pixels.
#   sample-textures.sh ROOT OBJECT_RING_FOLDER SAMPLE_RING_FOLDER
set -euo pipefail
root="$1" ring="$2" sample="$3"
for f in cameras.txt mesh.ply object.ply; do
  cmp -s "$ring/$f" "$sample/$f" || { echo "$f differs between the object ring and the sample ring"; exit 1; }
done
spectrum() { "$root/tools/scenes/scene-spectrum" --jobs 2 "$1" | awk '{ print $2, $6 }'; }
ring_parts="$(spectrum "$ring")" sample_parts="$(spectrum "$sample")"
echo "object ring:"; echo "$ring_parts"
echo "sample ring:"; echo "$sample_parts"
# Every object part of the sample ring at most 0.50; the tool sees the
# object ring's unresolved parts.
echo "$sample_parts" | awk '$1 ~ /^object_part_/ { n++; if ($2 > 0.50) { print "too fine: " $0; bad = 1 } }
  END { exit (n == 11 && !bad) ? 0 : 1 }'
echo "$ring_parts" | awk '$1 ~ /^object_part_/ && $2 > 0.60 { n++ } END { exit n >= 3 ? 0 : 1 }'
