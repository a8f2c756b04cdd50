#pragma once
// Perspective views cut from an equirectangular panorama (longitude across
// the width, latitude down the height) through a look-up table of panorama
// positions, sampled bilinearly row by row on the worker pool.
//
// A view's frame: viewing direction along its first axis, image columns
// along the second, rows (downwards) along the third. The panorama's frame:
// X at its centre column, Y towards increasing columns, Z towards
// increasing rows.
#include <Eigen/Core>

#include "MobCuda/MobImage.h"

// Table (2 slices, 1 channel, undefined -1) of the panorama column (slice 0)
// and row (slice 1) seen by each pixel of a faceWidth x faceHeight view with
// vertical field of view fovDegrees, turned by rotation. Values are clamped
// to [0, W - 2] and [0, H - 2]; the table never wraps across the seam.
MobImage<float> equirectangularFaceLut(unsigned int panoramaWidth, unsigned int panoramaHeight, unsigned int faceWidth,
                                       unsigned int faceHeight, const Eigen::Matrix3d& rotation, float fovDegrees);

// The view: the panorama's slices, channels and undefined value; every
// slice warped through the same table. A panorama smaller than 2 x 2
// gives a view of undefined values.
template <class T>
void warpPanoramaFace(MobImage<T>& face, const MobImage<T>& panorama, unsigned int faceWidth, unsigned int faceHeight,
                      const Eigen::Matrix3d& rotation, float fovDegrees);

// The six cube views in order front, right, back, left, top, down: 0, 90,
// 180 and 270 degrees about Z, then 90 and 270 degrees about Y. Any other
// position gives the identity.
Eigen::Matrix3d cubeViewRotation(int position);
