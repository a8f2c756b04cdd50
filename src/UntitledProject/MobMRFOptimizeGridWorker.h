#pragma once
// The message step of one region row of the MRF label optimiser: every pixel
// sends half of its normalised belief to the edges on its left and above.
#include "MobCuda/MobImage.h"
#include "UntitledProject/MobMRFSmoothFunctions.h"
#include "VeskCore/Threads/WorkerThread.h"

class MobMRFOptimizeGridWorker : public VeskCore::WorkerThread {
public:
    MobMRFOptimizeGridWorker(const float* cost, const float* oldMessages, float* newMessages, int width, int height,
                             int labels, MobMRFSmoothFunction function, const MobImage<float>& guide,
                             const float* params, int row);
    ~MobMRFOptimizeGridWorker() override;
    void run() override;

private:
    const float* mCost;
    const float* mOld;
    float* mNew;
    int mWidth;
    int mHeight;
    int mLabels;
    MobMRFSmoothFunction mFunction;
    MobImage<float> mGuide;
    const float* mParams;
    int mRow;
};
