#include "UntitledProject/MobMRFOptimizeSmoothWorker.h"

#include "UntitledProject/MobMRFPasses.h"

MobMRFOptimizeSmoothWorker::MobMRFOptimizeSmoothWorker(const float* cost, const float* newMessages,
                                                       const unsigned char* passLabels, unsigned char* labels,
                                                       int width, int height, int labels_,
                                                       MobMRFSmoothFunction function, const MobImage<float>& guide,
                                                       const float* params, int row)
    : mCost(cost), mNew(newMessages), mPassLabels(passLabels), mLabels(labels), mWidth(width), mHeight(height),
      mLabelCount(labels_), mFunction(function), mGuide(guide), mParams(params), mRow(row)
{
    setAutoDelete(true);
}

MobMRFOptimizeSmoothWorker::~MobMRFOptimizeSmoothWorker() = default;

void MobMRFOptimizeSmoothWorker::run()
{
    MobMRFPass::chooseRowLabels(mCost, mNew, mPassLabels, mLabels, mWidth, mHeight, mLabelCount, mRow, mFunction,
                                mGuide, mParams);
}
