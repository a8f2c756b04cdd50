#!/usr/bin/env bash
# Regenerates the EXIF fixtures of this folder: a 16x8 grey JPEG written
# with libjpeg, tagged with exiftool. Needs cc, libjpeg-dev, exiftool and
# python3.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/mk.c" <<'C'
#include <stdio.h>
#include <jpeglib.h>
int main(int argc, char** argv)
{
    /* "small": the 4 x 2 thumbnail; "portrait": the photo turned upright. */
    const int small = argc > 2 && argv[2][0] == 's', portrait = argc > 2 && argv[2][0] == 'p';
    const int w = small ? 4 : portrait ? 8 : 16, h = small ? 2 : portrait ? 16 : 8;
    FILE* f = fopen(argv[1], "wb");
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 50, TRUE);
    c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    unsigned char row[16];
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; ++x)
            row[x] = (unsigned char)(x * 16 + c.next_scanline);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    fclose(f);
    return 0;
}
C
cc "$tmp/mk.c" -ljpeg -o "$tmp/mk"
"$tmp/mk" plain.jpg
"$tmp/mk" "$tmp/thumb.jpg" small
"$tmp/mk" "$tmp/portrait.jpg" portrait

et() { exiftool -q -overwrite_original "$@"; }
description=$(python3 -c "print('D' * 1500)")

cp plain.jpg camera.jpg
et -Make=TestMake -Model=TestModel -Orientation#=6 -FocalLength=35 -FocalLengthIn35mmFormat=52 \
   -FocalPlaneXResolution=4000 -FocalPlaneYResolution=4000.5 -FocalPlaneResolutionUnit#=2 \
   -ExifImageWidth=16 -ExifImageHeight=8 \
   -GPSLatitude=46.5 -GPSLatitudeRef=N -GPSLongitude=11.25 -GPSLongitudeRef=E \
   -GPSAltitude=1200 -GPSAltitudeRef#=0 "-ImageDescription=$description" camera.jpg
et "-ThumbnailImage<=$tmp/thumb.jpg" camera.jpg
et -IFD1:Orientation#=3 camera.jpg

cp plain.jpg interop.jpg
et -Make=TestMake -InteropIndex=R98 -InteropVersion=0100 interop.jpg

# A FujiFilm maker note: Sharpness (SHORT 3) and Quality ("HI ").
python3 - "$tmp/note.bin" <<'PY'
import struct, sys
ifd = struct.pack('<H', 2)
ifd += struct.pack('<HHI', 0x1000, 2, 4) + b'HI \x00'
ifd += struct.pack('<HHI', 0x1001, 3, 1) + struct.pack('<HH', 3, 0)
ifd += struct.pack('<I', 0)
open(sys.argv[1], 'wb').write(b'FUJIFILM' + struct.pack('<I', 12) + ifd)
PY
cp plain.jpg makernote.jpg
et -Make=FUJIFILM -Model=X-T1 "-MakerNoteFujiFilm<=$tmp/note.bin" makernote.jpg

# A Fuji RAW container: "FUJIFILM" header, the offset of the embedded JPEG
# (big-endian) at byte 84, the JPEG at byte 100.
python3 - <<'PY'
import struct
jpeg = open('camera.jpg', 'rb').read()
head = b'FUJIFILMCCD-RAW 0201FF383501'.ljust(84, b'\0') + struct.pack('>II', 100, len(jpeg))
open('fujiraw.raf', 'wb').write(head.ljust(100, b'\0') + jpeg)
PY

# Focal lengths (DozuViD::exifFocalLength): 35 mm at 4000 pixels per inch,
# the same resolution per centimetre and per millimetre, a photo stored at
# half the size its EXIF data give, a unit that is none of the three, and
# the 35 mm equivalent on a landscape and an upright photo.
for case in "focal_inch.jpg 4000 2" "focal_cm.jpg 1574.8 3" "focal_mm.jpg 157.48 4" "focal_nounit.jpg 4000 1"; do
  set -- $case
  cp plain.jpg "$1"
  et -FocalLength=35 -FocalPlaneXResolution="$2" -FocalPlaneYResolution="$2" -FocalPlaneResolutionUnit#="$3" "$1"
done
cp plain.jpg focal_resized.jpg
et -FocalLength=35 -FocalPlaneXResolution=4000 -FocalPlaneYResolution=4000 -FocalPlaneResolutionUnit#=2 \
   -ExifImageWidth=32 -ExifImageHeight=16 focal_resized.jpg
cp plain.jpg f35_landscape.jpg
et -FocalLength=50 -FocalLengthIn35mmFormat=72 f35_landscape.jpg
cp "$tmp/portrait.jpg" f35_portrait.jpg
et -FocalLength=50 -FocalLengthIn35mmFormat=72 f35_portrait.jpg
