#pragma once
// One corner record of the texture generator: model position, texture
// coordinate (a pixel of the reference photograph while the patches are
// made, then a position in [0, 1] of the atlas), its owning triangle, the
// vertex index (the mesh vertex first, the output vertex after the topology
// rebuild), a creation serial and the patch-border flag.
#include <cstdint>

#include <Eigen/Core>

namespace VeskBramor {

class TextureTriangle;

class TextureVertex {
public:
    TextureVertex(std::uint32_t index, std::uint32_t serial, double x, double y, double z)
        : mPosition{x, y, z}, mIndex(index), mSerial(serial)
    {
    }

    const double* getPosition() const { return mPosition; }
    Eigen::Vector3d position() const { return Eigen::Vector3d(mPosition[0], mPosition[1], mPosition[2]); }
    double* getUV() { return mUV; }
    const double* getUV() const { return mUV; }
    void setUV(double u, double v)
    {
        mUV[0] = u;
        mUV[1] = v;
    }
    TextureTriangle* getTriangle() const { return mTriangle; }
    void setTriangle(TextureTriangle* triangle) { mTriangle = triangle; }
    std::uint32_t getIndex() const { return mIndex; }
    void setIndex(std::uint32_t index) { mIndex = index; }
    std::uint32_t getSerial() const { return mSerial; }
    bool isBorder() const { return mBorder; }
    void setBorder(bool border) { mBorder = border; }

private:
    double mPosition[3];
    double mUV[2] = {0.0, 0.0};
    TextureTriangle* mTriangle = nullptr;
    std::uint32_t mIndex;
    std::uint32_t mSerial;
    bool mBorder = false;
};

} // namespace VeskBramor
