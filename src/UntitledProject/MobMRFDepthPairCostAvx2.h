#pragma once
// The depth-hypothesis pair cost of MobMRFPass with its lane steps for up to
// kFixedLanes hypotheses in one 8-lane AVX2 vector instead of two SSE ones,
// for the host's row workers. Each lane takes the same candidates in the
// same order with the same operations (no FMA) as DepthPairCost, so the
// messages and labels are bit for bit the same. Its members may only run
// where VeskCore::hasAvx2() holds; VESK_MRF_AVX2 is defined where the
// compiler builds them.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <immintrin.h>

#include "UntitledProject/MobMRFPasses.h"
#include "VeskCore/SystemUtils.h"

#define VESK_MRF_AVX2 1
#define VESK_MRF_AVX2_TARGET __attribute__((target("avx2")))

struct MobMRFDepthPairCostAvx2 : MobMRFPass::DepthPairCost {
    // DepthPairCost::minimise.
    VESK_MRF_AVX2_TARGET void minimise(const float* hp, int L, float* out) const
    {
        const int u = unknown;
        if (u != L - 1 || u >= MobMRFPass::kFixedLanes) {
            DepthPairCost::minimise(hp, L, out);
            return;
        }
        const float missing = 2.0f * w + 1.0f;
        // Lanes beyond the hypotheses repeat the unknown channel (dropped).
        const auto b = [this, u](int i) { return vb[i < u ? i : u]; };
        const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 epsilon = _mm256_set1_ps(MobMRFSmooth::kEpsilon), W = _mm256_set1_ps(w),
                     M = _mm256_set1_ps(missing);
        const __m256 B = _mm256_setr_ps(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7));
        const __m256 mb = _mm256_cmp_ps(_mm256_and_ps(B, absMask), epsilon, _CMP_LE_OS);
        __m256 best = _mm256_set1_ps(w + hp[u]);
        for (int k = 0; k < u; ++k) {
            const __m256 H = _mm256_set1_ps(hp[k]);
            if (std::fabs(va[k]) <= MobMRFSmooth::kEpsilon) {
                best = _mm256_min_ps(_mm256_add_ps(M, H), best);
                continue;
            }
            const __m256 d = _mm256_min_ps(W, _mm256_and_ps(_mm256_sub_ps(_mm256_set1_ps(va[k]), B), absMask));
            const __m256 c = _mm256_or_ps(_mm256_and_ps(mb, M), _mm256_andnot_ps(mb, d));
            best = _mm256_min_ps(_mm256_add_ps(c, H), best);
        }
        // out holds kMaxLabels values: the lanes beyond u are overwritten or unused.
        _mm256_storeu_ps(out, best);
        float unknownBest = hp[u];
        for (int k = 0; k < u; ++k)
            unknownBest = std::min(unknownBest, w + hp[k]);
        out[u] = unknownBest;
    }

    // DepthPairCost::costsTo.
    VESK_MRF_AVX2_TARGET void costsTo(int i, float* out) const
    {
        const int u = unknown;
        const float b = i < u ? vb[i] : 0.0f;
        if (i >= u || std::fabs(b) <= MobMRFSmooth::kEpsilon) {
            DepthPairCost::costsTo(i, out);
            return;
        }
        // Lanes beyond the hypotheses repeat the unknown channel (unused).
        const auto a = [this, u](int k) { return va[k < u ? k : u]; };
        const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 epsilon = _mm256_set1_ps(MobMRFSmooth::kEpsilon), W = _mm256_set1_ps(w);
        const __m256 M = _mm256_set1_ps(2.0f * w + 1.0f), B = _mm256_set1_ps(b);
        const __m256 A = _mm256_setr_ps(a(0), a(1), a(2), a(3), a(4), a(5), a(6), a(7));
        const __m256 missing = _mm256_cmp_ps(_mm256_and_ps(A, absMask), epsilon, _CMP_LE_OS);
        const __m256 d = _mm256_min_ps(_mm256_and_ps(_mm256_sub_ps(A, B), absMask), W);
        _mm256_storeu_ps(out, _mm256_or_ps(_mm256_and_ps(missing, M), _mm256_andnot_ps(missing, d)));
        out[u] = w;
    }
};
#endif
