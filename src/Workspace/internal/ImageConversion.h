#pragma once
// The engines' planar 8-bit colour buffers (all red samples, then green,
// then blue, each row by row) as Qt images.
#include <QImage>

namespace WorkspaceImages {

// 0xFF000000 | R << 16 | G << 8 | B per pixel, in QImage::Format_RGB32; null
// for a null buffer or an empty size.
QImage fromPlanarRgb(const unsigned char* rgb, int width, int height);

} // namespace WorkspaceImages
