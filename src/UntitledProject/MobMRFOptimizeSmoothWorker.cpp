#include "UntitledProject/MobMRFOptimizeSmoothWorker.h"

#include "UntitledProject/MobMRF.h"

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
    const int L = mLabelCount, w = mWidth, y = mRow;
    const int stride = 2 * L;
    float e[MobMRF::kMaxLabels];
    for (int x = 0; x < w; ++x) {
        const int p = y * w + x;
        const float* cost = mCost ? mCost + static_cast<std::size_t>(p) * L : nullptr;
        const float* msg = mNew + static_cast<std::size_t>(p) * stride;
        for (int k = 0; k < L; ++k)
            e[k] = cost ? cost[k] : 0.0f;
        if (mFunction) {
            if (x > 0) {
                const unsigned char left = mLabels[p - 1];
                for (int k = 0; k < L; ++k)
                    e[k] += mFunction(p, p - 1, static_cast<unsigned char>(k), left, mGuide, mParams);
            }
            if (y > 0) {
                const unsigned char up = mPassLabels[p - w];
                for (int k = 0; k < L; ++k)
                    e[k] += mFunction(p, p - w, static_cast<unsigned char>(k), up, mGuide, mParams);
            }
        }
        if (x < w - 1)
            for (int k = 0; k < L; ++k)
                e[k] += msg[k];
        if (y < mHeight - 1)
            for (int k = 0; k < L; ++k)
                e[k] += msg[L + k];
        int best = 0;
        for (int k = 1; k < L; ++k)
            if (e[k] < e[best])
                best = k;
        mLabels[p] = static_cast<unsigned char>(best);
    }
}
