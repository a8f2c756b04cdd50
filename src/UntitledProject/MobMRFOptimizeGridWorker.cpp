#include "UntitledProject/MobMRFOptimizeGridWorker.h"

#include "UntitledProject/MobMRF.h"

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
    const int L = mLabels, w = mWidth, y = mRow;
    const int stride = 2 * L;
    float hp[MobMRF::kMaxLabels];
    float out[MobMRF::kMaxLabels];
    for (int x = 0; x < w; ++x) {
        const int p = y * w + x;
        const float* cost = mCost ? mCost + static_cast<std::size_t>(p) * L : nullptr;
        const float* own = mOld + static_cast<std::size_t>(p) * stride;
        for (int k = 0; k < L; ++k)
            hp[k] = cost ? cost[k] : 0.0f;
        if (x > 0) {
            const float* left = mOld + static_cast<std::size_t>(p - 1) * stride;
            for (int k = 0; k < L; ++k)
                hp[k] += left[k];
        }
        if (y > 0) {
            const float* up = mOld + static_cast<std::size_t>(p - w) * stride + L;
            for (int k = 0; k < L; ++k)
                hp[k] += up[k];
        }
        if (x < w - 1)
            for (int k = 0; k < L; ++k)
                hp[k] += own[k];
        if (y < mHeight - 1)
            for (int k = 0; k < L; ++k)
                hp[k] += own[L + k];
        float least = hp[0];
        for (int k = 1; k < L; ++k)
            least = hp[k] < least ? hp[k] : least;
        for (int k = 0; k < L; ++k)
            hp[k] = (hp[k] - least) * 0.5f;

        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? x == 0 : y == 0)
                continue;
            const int q = side == 0 ? p - 1 : p - w;
            float outMin = 0.0f;
            for (int i = 0; i < L; ++i) {
                float best = 0.0f;
                for (int k = 0; k < L; ++k) {
                    const float v = (mFunction ? mFunction(p, q, static_cast<unsigned char>(k),
                                                           static_cast<unsigned char>(i), mGuide, mParams)
                                               : 0.0f) +
                                    hp[k];
                    if (k == 0 || v < best)
                        best = v;
                }
                out[i] = best;
                outMin = i == 0 || best < outMin ? best : outMin;
            }
            float* slot = mNew + static_cast<std::size_t>(q) * stride + (side == 0 ? 0 : L);
            for (int i = 0; i < L; ++i)
                slot[i] = out[i] - outMin;
        }
    }
}
