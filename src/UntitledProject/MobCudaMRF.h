#pragma once
// The device twin of MobMRF: the same energy, smoothness functions, tiles
// and passes, on the calling thread's current device. The message buffer
// stays on the host; each tile's part goes up and down per pass. Tiles
// (0, 0), the default, are chosen from the device's free memory. Its labels
// equal MobMRF's for the same tiles; its energy sums per pixel, so it equals
// MobMRF's up to the order of the float additions.
#include <cstdint>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"

class MobCudaMRF {
public:
    // The device kernels keep 24 floats per pixel.
    static constexpr int kMaxLabels = 24;

    MobCudaMRF(int width, int height, int labels);
    ~MobCudaMRF();
    MobCudaMRF(const MobCudaMRF&) = delete;
    MobCudaMRF& operator=(const MobCudaMRF&) = delete;

    void setDataCost(const MobDeviceImage<float>& cost) { mDataCost = cost; }
    // Copies count parameters to the device.
    void setSmoothFunction(int type, const MobDeviceImage<float>& guide, const float* params, unsigned int count);
    void setIterations(int iterations) { mIterations = iterations; }
    void setEnergyThreshold(float threshold) { mEnergyThreshold = threshold; }
    void setTimeLimit(double seconds) { mTimeLimit = seconds; }
    void setGrid(int tilesX, int tilesY);
    void resetLabels();
    void setLabels(const MobDeviceImage<unsigned char>& labels);
    // 0 without labels or data cost.
    float computeEnergy();
    void optimize();
    MobDeviceImage<unsigned char> getLabels() const { return mLabels; }

    int tilesX() const { return mTilesX; }
    int tilesY() const { return mTilesY; }
    // The tiles of a W x H image with L labels when freeBytes of device
    // memory are free: sides halved while the need exceeds 80 % of it and
    // both stay above 512.
    static void tilesForMemory(int width, int height, int labels, std::uint64_t freeBytes, int& tilesX, int& tilesY);

private:
    void ensureLabels();
    void runTile(int x0, int y0, int x1, int y1, int ix0, int iy0, int ix1, int iy1);

    int mType = -1;
    MobDeviceImage<float> mGuide;
    MobDeviceImage<float> mParams;
    int mIterations = 1;
    float mEnergyThreshold = 0.0f;
    double mTimeLimit = 0.0;
    MobDeviceImage<float> mDataCost;
    MobDeviceImage<unsigned char> mLabels;
    MobImage<float> mMessages;
    int mWidth = 0;
    int mHeight = 0;
    int mLabelCount = 0;
    int mTilesX = 0;
    int mTilesY = 0;
    MobDeviceImage<float> mTileNew; // reused while the region size stays
};
