#pragma once
// The per-pixel rules of one MRF pass, shared by the host row workers and
// the device kernels so that both give the same messages and labels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MobCuda/MobImage.h"
#include "UntitledProject/MobMRFSmoothFunctions.h"

namespace MobMRFPass {

constexpr int kMaxLabels = 32;
// Depth-hypothesis costs of fewer hypotheses than this take the lane path.
constexpr int kFixedLanes = 8;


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
    // candidates does not matter). out holds kMaxLabels values.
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
        if (u < kFixedLanes) {
            minimiseFixed(hp, u, out);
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
    // V(k, i) of every k < L (L = unknown + 1 <= kFixedLanes) into out
    // (kFixedLanes values, those from L on unused): the values of
    // operator(), the hypotheses in SSE lanes.
    void costsTo(int i, float* out) const
    {
        const int u = unknown;
        if (i >= u) {
            for (int k = 0; k <= u; ++k)
                out[k] = k == u && i == u ? 0.0f : w;
            return;
        }
        const float b = vb[i];
        if (std::fabs(b) <= MobMRFSmooth::kEpsilon) {
            for (int k = 0; k < u; ++k)
                out[k] = 2.0f * w + 1.0f;
            out[u] = w;
            return;
        }
#if defined(__SSE2__)
        // Lanes beyond the hypotheses repeat the unknown channel (unused).
        const auto a = [this, u](int k) { return va[k < u ? k : u]; };
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 epsilon = _mm_set1_ps(MobMRFSmooth::kEpsilon), W = _mm_set1_ps(w);
        const __m128 M = _mm_set1_ps(2.0f * w + 1.0f), B = _mm_set1_ps(b);
        const __m128 a0 = _mm_setr_ps(a(0), a(1), a(2), a(3)), a1 = _mm_setr_ps(a(4), a(5), a(6), a(7));
        const auto lane = [&](__m128 A) {
            const __m128 missing = _mm_cmple_ps(_mm_and_ps(A, absMask), epsilon);
            const __m128 d = _mm_min_ps(_mm_and_ps(_mm_sub_ps(A, B), absMask), W);
            return _mm_or_ps(_mm_and_ps(missing, M), _mm_andnot_ps(missing, d));
        };
        _mm_storeu_ps(out, lane(a0));
        _mm_storeu_ps(out + 4, lane(a1));
#else
        for (int k = 0; k < u; ++k)
            out[k] = (*this)(k, i);
#endif
        out[u] = w;
    }
    // The same minima for u < kFixedLanes hypotheses, every hypothesis of q
    // in one lane (SSE2: two vectors of four): each lane takes the same
    // candidates in the same order, min(x, y) as x < y ? x : y throughout.
    void minimiseFixed(const float* hp, int u, float* out) const
    {
        const float missing = 2.0f * w + 1.0f;
        // Lanes beyond the hypotheses repeat the unknown channel (dropped).
        const auto b = [this, u](int i) { return vb[i < u ? i : u]; };
#if defined(__SSE2__)
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 epsilon = _mm_set1_ps(MobMRFSmooth::kEpsilon), W = _mm_set1_ps(w), M = _mm_set1_ps(missing);
        const __m128 b0 = _mm_setr_ps(b(0), b(1), b(2), b(3)), b1 = _mm_setr_ps(b(4), b(5), b(6), b(7));
        const __m128 mb0 = _mm_cmple_ps(_mm_and_ps(b0, absMask), epsilon);
        const __m128 mb1 = _mm_cmple_ps(_mm_and_ps(b1, absMask), epsilon);
        __m128 best0 = _mm_set1_ps(w + hp[u]), best1 = best0;
        for (int k = 0; k < u; ++k) {
            const __m128 H = _mm_set1_ps(hp[k]);
            if (std::fabs(va[k]) <= MobMRFSmooth::kEpsilon) {
                const __m128 c = _mm_add_ps(M, H);
                best0 = _mm_min_ps(c, best0);
                best1 = _mm_min_ps(c, best1);
                continue;
            }
            const __m128 A = _mm_set1_ps(va[k]);
            const __m128 d0 = _mm_min_ps(W, _mm_and_ps(_mm_sub_ps(A, b0), absMask));
            const __m128 d1 = _mm_min_ps(W, _mm_and_ps(_mm_sub_ps(A, b1), absMask));
            const __m128 c0 = _mm_or_ps(_mm_and_ps(mb0, M), _mm_andnot_ps(mb0, d0));
            const __m128 c1 = _mm_or_ps(_mm_and_ps(mb1, M), _mm_andnot_ps(mb1, d1));
            best0 = _mm_min_ps(_mm_add_ps(c0, H), best0);
            best1 = _mm_min_ps(_mm_add_ps(c1, H), best1);
        }
        // out holds kMaxLabels values: the lanes beyond u are overwritten or unused.
        _mm_storeu_ps(out, best0);
        _mm_storeu_ps(out + 4, best1);
#else
        float best[kFixedLanes];
        for (int i = 0; i < kFixedLanes; ++i)
            best[i] = w + hp[u];
        for (int k = 0; k < u; ++k) {
            const bool ma = std::fabs(va[k]) <= MobMRFSmooth::kEpsilon;
            for (int i = 0; i < kFixedLanes; ++i) {
                const bool mb = std::fabs(b(i)) <= MobMRFSmooth::kEpsilon;
                const float c = ma || mb ? missing : std::min(std::fabs(va[k] - b(i)), w);
                best[i] = std::min(best[i], c + hp[k]);
            }
        }
        for (int i = 0; i < u; ++i)
            out[i] = best[i];
#endif
        float unknownBest = hp[u];
        for (int k = 0; k < u; ++k)
            unknownBest = std::min(unknownBest, w + hp[k]);
        out[u] = unknownBest;
    }
};


// The message step of pixel (x, y) of a w x h region: half of its
// normalised belief goes to the edges on its left and above.
// FixedL, when not 0, is the label count L (the loops then have a fixed
// length); the results are the same.
template <int FixedL = 0, class Pair>
inline void sendPixelMessages(const float* costs, const float* old, float* next, int w, int h, int labels, int x,
                              int y, Pair& pair)
{
    const int L = FixedL ? FixedL : labels;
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
        if (channels == L && L == 6) {
            for (int x = 0; x < w; ++x)
                sendPixelMessages<6>(costs, old, next, w, h, L, x, y, pair);
            return;
        }
        for (int x = 0; x < w; ++x)
            sendPixelMessages(costs, old, next, w, h, L, x, y, pair);
    } else {
        AnyPairCost pair{function, &guide, params};
        for (int x = 0; x < w; ++x)
            sendPixelMessages(costs, old, next, w, h, L, x, y, pair);
    }
}

// e[k] += V(k, i) for every k < L: the depth-hypothesis costs of a fixed
// label count at most kFixedLanes from costsTo.
template <int FixedL, class Pair>
inline void addPairCosts(const Pair& pair, int i, int L, float* e)
{
    if constexpr (std::is_base_of<DepthPairCost, Pair>::value && FixedL > 0 && FixedL <= kFixedLanes) {
        if (pair.unknown == L - 1) {
            float v[kFixedLanes];
            pair.costsTo(i, v);
            for (int k = 0; k < FixedL; ++k)
                e[k] += v[k];
            return;
        }
    }
    for (int k = 0; k < L; ++k)
        e[k] += pair(k, i);
}

// The label step of region row y, left to right: the left neighbour's label
// as just decided, the upper one's as the pass found it (passLabels).
template <int FixedL = 0, class Pair>
inline void chooseRowLabels(const float* costs, const float* next, const unsigned char* passLabels,
                            unsigned char* labels, int w, int h, int labelCount, int y, Pair pair, bool smooth)
{
    const int L = FixedL ? FixedL : labelCount;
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
                addPairCosts<FixedL>(pair, left, L, e);
            }
            if (y > 0) {
                const int up = passLabels[p - w];
                pair.prepare(p, p - w);
                addPairCosts<FixedL>(pair, up, L, e);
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
        const DepthPairCost pair{guide.data(), channels, channels - 1, params[0]};
        if (channels == L && L == 6)
            chooseRowLabels<6>(costs, next, passLabels, labels, w, h, L, y, pair, true);
        else
            chooseRowLabels(costs, next, passLabels, labels, w, h, L, y, pair, true);
    } else {
        chooseRowLabels(costs, next, passLabels, labels, w, h, L, y, AnyPairCost{function, &guide, params},
                        function != nullptr);
    }
}

} // namespace MobMRFPass
