#pragma once
// MRF label optimiser: gives every pixel of a W x H image one of L labels,
// minimising the per-pixel data cost plus a pairwise smoothness cost between
// 4-connected pixels, by min-sum message passing over tiles with 10-pixel
// margins. Every edge carries one message vector (the R half of a pixel's
// messages is its edge to the right, the D half its edge downwards).
//
//   MobMRF mrf(w, h, labels);
//   mrf.setDataCost(cost);                       // w x h x 1 x labels
//   mrf.setIterations(30);
//   mrf.setSmoothFunction(2, guide, &weight, 1); // guide: one channel per label
//   mrf.resetLabels();
//   mrf.optimize();
//   MobImage<unsigned char> labels = mrf.getLabels();
#include <map>

#include "MobCuda/MobImage.h"
#include "UntitledProject/MobMRFSmoothFunctions.h"

class MobMRF {
public:
    // Most labels the row workers' fixed per-pixel arrays hold.
    static constexpr int kMaxLabels = 32;

    MobMRF(int width, int height, int labels);
    ~MobMRF();
    MobMRF(const MobMRF&) = delete;
    MobMRF& operator=(const MobMRF&) = delete;

    // Logs "dataCost dimensions are not valid." for another size or channel
    // count; such a cost is held but never read (its data terms count 0).
    void setDataCost(const MobImage<float>& cost);
    // Types 0, 1 and 2 (see MobMRFSmoothFunctions.h); the parameters stay
    // the caller's and must outlive the solver. Logs "function type is not
    // valid" for another type, and "guide dimensions are not valid." for a
    // guide of another size or with too few channels; either leaves no
    // function selected (smoothness costs 0). The count is not used here.
    void setSmoothFunction(int type, const MobImage<float>& guide, const float* params, unsigned int count);
    void setIterations(int iterations) { mIterations = iterations; }
    void setEnergyThreshold(float threshold) { mEnergyThreshold = threshold; }
    void setTimeLimit(double seconds) { mTimeLimit = seconds; }
    // Tiles along x and y; both 0 means one tile.
    void setGrid(int tilesX, int tilesY);
    // Copies W x H labels.
    void setLabels(const MobImage<unsigned char>& labels);
    void resetLabels();
    float computeEnergy() const;
    // Restarts from zero labels and messages and runs the passes.
    void optimize();
    MobImage<unsigned char> getLabels() const { return mLabels; }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int labelCount() const { return mLabelCount; }

private:
    struct Region {
        int x0, y0, x1, y1; // processed region, [x0, x1) x [y0, y1)
        int ix0, iy0, ix1, iy1; // its interior
    };
    void runPass();
    void runTile(const Region& r);
    bool costUsable() const;

    std::map<int, MobMRFSmoothFunction> mFunctions;
    MobMRFSmoothFunction mFunction = nullptr;
    MobImage<float> mGuide;
    const float* mParams = nullptr;
    int mIterations = 1;
    float mEnergyThreshold = 0.0f;
    double mTimeLimit = 0.0;
    MobImage<float> mDataCost;
    MobImage<unsigned char> mLabels;
    MobImage<float> mMessages;
    int mPixelCount = 0;
    int mMessageCount = 0;
    int mLabelCount = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mMessageStride = 0;
    int mTilesX = 1;
    int mTilesY = 1;

    // Per-tile scratch, reused while the region size stays.
    MobImage<float> mTileCost, mTileOld, mTileNew, mTileGuide;
    MobImage<unsigned char> mTileLabels, mTileNewLabels;
};
