/*
 * Runs the message step for one region row as a worker task, in an AVX2 version for the
 * depth-hypothesis cost or through MobMRFPass::sendRowMessages. A row reads old messages and
 * writes only the left-edge slots of its own row and the lower-edge slots of the row above. No two
 * rows share a slot, so rows can run in any order while old and new are separate buffers.
 */
#include "UntitledProject/MobMRFOptimizeGridWorker.h"

#include "UntitledProject/MobMRFDepthPairCostAvx2.h"
#include "UntitledProject/MobMRFPasses.h"

namespace {

#ifdef VESK_MRF_AVX2
// MobMRFPass::sendRowMessages for the depth-hypothesis cost, the pixel
// steps inlined into this AVX2 function.
VESK_MRF_AVX2_TARGET __attribute__((flatten)) void sendDepthRowMessagesAvx2(const float* costs, const float* old,
                                                                            float* next, int w, int h, int L,
                                                                            int y, const MobImage<float>& guide,
                                                                            const float* params)
{
    const int channels = static_cast<int>(guide.channels());
    MobMRFDepthPairCostAvx2 pair{{guide.data(), channels, channels - 1, params[0]}};
    // The fixed count replaces L in the strides too (6 labels make 12 floats per pixel), so it may
    // be used only when L really is 6.
    if (channels == L && L == 6) {
        for (int x = 0; x < w; ++x)
            MobMRFPass::sendPixelMessages<6>(costs, old, next, w, h, L, x, y, pair);
        return;
    }
    for (int x = 0; x < w; ++x)
        MobMRFPass::sendPixelMessages(costs, old, next, w, h, L, x, y, pair);
}
#endif

} // namespace

// The pointers are stored as given, so their buffers must stay valid until run() has finished.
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
#ifdef VESK_MRF_AVX2
    if (mFunction == &MobMRFSmooth::depthHypotheses && VeskCore::hasAvx2()) {
        sendDepthRowMessagesAvx2(mCost, mOld, mNew, mWidth, mHeight, mLabels, mRow, mGuide, mParams);
        return;
    }
#endif
    MobMRFPass::sendRowMessages(mCost, mOld, mNew, mWidth, mHeight, mLabels, mRow, mFunction, mGuide, mParams);
}
