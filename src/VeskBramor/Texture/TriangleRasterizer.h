#pragma once
// Per-triangle work of the texturing: the scan conversion of a triangle in
// pixel coordinates, the footprint of a texture triangle in a byte mask of a
// scaled photograph, and the accumulation of a photograph's colours into the
// atlas pixels of a triangle through the homography of its plane.
#include <cstdint>
#include <functional>
#include <vector>

#include <Eigen/Core>

#include "MobCuda/MobImage.h"

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

class TextureTriangle;

using PixelCallback = std::function<void(int x, int y)>;

// One-channel byte image, row by row: pixel (x, y) at y * width + x.
struct ByteMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    ByteMask() = default;
    ByteMask(int w, int h) : width(w), height(h), data(static_cast<std::size_t>(w) * h, 0) {}
    std::uint8_t& at(int x, int y) { return data[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t at(int x, int y) const { return data[static_cast<std::size_t>(y) * width + x]; }
};

// Scratch matrices of accumulateTriangle, owned by the caller and reused for
// every triangle (one per thread).
struct ProjectionWorkspace {
    Eigen::Matrix4d corners = Eigen::Matrix4d::Zero(); // rows 0-1 atlas, 2-3 image; column 3 the centroid
    Eigen::Matrix<double, 3, 4> atlasPoints = Eigen::Matrix<double, 3, 4>::Ones();
    Eigen::Matrix<double, 3, 4> imagePoints = Eigen::Matrix<double, 3, 4>::Ones();
    Eigen::Vector3d scratch[3] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
    Eigen::Matrix3d atlasTransform = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d imageTransform = Eigen::Matrix3d::Identity();
    Eigen::Matrix<double, 12, 9> system = Eigen::Matrix<double, 12, 9>::Zero();
    Eigen::Matrix3d homography = Eigen::Matrix3d::Identity();
};

// Visits the pixels covered by the triangle (columns 0-2, rows 0-1 of
// corners: x, y), with the corners rounded and clamped to the grid; with
// withCentroid the rounded centroid is visited once more.
void rasterizeTriangle(const Eigen::Ref<const Eigen::MatrixXd>& corners, int width, int height, bool withCentroid,
                       const PixelCallback& callback);

// Marks with 1 the pixels of the triangle's projection through the camera,
// scaled by scale, in the mask. Marks are atomic byte stores.
void rasterizeTriangleMask(const TextureTriangle& triangle, const DozuViD::Camera& camera, ByteMask& mask,
                           double scale);

// Adds weight times the source colour to channels 0-2 and the weight to
// channel 3 of every atlas pixel the triangle's texture coordinates cover.
// The accumulator is W x H with four planes; the source has three planes.
void accumulateTriangle(const TextureTriangle& triangle, MobImage<float>& accumulator,
                        const DozuViD::Camera& camera, const MobImage<float>& source, bool useScore,
                        ProjectionWorkspace& workspace);

// One atlas pixel's weighted colour and weight, as accumulateTriangle adds
// them; texel = y W + x.
struct TexelSample {
    std::size_t texel;
    float colour[3];
    float weight;
};

// accumulateTriangle for a W x H accumulator without the additions: the
// pixels' samples are appended to samples, in the order the additions take.
void sampleTriangle(const TextureTriangle& triangle, int width, int height, const DozuViD::Camera& camera,
                    const MobImage<float>& source, bool useScore, ProjectionWorkspace& workspace,
                    std::vector<TexelSample>& samples);

// Adds the samples to the accumulator (four planes) in order.
void addSamples(MobImage<float>& accumulator, const std::vector<TexelSample>& samples);

} // namespace VeskBramor
