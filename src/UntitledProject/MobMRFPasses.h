#pragma once
// The per-pixel rules of one MRF pass, shared by the host row workers and
// the device kernels so that both give the same messages and labels.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "MobCuda/MobImage.h"
#include "UntitledProject/MobMRFSmoothFunctions.h"

namespace MobMRFPass {

constexpr int kMaxLabels = 32;


// Pairwise costs through the selected function.
struct AnyPairCost {
    MobMRFSmoothFunction function;
    const MobImage<float>* guide;
    const float* params;
    int p = 0, q = 0;
    void prepare(int pp, int qq)
    {
        p = pp;
        q = qq;
    }
    float operator()(int k, int i) const
    {
        return function ? function(p, q, static_cast<unsigned char>(k), static_cast<unsigned char>(i), *guide, params)
                        : 0.0f;
    }
    // out[i] = min over k of V(k, i) + hp[k].
    void minimise(const float* hp, int L, float* out) const
    {
        for (int i = 0; i < L; ++i) {
            float best = (*this)(0, i) + hp[0];
            for (int k = 1; k < L; ++k) {
                const float v = (*this)(k, i) + hp[k];
                if (v < best)
                    best = v;
            }
            out[i] = best;
        }
    }
};

// The depth-hypothesis cost inlined: the guide values of both pixels read
// once per pair.
struct DepthPairCost {
    const float* guide;
    int channels;
    int unknown;
    float w;
    const float* va = nullptr;
    const float* vb = nullptr;
    void prepare(int p, int q)
    {
        va = guide + static_cast<std::size_t>(p) * channels;
        vb = guide + static_cast<std::size_t>(q) * channels;
    }
    float operator()(int k, int i) const
    {
        if (k < unknown && i < unknown) {
            const float a = va[k], b = vb[i];
            if (std::fabs(a) <= MobMRFSmooth::kEpsilon || std::fabs(b) <= MobMRFSmooth::kEpsilon)
                return 2.0f * w + 1.0f;
            const float d = std::fabs(a - b);
            return d < w ? d : w;
        }
        return k == unknown && i == unknown ? 0.0f : w;
    }
    // The same minimum as the generic form, without branches in the inner
    // loop (only the value of the minimum is used, so the order of equal
    // candidates does not matter).
    void minimise(const float* hp, int L, float* out) const
    {
        const int u = unknown;
        if (u != L - 1) { // a guide whose channels do not match the labels
            for (int i = 0; i < L; ++i) {
                float best = (*this)(0, i) + hp[0];
                for (int k = 1; k < L; ++k)
                    best = std::min(best, (*this)(k, i) + hp[k]);
                out[i] = best;
            }
            return;
        }
        const float missing = 2.0f * w + 1.0f;
        float a[kMaxLabels];
        bool ma[kMaxLabels];

        for (int k = 0; k < u; ++k) {
            a[k] = va[k];
            ma[k] = std::fabs(va[k]) <= MobMRFSmooth::kEpsilon;
        }
        // q unknown: w against every hypothesis of p, 0 against unknown.
        float unknownBest = hp[u];
        for (int k = 0; k < u; ++k)
            unknownBest = std::min(unknownBest, w + hp[k]);
        out[u] = unknownBest;
        for (int i = 0; i < u; ++i) {
            const float b = vb[i];
            float best = w + hp[u];
            if (std::fabs(b) <= MobMRFSmooth::kEpsilon) {
                for (int k = 0; k < u; ++k)
                    best = std::min(best, missing + hp[k]);
            } else {
                for (int k = 0; k < u; ++k) {
                    const float d = std::min(std::fabs(a[k] - b), w);
                    best = std::min(best, (ma[k] ? missing : d) + hp[k]);
                }
            }
            out[i] = best;
        }
    }
};


// The message step of pixel (x, y) of a w x h region: half of its
// normalised belief goes to the edges on its left and above.
template <class Pair>
inline void sendPixelMessages(const float* costs, const float* old, float* next, int w, int h, int L, int x, int y,
                              Pair& pair)
{
    const int stride = 2 * L;
    float hp[kMaxLabels];
    float out[kMaxLabels];
    const int p = y * w + x;
    const float* cost = costs ? costs + static_cast<std::size_t>(p) * L : nullptr;
    const float* own = old + static_cast<std::size_t>(p) * stride;
    for (int k = 0; k < L; ++k)
        hp[k] = cost ? cost[k] : 0.0f;
    if (x > 0) {
        const float* left = old + static_cast<std::size_t>(p - 1) * stride;
        for (int k = 0; k < L; ++k)
            hp[k] += left[k];
    }
    if (y > 0) {
        const float* up = old + static_cast<std::size_t>(p - w) * stride + L;
        for (int k = 0; k < L; ++k)
            hp[k] += up[k];
    }
    if (x < w - 1)
        for (int k = 0; k < L; ++k)
            hp[k] += own[k];
    if (y < h - 1)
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
        pair.prepare(p, q);
        pair.minimise(hp, L, out);
        float outMin = out[0];
        for (int i = 1; i < L; ++i)
            outMin = out[i] < outMin ? out[i] : outMin;
        float* slot = next + static_cast<std::size_t>(q) * stride + (side == 0 ? 0 : L);
        for (int i = 0; i < L; ++i)
            slot[i] = out[i] - outMin;
    }
}

// The message step of region row y.
inline void sendRowMessages(const float* costs, const float* old, float* next, int w, int h, int L, int y,
                            MobMRFSmoothFunction function, const MobImage<float>& guide, const float* params)
{
    if (function == &MobMRFSmooth::depthHypotheses) {
        const int channels = static_cast<int>(guide.channels());
        DepthPairCost pair{guide.data(), channels, channels - 1, params[0]};
        for (int x = 0; x < w; ++x)
            sendPixelMessages(costs, old, next, w, h, L, x, y, pair);
    } else {
        AnyPairCost pair{function, &guide, params};
        for (int x = 0; x < w; ++x)
            sendPixelMessages(costs, old, next, w, h, L, x, y, pair);
    }
}

// The label step of region row y, left to right: the left neighbour's label
// as just decided, the upper one's as the pass found it (passLabels).
template <class Pair>
inline void chooseRowLabels(const float* costs, const float* next, const unsigned char* passLabels,
                            unsigned char* labels, int w, int h, int L, int y, Pair pair, bool smooth)
{
    const int stride = 2 * L;
    float e[kMaxLabels];
    for (int x = 0; x < w; ++x) {
        const int p = y * w + x;
        const float* cost = costs ? costs + static_cast<std::size_t>(p) * L : nullptr;
        const float* msg = next + static_cast<std::size_t>(p) * stride;
        for (int k = 0; k < L; ++k)
            e[k] = cost ? cost[k] : 0.0f;
        if (smooth) {
            if (x > 0) {
                const int left = labels[p - 1];
                pair.prepare(p, p - 1);
                for (int k = 0; k < L; ++k)
                    e[k] += pair(k, left);
            }
            if (y > 0) {
                const int up = passLabels[p - w];
                pair.prepare(p, p - w);
                for (int k = 0; k < L; ++k)
                    e[k] += pair(k, up);
            }
        }
        if (x < w - 1)
            for (int k = 0; k < L; ++k)
                e[k] += msg[k];
        if (y < h - 1)
            for (int k = 0; k < L; ++k)
                e[k] += msg[L + k];
        int best = 0;
        for (int k = 1; k < L; ++k)
            if (e[k] < e[best])
                best = k;
        labels[p] = static_cast<unsigned char>(best);
    }
}

// The label step of region row y with the selected function.
inline void chooseRowLabels(const float* costs, const float* next, const unsigned char* passLabels,
                            unsigned char* labels, int w, int h, int L, int y, MobMRFSmoothFunction function,
                            const MobImage<float>& guide, const float* params)
{
    if (function == &MobMRFSmooth::depthHypotheses) {
        const int channels = static_cast<int>(guide.channels());
        chooseRowLabels(costs, next, passLabels, labels, w, h, L, y,
                        DepthPairCost{guide.data(), channels, channels - 1, params[0]}, true);
    } else {
        chooseRowLabels(costs, next, passLabels, labels, w, h, L, y, AnyPairCost{function, &guide, params},
                        function != nullptr);
    }
}

} // namespace MobMRFPass
