#!/bin/sh
# Draws the processing report's logo (our own: three overlapping camera
# frustums over a ground line) as a 128 x 128 RGBA PNG with ImageMagick.
set -e
out="${1:-$(dirname "$0")/../../src/Interface/Inspection/resources/ReportLogo.png}"
convert -size 128x128 xc:none \
  -fill none -strokewidth 6 \
  -stroke '#1f5fa8' -draw "polygon 14,100 44,28 74,100" \
  -stroke '#3c9a4a' -draw "polygon 44,100 74,28 104,100" \
  -stroke '#c8452c' -draw "line 8,112 120,112" \
  -fill '#1f5fa8' -stroke none -draw "circle 94,30 94,20" \
  "PNG32:$out"
