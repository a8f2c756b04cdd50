#include "DozuViD/MultiMatch/LabelBucketMatching.h"

#include <algorithm>
#include <limits>

#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/LoweMatch.h"

namespace DozuViD {

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VESK_MATCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_MATCH_CLONES
#endif

constexpr int kDescriptorComponents = 128;

// The dot products of descriptor a with n descriptors interleaved by
// component (component i of candidate k at i n + k). Each sum adds the
// products in component order from 0, as getDescriptorDotProductSse2 does,
// so the values are the same; the candidates fill the vector lanes.
VESK_MATCH_CLONES void descriptorDotProducts(const float* __restrict a, const float* __restrict interleaved, int n,
                                             float* __restrict out)
{
    for (int k = 0; k < n; ++k)
        out[k] = 0.0f;
    for (int i = 0; i < kDescriptorComponents; ++i) {
        const float ai = a[i];
        const float* __restrict row = interleaved + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
        for (int k = 0; k < n; ++k)
            out[k] += ai * row[k];
    }
}

// Candidates from first on in tiles of kVectors vectors: the 4 x kVectors
// sums stay in registers over all components, so each component row is read
// once for four queries. Returns where the tiles end.
template <int kLanes, int kVectors>
inline __attribute__((always_inline)) int dotProductTiles(const float* const* __restrict a,
                                                          const float* __restrict interleaved, int n, int first,
                                                          float* __restrict out)
{
    typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
    constexpr int kTile = kVectors * kLanes;
    for (; first + kTile <= n; first += kTile) {
        Lanes s[4][kVectors] = {};
        const float* __restrict column = interleaved + first;
        for (int i = 0; i < kDescriptorComponents; ++i) {
            Lanes r[kVectors];
            for (int v = 0; v < kVectors; ++v)
                __builtin_memcpy(&r[v], column + static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + v * kLanes,
                                 sizeof r[v]);
            for (int j = 0; j < 4; ++j) {
                const float aj = a[j][i];
                for (int v = 0; v < kVectors; ++v)
                    s[j][v] += aj * r[v];
            }
        }
        for (int j = 0; j < 4; ++j)
            for (int v = 0; v < kVectors; ++v)
                __builtin_memcpy(out + static_cast<std::size_t>(j) * n + first + v * kLanes, &s[j][v], sizeof s[j][v]);
    }
    return first;
}

// Four rows of the query tile at once against n interleaved candidates:
// out[j n + k] for query j. Every sum adds in component order from 0, bit
// for bit as descriptorDotProducts (the callers allow no fused multiply-add).
template <int kLanes, int kVectors>
inline __attribute__((always_inline)) void dotProductsOfFour(const float* const* __restrict a,
                                                             const float* __restrict interleaved, int n,
                                                             float* __restrict out)
{
    int tiled = dotProductTiles<kLanes, kVectors>(a, interleaved, n, 0, out);
    tiled = dotProductTiles<kLanes, 1>(a, interleaved, n, tiled, out);
    if (tiled == n)
        return;
    for (int j = 0; j < 4; ++j) {
        float* __restrict o = out + static_cast<std::size_t>(j) * n;
        for (int k = tiled; k < n; ++k)
            o[k] = 0.0f;
        for (int i = 0; i < kDescriptorComponents; ++i) {
            const float ai = a[j][i];
            const float* __restrict row = interleaved + static_cast<std::size_t>(i) * static_cast<std::size_t>(n);
            for (int k = tiled; k < n; ++k)
                o[k] += ai * row[k];
        }
    }
}

VESK_MATCH_CLONES void descriptorDotProducts4(const float* const* __restrict a, const float* __restrict interleaved,
                                              int n, float* __restrict out)
{
    dotProductsOfFour<8, 2>(a, interleaved, n, out);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VESK_MATCH_WIDE 1
// 16-lane vectors, four to a tile (32 registers), where the processor has
// them; their multiply-adds would otherwise be fused.
__attribute__((target("avx512f"), optimize("fp-contract=off"))) void
descriptorDotProducts4Wide(const float* const* __restrict a, const float* __restrict interleaved, int n,
                           float* __restrict out)
{
    dotProductsOfFour<16, 4>(a, interleaved, n, out);
}
#endif

// The candidates of one query against a block: the state LoweMatch::addCandidate
// for each in order leaves. That state is the largest and second largest of
// the record's two values and the similarities, the best index the first
// position of the largest when it beats the record's best. Sixteen lanes
// each keep their top two (and the largest's first position), merged after;
// the comparisons are the sequential ones, so ties and NaNs (never taken)
// end the same.
constexpr int kScanLanes = 16;

// Eight lanes of the scan; two of them make the sixteen, for two chains of
// comparisons in flight.
struct ScanLanes {
    typedef float Floats __attribute__((vector_size(8 * sizeof(float))));
    typedef int Ints __attribute__((vector_size(8 * sizeof(int))));
    Floats best, second;
    Ints position;

    void reset()
    {
        best = second = Floats{} + std::numeric_limits<float>::lowest();
        position = Ints{} - 1;
    }
    // Selections are bit masks: the lanes of a comparison are all ones or
    // all zeros.
    __attribute__((always_inline)) void add(const float* values, const Ints& index)
    {
        Floats s;
        __builtin_memcpy(&s, values, sizeof s);
        const Floats one = Floats{} + 1.0f;
        const Ints above = one < s;
        s = (Floats)((above & (Ints)one) | (~above & (Ints)s)); // std::min(s, 1.0f), NaN kept
        const Ints better = s > best;
        const Ints up = s > second;
        const Ints kept = (up & (Ints)s) | (~up & (Ints)second);
        second = (Floats)((better & (Ints)best) | (~better & kept));
        best = (Floats)((better & (Ints)s) | (~better & (Ints)best));
        position = (better & index) | (~better & position);
    }
};

VESK_MATCH_CLONES void laneTopTwo(const float* __restrict similarity, int n, float* __restrict bestOut,
                                  float* __restrict secondOut, int* __restrict positionOut)
{
    ScanLanes low, high;
    low.reset();
    high.reset();
    ScanLanes::Ints index = {0, 1, 2, 3, 4, 5, 6, 7};
    int k0 = 0;
    for (; k0 + kScanLanes <= n; k0 += kScanLanes) {
        const ScanLanes::Ints next = index + 8;
        low.add(similarity + k0, index);
        high.add(similarity + k0 + 8, next);
        index += kScanLanes;
    }
    __builtin_memcpy(bestOut, &low.best, sizeof low.best);
    __builtin_memcpy(bestOut + 8, &high.best, sizeof high.best);
    __builtin_memcpy(secondOut, &low.second, sizeof low.second);
    __builtin_memcpy(secondOut + 8, &high.second, sizeof high.second);
    __builtin_memcpy(positionOut, &low.position, sizeof low.position);
    __builtin_memcpy(positionOut + 8, &high.position, sizeof high.position);
    for (int l = 0; k0 + l < n; ++l) {
        const float s = std::min(similarity[k0 + l], 1.0f);
        if (s > bestOut[l]) {
            secondOut[l] = bestOut[l];
            bestOut[l] = s;
            positionOut[l] = k0 + l;
        } else if (s > secondOut[l]) {
            secondOut[l] = s;
        }
    }
}

inline void addQueryCandidates(LoweMatch& record, int query, const int* candidates, const float* similarity, int n)
{
    alignas(64) float best[kScanLanes], second[kScanLanes];
    alignas(64) int position[kScanLanes];
    laneTopTwo(similarity, n, best, second, position);
    // The block's largest at its first position, and its second largest.
    int top = -1;
    for (int l = 0; l < kScanLanes; ++l)
        if (position[l] >= 0 && (top < 0 || best[l] > best[top] || (best[l] == best[top] && position[l] < position[top])))
            top = l;
    if (top < 0)
        return; // nothing beat the lowest value: addCandidate changes nothing
    float blockSecond = second[top];
    for (int l = 0; l < kScanLanes; ++l)
        if (l != top && best[l] > blockSecond)
            blockSecond = best[l];
    const float recordBest = record.getBestSimilarity(), recordSecond = record.getSecondSimilarity();
    if (best[top] > recordBest)
        record.assign(query, candidates[position[top]], best[top],
                      recordBest > blockSecond ? recordBest : blockSecond);
    else
        record.assign(record.getQueryIndex(), record.getBestIndex(), recordBest,
                      recordSecond > best[top] ? recordSecond : best[top]);
}

// The block's candidates each receive query a: addCandidate on records held
// by component (best, second, best index), lane by lane.
VESK_MATCH_CLONES void addToCandidates(float* __restrict best, float* __restrict second, int* __restrict bestIndex,
                                       const float* __restrict similarity, int a, int n)
{
    for (int k = 0; k < n; ++k) {
        const float s = std::min(similarity[k], 1.0f);
        const bool better = s > best[k];
        const bool second_ = s > second[k];
        second[k] = better ? best[k] : (second_ ? s : second[k]);
        best[k] = better ? s : best[k];
        bestIndex[k] = better ? a : bestIndex[k];
    }
}

} // namespace

void matchLabelBuckets(const std::vector<FeaturePointFrame*>& A, int nA, const std::vector<FeaturePointFrame*>& B,
                       int nB, unsigned int labelMask, std::size_t minimumBucket, std::vector<LoweMatch>& ra,
                       std::vector<LoweMatch>* rb)
{
    nA = std::max(0, std::min(nA, static_cast<int>(std::min(A.size(), ra.size()))));
    nB = std::max(0, std::min(nB, static_cast<int>(B.size())));
    if (rb)
        nB = std::min(nB, static_cast<int>(rb->size()));
    const int buckets = static_cast<int>(labelMask) + 1;
    std::vector<std::vector<int>> labelsA(static_cast<std::size_t>(buckets)), labelsB(static_cast<std::size_t>(buckets));
    for (int i = 0; i < nA; ++i)
        labelsA[A[static_cast<std::size_t>(i)]->getLabel() & labelMask].push_back(i);
    for (int i = 0; i < nB; ++i)
        labelsB[B[static_cast<std::size_t>(i)]->getLabel() & labelMask].push_back(i);
    // A keypoint's record only receives candidates of its own label, so the
    // labels are matched in parallel, each in the order of the serial loop.
#ifdef VESK_MATCH_WIDE
    static const bool wide = __builtin_cpu_supports("avx512f");
#endif
    minimumBucket = std::max<std::size_t>(minimumBucket, 1);
#pragma omp parallel for schedule(dynamic, 1)
    for (int l = 0; l < buckets; ++l) {
        const std::vector<int>& la = labelsA[static_cast<std::size_t>(l)];
        const std::vector<int>& lb = labelsB[static_cast<std::size_t>(l)];
        if (la.size() < minimumBucket || lb.size() < minimumBucket)
            continue;
        // Exhaustive: B's descriptors of the label interleaved by
        // component, in blocks of candidates that stay in cache; every A
        // keypoint meets the blocks in order.
        constexpr int kBlock = 256;
        const int nb = static_cast<int>(lb.size());
        std::vector<float> interleaved(static_cast<std::size_t>(kDescriptorComponents) * kBlock);
        std::vector<float> similarity(4 * kBlock);
        // B's records of the block by component while its queries pass.
        std::vector<float> blockBest(kBlock), blockSecond(kBlock);
        std::vector<int> blockIndex(kBlock);
        const std::size_t queries = la.size();
        for (int first = 0; first < nb; first += kBlock) {
            const int count = std::min(kBlock, nb - first);
            const int* candidates = lb.data() + first;
            for (int k = 0; k < count; ++k) {
                const float* d = B[static_cast<std::size_t>(candidates[k])]->getDescriptor();
                for (int i = 0; i < kDescriptorComponents; ++i)
                    interleaved[static_cast<std::size_t>(i) * count + static_cast<std::size_t>(k)] = d[i];
                if (rb) {
                    const LoweMatch& r = (*rb)[static_cast<std::size_t>(candidates[k])];
                    blockBest[static_cast<std::size_t>(k)] = r.getBestSimilarity();
                    blockSecond[static_cast<std::size_t>(k)] = r.getSecondSimilarity();
                    blockIndex[static_cast<std::size_t>(k)] = r.getBestIndex();
                }
            }
            // Queries four at a time; the records take the candidates in
            // the order of one query after another.
            for (std::size_t q = 0; q < queries; q += 4) {
                const std::size_t tile = std::min<std::size_t>(4, queries - q);
                if (tile == 4) {
                    const float* rows[4];
                    for (std::size_t j = 0; j < 4; ++j)
                        rows[j] = A[static_cast<std::size_t>(la[q + j])]->getDescriptor();
#ifdef VESK_MATCH_WIDE
                    if (wide)
                        descriptorDotProducts4Wide(rows, interleaved.data(), count, similarity.data());
                    else
#endif
                        descriptorDotProducts4(rows, interleaved.data(), count, similarity.data());
                } else {
                    for (std::size_t j = 0; j < tile; ++j)
                        descriptorDotProducts(A[static_cast<std::size_t>(la[q + j])]->getDescriptor(),
                                              interleaved.data(), count, similarity.data() + j * count);
                }
                for (std::size_t j = 0; j < tile; ++j) {
                    const int a = la[q + j];
                    const float* sj = similarity.data() + j * count;
                    addQueryCandidates(ra[static_cast<std::size_t>(a)], a, candidates, sj, count);
                    if (rb)
                        addToCandidates(blockBest.data(), blockSecond.data(), blockIndex.data(), sj, a, count);
                }
            }
            if (rb)
                for (int k = 0; k < count; ++k) {
                    const int b = candidates[k];
                    const int best = blockIndex[static_cast<std::size_t>(k)];
                    (*rb)[static_cast<std::size_t>(b)].assign(best >= 0 ? b : -1, best, blockBest[static_cast<std::size_t>(k)],
                                                           blockSecond[static_cast<std::size_t>(k)]);
                }
        }
    }
}

} // namespace DozuViD
