#pragma once
// Resampling through a lookup map of source positions (slice 0: x, slice 1:
// y; slices 2z and 2z + 1 for source slice z of a deeper map), nearest or
// bilinear, honouring undefined values.
#include <Eigen/Core>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobDeviceImage;

template <class T>
class MobImageWarperLUTWorker : public VeskCore::WorkerThread {
public:
    MobImageWarperLUTWorker(const MobImage<T>& source, const MobImage<T>& destination, const MobImage<float>& map,
                            unsigned int row, bool interpolate)
        : mSource(source), mDestination(destination), mMap(map), mRow(row), mInterpolate(interpolate)
    {
        setAutoDelete(true);
    }
    void run() override;

private:
    MobImage<T> mSource;
    MobImage<T> mDestination;
    MobImage<float> mMap;
    unsigned int mRow;
    bool mInterpolate;
};

class MobImageWarperLUT {
public:
    template <class T>
    static MobImage<T> warp(MobImage<T> source, MobImage<float> map, unsigned int width, unsigned int height,
                            bool interpolate);
    // Device form: the table is a device image of the requested size.
    static MobDeviceImage<float> warp(MobDeviceImage<float> source, MobDeviceImage<float> map, unsigned int width,
                                      unsigned int height, bool interpolate);
    // The source resampled to a new size; the source itself when the size
    // does not change.
    static MobImage<float> resize(MobImage<float> source, unsigned int newWidth, unsigned int newHeight,
                                  bool interpolate);
};

// Lookup map (2 slices, undefined value -1) of the inverse of a homography.
MobImage<float> buildHomographyWarpMap(const Eigen::MatrixXd& homography, unsigned int width, unsigned int height);
// The matrix that maps pixel centres of a width x height image onto those of
// a newWidth x newHeight image.
Eigen::MatrixXd resizeHomography(unsigned int width, unsigned int height, unsigned int newWidth,
                                 unsigned int newHeight);

namespace MobImageWarpDetail {

// Nearest sampling: halves away from zero; false outside the source.
inline bool nearest(float sx, float sy, unsigned int w, unsigned int h, unsigned int& ix, unsigned int& iy)
{
    const float rx = sx > 0.0f ? std::floor(sx + 0.5f) : std::ceil(sx - 0.5f);
    const float ry = sy > 0.0f ? std::floor(sy + 0.5f) : std::ceil(sy - 0.5f);
    if (!(rx >= 0.0f && rx <= static_cast<float>(w) - 1.0f && ry >= 0.0f && ry <= static_cast<float>(h) - 1.0f))
        return false;
    ix = static_cast<unsigned int>(rx);
    iy = static_cast<unsigned int>(ry);
    return true;
}

// Bilinear sampling position: false when (sx, sy) truncates outside the
// usable area (the last column and row are never left neighbours).
inline bool usable(float sx, float sy, unsigned int w, unsigned int h, unsigned int& ix, unsigned int& iy)
{
    const float tx = std::trunc(sx);
    const float ty = std::trunc(sy);
    if (!(tx >= 0.0f && tx < static_cast<float>(w) - 1.0f && ty >= 0.0f && ty < static_cast<float>(h) - 1.0f))
        return false;
    ix = static_cast<unsigned int>(tx);
    iy = static_cast<unsigned int>(ty);
    return true;
}

// Clamped position, its integer parts, fractions and right/lower neighbours.
struct Bilinear {
    unsigned int x0, y0, x1, y1;
    float fx, fy;
};

inline Bilinear bilinear(float sx, float sy, unsigned int w, unsigned int h)
{
    Bilinear b;
    sx = sx < 0.0f ? 0.0f : (sx > static_cast<float>(w - 1) ? static_cast<float>(w - 1) : sx);
    sy = sy < 0.0f ? 0.0f : (sy > static_cast<float>(h - 1) ? static_cast<float>(h - 1) : sy);
    b.x0 = static_cast<unsigned int>(sx);
    b.y0 = static_cast<unsigned int>(sy);
    b.fx = sx - static_cast<float>(b.x0);
    b.fy = sy - static_cast<float>(b.y0);
    b.x1 = b.fx > 0.0f ? b.x0 + 1 : b.x0;
    b.y1 = b.fy > 0.0f ? b.y0 + 1 : b.y0;
    return b;
}

inline float blend(float a, float b, float c, float d, float fx, float fy)
{
    return a + (b - a) * fx + (c - a) * fy + (a + d - b - c) * fx * fy;
}

template <class T>
inline T store(float v)
{
    return static_cast<T>(v);
}

} // namespace MobImageWarpDetail
