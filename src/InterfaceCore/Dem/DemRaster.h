#pragma once
// The rasters the elevation-model renderer reads, as they travel in a
// QVariant: heights with a validity flag (two planar channels), and an
// orthophoto of the same size (red, green, blue, 0 to 255).
#include <CImg.h>
#include <QMetaType>

using DemRaster = cimg_library::CImg<float>;

Q_DECLARE_METATYPE(cimg_library::CImg<float>)
