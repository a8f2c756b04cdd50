#pragma once
// The label step of one region row of the MRF label optimiser: left to
// right, each pixel takes the label of least cost against the label just
// chosen on its left, the label above it at the start of the pass, and the
// new messages on its right and lower edges.
#include "MobCuda/MobImage.h"
#include "UntitledProject/MobMRFSmoothFunctions.h"
#include "VeskCore/Threads/WorkerThread.h"

class MobMRFOptimizeSmoothWorker : public VeskCore::WorkerThread {
public:
    MobMRFOptimizeSmoothWorker(const float* cost, const float* newMessages, const unsigned char* passLabels,
                               unsigned char* labels, int width, int height, int labels_, MobMRFSmoothFunction function,
                               const MobImage<float>& guide, const float* params, int row);
    ~MobMRFOptimizeSmoothWorker() override;
    void run() override;

private:
    const float* mCost;
    const float* mNew;
    const unsigned char* mPassLabels; // labels as the pass found them
    unsigned char* mLabels;           // labels decided in this pass
    int mWidth;
    int mHeight;
    int mLabelCount;
    MobMRFSmoothFunction mFunction;
    MobImage<float> mGuide;
    const float* mParams;
    int mRow;
};
