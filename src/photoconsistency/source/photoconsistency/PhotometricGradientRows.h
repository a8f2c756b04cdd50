#pragma once
// The per-vertex sums of one pair's photometric gradient, from the
// reference view's face map, normal map, warp and ZNCC images, added
// pixel by pixel in row order; rows may be added in bands, top to bottom,
// as their images become ready, with the sums of one pass.
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"
#include "photoconsistency/PixelRegion.h"

class PhotometricGradientRows {
public:
    // The images are read in place: the maps must be of the face map's size
    // (nothing is added otherwise).
    PhotometricGradientRows(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                            const MobImage<float>& normalMap, const MobImage<float>& warp,
                            const MobImage<float>& zncc, unsigned int vertexCount, const PixelRegion& region);
    // Adds rows y0 to y1 of the region; rows are to come in order.
    void addRows(unsigned int y0, unsigned int y1);
    // The sums of the vertices seen, ascending, three per vertex.
    void finish(std::vector<std::uint32_t>& vertices, std::vector<float>& sums);

private:
    void release();

    MobImage<int> mTriangles, mFaceMap;
    MobImage<float> mNormalMap, mWarp, mZncc, mScratch;
    PixelRegion mRegion;
    unsigned int mVertexCount = 0;
    bool mReady = false;
    // The face whose corner sums are held in registers.
    int mHeld = -1;
    bool mHolding = false;
    float* mRows[3] = {nullptr, nullptr, nullptr};
    float mSums[3][4] = {};
};
