/*
 * Renders a flat perspective view out of an equirectangular panorama. The table builder turns each
 * face pixel into a ray, rotates it, and stores the panorama column and row it hits; the warp then
 * samples the panorama at those positions. The cube rotations supply view directions for the same
 * path, with x forward, y towards larger columns and z towards larger rows.
 */
#include "MobCuda/EquirectangularFaces.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "MobCuda/MobImageWarperLUT.h"

MobImage<float> equirectangularFaceLut(unsigned int panoramaWidth, unsigned int panoramaHeight, unsigned int faceWidth,
                                       unsigned int faceHeight, const Eigen::Matrix3d& rotation, float fovDegrees)
{
    MobImage<float> table(faceWidth, faceHeight, 2, 1, -1.0f);
    if (faceWidth == 0 || faceHeight == 0)
        return table;
    const float pi = 3.1415927f;
    const float twoPi = 6.2831855f;
    // The field of view is the vertical one: t is half the face height at distance 1, about 1 for
    // 90 degrees, and the half width follows from the aspect.
    const float t = std::tan(fovDegrees * 0.5f * pi / 180.0f);
    const float aspect = static_cast<float>(faceWidth) / static_cast<float>(faceHeight);
    const float W = static_cast<float>(panoramaWidth), H = static_cast<float>(panoramaHeight);
    const float radiansPerPixel = twoPi / W;
    // Ending at W - 2 keeps the truncated column below W - 1, where bilinear sampling still has a
    // right neighbour. Without it the far edge would come out undefined.
    const float maxColumn = std::max(0.0f, W - 2.0f), maxRow = std::max(0.0f, H - 2.0f);
    float* columns = table.mData + table.index(0, 0, 0, 0);
    float* rows = table.mData + table.index(0, 0, 1, 0);
    // Rows are independent: spread over the cores, each writing its own.
#pragma omp parallel for schedule(static)
    for (int row = 0; row < static_cast<int>(faceHeight); ++row) {
        const unsigned int i = static_cast<unsigned int>(row);
        const float y = ((static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(faceHeight) - 1.0f) * t;
        for (unsigned int j = 0; j < faceWidth; ++j) {
            const float x =
                ((static_cast<float>(j) + 0.5f) * 2.0f / static_cast<float>(faceWidth) - 1.0f) * aspect * t;
            const Eigen::Vector3d d = rotation * Eigen::Vector3d(1.0, x, y);
            const double n = d.norm();
            const float longitude = std::atan2(static_cast<float>(d.y() / n), static_cast<float>(d.x() / n));
            // Rounding can push the ratio just past 1, for which asin gives NaN.
            const float latitude = std::asin(std::clamp(static_cast<float>(d.z() / n), -1.0f, 1.0f));
            // For W = 2048, longitude 0 lands on column 1024 and a quarter turn on 1536.
            const float column = std::clamp(longitude / radiansPerPixel + W / 2.0f, 0.0f, maxColumn);
            const float row = std::clamp(latitude / radiansPerPixel + H / 2.0f, 0.0f, maxRow);
            const std::size_t at = static_cast<std::size_t>(i) * faceWidth + j;
            columns[at] = column;
            rows[at] = row;
        }
    }
    return table;
}

template <class T>
void warpPanoramaFace(MobImage<T>& face, const MobImage<T>& panorama, unsigned int faceWidth, unsigned int faceHeight,
                      const Eigen::Matrix3d& rotation, float fovDegrees)
{
    const MobImage<float> table =
        equirectangularFaceLut(panorama.mWidth, panorama.mHeight, faceWidth, faceHeight, rotation, fovDegrees);
    face = MobImageWarperLUT::warp(panorama, table, faceWidth, faceHeight, true);
}

template void warpPanoramaFace(MobImage<unsigned char>&, const MobImage<unsigned char>&, unsigned int, unsigned int,
                               const Eigen::Matrix3d&, float);
template void warpPanoramaFace(MobImage<float>&, const MobImage<float>&, unsigned int, unsigned int,
                               const Eigen::Matrix3d&, float);

Eigen::Matrix3d cubeViewRotation(int position)
{
    const double halfPi = 1.5707963267948966;
    // Turning 90 degrees about z moves the forward axis to y, three quarters across the panorama;
    // about y it moves to -z, the top. Position 0 and unknown values look straight ahead.
    switch (position) {
    case 1: return Eigen::AngleAxisd(halfPi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    case 2: return Eigen::AngleAxisd(2 * halfPi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    case 3: return Eigen::AngleAxisd(3 * halfPi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    case 4: return Eigen::AngleAxisd(halfPi, Eigen::Vector3d::UnitY()).toRotationMatrix();
    case 5: return Eigen::AngleAxisd(3 * halfPi, Eigen::Vector3d::UnitY()).toRotationMatrix();
    default: return Eigen::Matrix3d::Identity();
    }
}
