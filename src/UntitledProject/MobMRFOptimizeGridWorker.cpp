#include "UntitledProject/MobMRFOptimizeGridWorker.h"

#include "UntitledProject/MobMRFPasses.h"

MobMRFOptimizeGridWorker::MobMRFOptimizeGridWorker(const float* cost, const float* oldMessages, float* newMessages,
                                                   int width, int height, int labels, MobMRFSmoothFunction function,
                                                   const MobImage<float>& guide, const float* params, int row)
    : mCost(cost), mOld(oldMessages), mNew(newMessages), mWidth(width), mHeight(height), mLabels(labels),
      mFunction(function), mGuide(guide), mParams(params), mRow(row)
{
    setAutoDelete(true);
}

MobMRFOptimizeGridWorker::~MobMRFOptimizeGridWorker() = default;

void MobMRFOptimizeGridWorker::run()
{
    MobMRFPass::sendRowMessages(mCost, mOld, mNew, mWidth, mHeight, mLabels, mRow, mFunction, mGuide, mParams);
}
