/*
 * Runs the label step for one region row as a worker task, with the same choice between AVX2 and
 * general code as the message step. The row reads messages written by its own row and the row
 * below, so the message step of both must be finished first. It writes only its own row of labels.
 */
#include "UntitledProject/MobMRFOptimizeSmoothWorker.h"

#include "UntitledProject/MobMRFDepthPairCostAvx2.h"
#include "UntitledProject/MobMRFPasses.h"

namespace {

#ifdef VESK_MRF_AVX2
// MobMRFPass::chooseRowLabels for the depth-hypothesis cost, the pixel steps
// inlined into this AVX2 function.
VESK_MRF_AVX2_TARGET __attribute__((flatten)) void chooseDepthRowLabelsAvx2(const float* costs, const float* next,
                                                                            const unsigned char* passLabels,
                                                                            unsigned char* labels, int w, int h,
                                                                            int L, int y, const MobImage<float>& guide,
                                                                            const float* params)
{
    const int channels = static_cast<int>(guide.channels());
    // The pair can be const because chooseRowLabels takes it by value and prepares its own copy
    // for each neighbour.
    const MobMRFDepthPairCostAvx2 pair{{guide.data(), channels, channels - 1, params[0]}};
    if (channels == L && L == 6)
        MobMRFPass::chooseRowLabels<6>(costs, next, passLabels, labels, w, h, L, y, pair, true);
    else
        MobMRFPass::chooseRowLabels(costs, next, passLabels, labels, w, h, L, y, pair, true);
}
#endif

} // namespace

// passLabels and labels must be separate buffers, or a row would see the row above before or after
// its update depending on thread timing. labels_ may be at most kMaxLabels (32), the size of the
// row code's stack array.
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
#ifdef VESK_MRF_AVX2
    if (mFunction == &MobMRFSmooth::depthHypotheses && VeskCore::hasAvx2()) {
        chooseDepthRowLabelsAvx2(mCost, mNew, mPassLabels, mLabels, mWidth, mHeight, mLabelCount, mRow, mGuide,
                                 mParams);
        return;
    }
#endif
    // A null function also ends up here; the pairwise costs are then left out, and data costs and
    // messages alone decide the label.
    MobMRFPass::chooseRowLabels(mCost, mNew, mPassLabels, mLabels, mWidth, mHeight, mLabelCount, mRow, mFunction,
                                mGuide, mParams);
}
