/*
 * Computes a single destination pixel for the warpers and inverts the matrix that a homography
 * warp starts from. Sampling reads slice 0 of the source and ends in one of three ways: a copied
 * pixel, a blended one, or the source's undefined value in each channel.
 */
#pragma once
// Sampling shared by the look-up and homography warpers.
#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageWarperLUT.h"

#include "VeskCore/Math/DenseDecompositions.h"

namespace MobCudaInternal {

using namespace MobImageWarpDetail;

// Writes one destination pixel from source position (sx, sy).
template <class T>
inline void samplePixel(const MobImage<T>& src, T* out, float sx, float sy, bool interpolate, bool checkUndefined)
{
    const unsigned int nc = src.mChannels;
    const unsigned int w = src.mWidth, h = src.mHeight;
    const T u = src.mUndefinedValue;
    unsigned int ix = 0, iy = 0;
    if (!interpolate) {
        if (!nearest(sx, sy, w, h, ix, iy)) {
            for (unsigned int c = 0; c < nc; ++c)
                out[c] = u;
            return;
        }
        const T* p = src.mData + src.index(ix, iy, 0, 0);
        for (unsigned int c = 0; c < nc; ++c)
            out[c] = p[c];
        return;
    }
    // usable comes first because it guarantees that column ix + 1 and row iy + 1 exist before the
    // corners are read. Undefined is tested in channel 0, and one undefined corner voids the whole
    // pixel.
    if (!usable(sx, sy, w, h, ix, iy) ||
        (checkUndefined && (src.mData[src.index(ix, iy, 0, 0)] == u || src.mData[src.index(ix + 1, iy, 0, 0)] == u ||
                            src.mData[src.index(ix, iy + 1, 0, 0)] == u ||
                            src.mData[src.index(ix + 1, iy + 1, 0, 0)] == u))) {
        for (unsigned int c = 0; c < nc; ++c)
            out[c] = u;
        return;
    }
    // A position such as -0.4 truncates to 0 and so passes usable; it is clamped to 0 here.
    const Bilinear b = bilinear(sx, sy, w, h);
    for (unsigned int c = 0; c < nc; ++c) {
        const float a = static_cast<float>(src.mData[src.index(b.x0, b.y0, 0, c)]);
        const float bb = static_cast<float>(src.mData[src.index(b.x1, b.y0, 0, c)]);
        const float cc = static_cast<float>(src.mData[src.index(b.x0, b.y1, 0, c)]);
        const float d = static_cast<float>(src.mData[src.index(b.x1, b.y1, 0, c)]);
        out[c] = store<T>(blend(a, bb, cc, d, b.fx, b.fy));
    }
}

inline Eigen::Matrix3d invertHomography(const Eigen::MatrixXd& h)
{
    Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
    // A matrix of another shape leaves the identity, which is its own inverse.
    if (h.rows() == 3 && h.cols() == 3)
        m = h;
    Eigen::MatrixXd dyn = m;
    return dyn.partialPivLu().inverse();
}

} // namespace MobCudaInternal
