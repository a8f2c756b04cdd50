// Device descriptor matching: per label, the descriptors of both images go
// to the device, and for every keypoint of A the module computes the dot
// products with all of B and reduces them to the best two.
#include "DozuViD/MultiMatch/DescriptorsLoader.h"

#include <algorithm>
#include <cstring>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/ViewMatch.h"
#include "MobCuda/MobCuda.h"
#include "Platform/Device/DeviceRuntime.h"

namespace DozuViD {

namespace Device = Platform::Device;

namespace {

// Marks "no candidate": far below any product of unit descriptors, yet small enough in magnitude
// that ComputeDistanceFromDot turns it into about 2e38, still a finite float.
constexpr float kLowest = -1e38f;

// The best two candidates of one keypoint of A. The values are dot products (larger is better)
// until ComputeDistanceFromDot turns them into squared distances (smaller is better). The indices
// are positions in the label's packed B, or -1 for none.
struct Slot {
    float best, second;
    int bestIndex, secondIndex;
};

// Slot u merged into slot t: equal values keep t (the lower position).
inline void merge(Slot& t, const Slot& u)
{
    // The old best drops to second before u.second is compared with it. Merging (0.95, 0.92) into
    // (0.9, 0.5) first gives (0.95, 0.9), then (0.95, 0.92).
    if (u.best > t.best) {
        t.second = t.best;
        t.secondIndex = t.bestIndex;
        t.best = u.best;
        t.bestIndex = u.bestIndex;
        if (u.second > t.second) {
            t.second = u.second;
            t.secondIndex = u.secondIndex;
        }
    } else if (u.best > t.second) {
        // u.second is not above u.best, so it cannot be the second here and needs no test.
        t.second = u.best;
        t.secondIndex = u.bestIndex;
    }
}

// Writes blocks * threads values. DotKernel later overwrites only the first countB of them, so the
// rest of the last tile stays at kLowest for Best2KernelPass1.
void FillWithMin(const Device::BlockContext& b, float* values)
{
    b.threads([&](const Device::Dim3& t) { values[b.blockIdx.x * b.blockDim.x + t.x] = kLowest; });
}

// Block j: dot product of descriptor i of A with descriptor j of B, four
// components per thread, summed by halving.
void DotKernel(const Device::BlockContext& b, int D, const float* A, const float* B, float* dots, int i)
{
    float* partial = static_cast<float*>(b.shared);
    const unsigned int j = b.blockIdx.x;
    const float* a = A + static_cast<std::size_t>(i) * D;
    const float* v = B + static_cast<std::size_t>(j) * D;
    b.threads([&](const Device::Dim3& t) {
        const unsigned int k = 4 * t.x;
        partial[t.x] = a[k] * v[k] + a[k + 1] * v[k + 1] + a[k + 2] * v[k + 2] + a[k + 3] * v[k + 3];
    });
    // Each step folds the upper half of the sums onto the lower one and relies on all threads
    // having finished the step before. The thread count must be a power of two: 32 threads fold at
    // 16, 8, 4, 2, 1, but 48 would reach 3 sums and then, at s = 1, lose the third.
    for (unsigned int s = b.blockDim.x / 2; s > 0; s /= 2)
        b.threads([&](const Device::Dim3& t) {
            if (t.x < s)
                partial[t.x] += partial[t.x + s];
        });
    // Rounding can lift the product of two unit descriptors slightly above 1; the cap keeps the
    // later 2 - 2 * dot from going negative.
    b.threads([&](const Device::Dim3& t) {
        if (t.x == 0)
            dots[j] = std::min(partial[0], 1.0f);
    });
}

// Folds the block's slots into slot 0 by halving, so the block size must be a power of two here as
// well. Partners at limit or beyond hold no candidate and are skipped. Equal values keep the lower
// slot of each pair, which need not mean the lowest index: with 32 slots and equal bests at 1 and
// 16, slot 0 takes 16 in the first step and keeps it in the last, leaving 1 as second.
void reduceSlots(const Device::BlockContext& b, Slot* slots, unsigned int limit)
{
    for (unsigned int s = b.blockDim.x / 2; s > 0; s /= 2)
        b.threads([&](const Device::Dim3& t) {
            if (t.x < s && t.x + s < limit)
                merge(slots[t.x], slots[t.x + s]);
        });
}

// Reduces one tile of the dot products to its best two. Padding past the end of B carries kLowest,
// and since merge replaces only on a strictly larger value, padding never displaces a real
// candidate.
void Best2KernelPass1(const Device::BlockContext& b, const float* dots, Slot* tiles)
{
    Slot* slots = static_cast<Slot*>(b.shared);
    const unsigned int base = b.blockIdx.x * b.blockDim.x;
    b.threads([&](const Device::Dim3& t) {
        slots[t.x] = Slot{dots[base + t.x], kLowest, static_cast<int>(base + t.x), -1};
    });
    reduceSlots(b, slots, b.blockDim.x);
    b.threads([&](const Device::Dim3& t) {
        if (t.x == 0)
            tiles[b.blockIdx.x] = slots[0];
    });
}

// Merges the winners of all tiles into the result of keypoint i. It runs as a single block, so the
// number of tiles must not exceed the block's threads; the choice of c in bestTwoOnDevice ensures
// this.
void Best2KernelPass2(const Device::BlockContext& b, const Slot* tiles, Slot* results, int i, unsigned int count)
{
    Slot* slots = static_cast<Slot*>(b.shared);
    b.threads([&](const Device::Dim3& t) { slots[t.x] = t.x < count ? tiles[t.x] : Slot{kLowest, kLowest, -1, -1}; });
    reduceSlots(b, slots, count);
    b.threads([&](const Device::Dim3& t) {
        if (t.x == 0)
            results[i] = slots[0];
    });
}

// For unit vectors the squared distance is 2 - 2 * dot: 0.9 becomes 0.2 and 0.75 becomes 0.5. It
// works in place, so it may run only once, after the last keypoint's reduction.
void ComputeDistanceFromDot(const Device::BlockContext& b, Slot* results)
{
    b.threads([&](const Device::Dim3& t) {
        Slot& s = results[b.blockIdx.x * b.blockDim.x + t.x];
        s.best = 2.0f - (s.best + s.best);
        s.second = 2.0f - (s.second + s.second);
    });
}

// The module for one label on the current device.
void bestTwoOnDevice(int D, const float* packedA, int countA, const float* packedB, int countB, Slot* out)
{
    // c is the tile size, the block size and the limit on tiles, so c * c must cover both counts:
    // B for the dot products, A for the results. Up to 1024 keypoints keep 32; 5000 need 128,
    // since 64 * 64 is only 4096. Doubling keeps c the power of two that reduceSlots needs.
    unsigned int c = 32;
    const int larger = std::max(countA, countB);
    if (larger > 1024)
        while (static_cast<long long>(c) * c < larger)
            c *= 2;
    // Rounded up: 100 candidates with c = 32 make 4 tiles, the last holding 4 candidates and 28
    // padding values.
    const unsigned int tiles = (static_cast<unsigned int>(countB) + c - 1) / c;
    const std::size_t cc = static_cast<std::size_t>(c) * c;
    float* dA = static_cast<float*>(MobCuda::mallocChecked(sizeof(float) * static_cast<std::size_t>(D) * countA));
    float* dB = static_cast<float*>(MobCuda::mallocChecked(sizeof(float) * static_cast<std::size_t>(D) * countB));
    float* dots = static_cast<float*>(MobCuda::mallocChecked(sizeof(float) * cc));
    Slot* tileSlots = static_cast<Slot*>(MobCuda::mallocChecked(sizeof(Slot) * cc));
    Slot* results = static_cast<Slot*>(MobCuda::mallocChecked(sizeof(Slot) * cc));
    // One fill serves all keypoints of A, because each DotKernel launch rewrites the same first
    // countB entries and leaves the padding alone.
    MobCuda::launchKernel("FillWithMin", Device::Dim3(c), Device::Dim3(c), 0,
                          [&](const Device::BlockContext& b) { FillWithMin(b, dots); });
    MobCuda::copyToDeviceChecked(dA, packedA, sizeof(float) * static_cast<std::size_t>(D) * countA);
    MobCuda::copyToDeviceChecked(dB, packedB, sizeof(float) * static_cast<std::size_t>(D) * countB);
    // Four components per thread: 16, 32 or 64 threads for the supported sizes, all powers of two
    // as the halving in DotKernel needs.
    const unsigned int threads = static_cast<unsigned int>(D / 4);
    // dots and tileSlots are reused for each i, so both passes must consume them before the next
    // keypoint's products are written.
    for (int i = 0; i < countA; ++i) {
        MobCuda::launchKernel("DotKernelTextures", Device::Dim3(static_cast<unsigned int>(countB)),
                              Device::Dim3(threads), threads * sizeof(float),
                              [&](const Device::BlockContext& b) { DotKernel(b, D, dA, dB, dots, i); });
        MobCuda::launchKernel("Best2KernelPass1", Device::Dim3(tiles), Device::Dim3(c), c * sizeof(Slot),
                              [&](const Device::BlockContext& b) { Best2KernelPass1(b, dots, tileSlots); });
        MobCuda::launchKernel("Best2KernelPass2", Device::Dim3(1), Device::Dim3(c), c * sizeof(Slot),
                              [&](const Device::BlockContext& b) { Best2KernelPass2(b, tileSlots, results, i, tiles); });
    }
    MobCuda::launchKernel("ComputeDistanceFromDot", Device::Dim3(c), Device::Dim3(c), 0,
                          [&](const Device::BlockContext& b) { ComputeDistanceFromDot(b, results); });
    // Only the first countA results were written by the reduction; the rest of the buffer has no
    // meaning.
    MobCuda::copyToHostChecked(out, results, sizeof(Slot) * static_cast<std::size_t>(countA));
    for (void* p : {static_cast<void*>(dA), static_cast<void*>(dB), static_cast<void*>(dots),
                    static_cast<void*>(tileSlots), static_cast<void*>(results)})
        MobCuda::freeChecked(p);
}

// Host copies of the labels and descriptors of the first n keypoints.
bool pack(const std::vector<FeaturePointFrame*>& list, int n, int D, std::vector<float>& descriptors,
          std::vector<unsigned char>& labels)
{
    descriptors.resize(static_cast<std::size_t>(n) * D);
    labels.resize(static_cast<std::size_t>(n));
    // n must not exceed the list's size, as the entries are not bounds-checked. A null entry or
    // another descriptor size fails the whole pack, since the packed rows need one common stride.
    for (int i = 0; i < n; ++i) {
        const FeaturePointFrame* k = list[static_cast<std::size_t>(i)];
        if (!k || k->getDescriptorSize() != D)
            return false;
        std::memcpy(descriptors.data() + static_cast<std::size_t>(i) * D, k->getDescriptor(), sizeof(float) * D);
        labels[static_cast<std::size_t>(i)] = k->getLabel();
    }
    return true;
}

} // namespace

// Groups both sides by label, runs bestTwoOnDevice on each group and scatters the results back to
// the original positions of A. Entries of A whose label is skipped are not written, so the caller
// must fill the outputs beforehand with values it can recognise.
bool DescriptorsLoader::matchBuckets(int D, const float* descriptorsA, const unsigned char* labelsA, int nA,
                                     const float* descriptorsB, const unsigned char* labelsB, int nB, float* best,
                                     float* second, int* bestIndex, int* secondIndex)
{
    if (!isSupportedDescriptorSize(D))
        return false;
    std::vector<std::vector<int>> indexA(128), indexB(128);
    // Only the low seven bits of a label choose its bucket, so 0x83 lands in bucket 3 and the
    // index stays below 128.
    for (int i = 0; i < nA; ++i)
        indexA[labelsA[i] & 0x7F].push_back(i);
    for (int i = 0; i < nB; ++i)
        indexB[labelsB[i] & 0x7F].push_back(i);
    std::vector<float> packedA, packedB;
    std::vector<Slot> slots;
    for (std::size_t l = 0; l < 128; ++l) {
        const std::vector<int>& ia = indexA[l];
        const std::vector<int>& ib = indexB[l];
        // A best and a second need two candidates in B; the same minimum on A makes the test
        // symmetric, so matchSymmetric skips the same labels in both directions.
        if (ia.size() < 2 || ib.size() < 2)
            continue;
        packedA.resize(ia.size() * static_cast<std::size_t>(D));
        packedB.resize(ib.size() * static_cast<std::size_t>(D));
        for (std::size_t k = 0; k < ia.size(); ++k)
            std::memcpy(packedA.data() + k * D, descriptorsA + static_cast<std::size_t>(ia[k]) * D, sizeof(float) * D);
        for (std::size_t k = 0; k < ib.size(); ++k)
            std::memcpy(packedB.data() + k * D, descriptorsB + static_cast<std::size_t>(ib[k]) * D, sizeof(float) * D);
        slots.assign(ia.size(), Slot{0, 0, 0, 0});
        bestTwoOnDevice(D, packedA.data(), static_cast<int>(ia.size()), packedB.data(), static_cast<int>(ib.size()),
                        slots.data());
        for (std::size_t k = 0; k < ia.size(); ++k) {
            const Slot& s = slots[k];
            const std::size_t at = static_cast<std::size_t>(ia[k]);
            best[at] = s.best;
            second[at] = s.second;
            // Translates a position in the packed group to an index into B: with ib = {4, 9, 17},
            // position 2 becomes 17. An unusable position becomes -1, which makes the callers
            // fail.
            bestIndex[at] = s.bestIndex >= 0 && static_cast<std::size_t>(s.bestIndex) < ib.size() ?
                                ib[static_cast<std::size_t>(s.bestIndex)] : -1;
            secondIndex[at] = s.secondIndex >= 0 && static_cast<std::size_t>(s.secondIndex) < ib.size() ?
                                  ib[static_cast<std::size_t>(s.secondIndex)] : -1;
        }
    }
    return true;
}

// Matches the first counts.first keypoints of A against the first counts.second of B, in one
// direction. Matches and scores are appended in step, one score per match. Too few candidates is a
// success without matches.
bool DescriptorsLoader::match(const std::vector<FeaturePointFrame*>& a, const std::vector<FeaturePointFrame*>& b,
                              std::vector<Match>& matches, std::vector<float>& scores, std::pair<int, int> counts)
{
    const int nA = counts.first, nB = counts.second;
    if (nA <= 1 || nB <= 1)
        return true;
    // A null first keypoint gives size 0, which the next test rejects.
    const int D = a[0] ? a[0]->getDescriptorSize() : 0;
    if (!isSupportedDescriptorSize(D))
        return false;
    std::vector<float> da, db;
    std::vector<unsigned char> la, lb;
    if (!pack(a, nA, D, da, la) || !pack(b, nB, D, db, lb))
        return false;
    // The zeros matter: a keypoint of a skipped label keeps best and second index both 0, and the
    // x != y test below drops it.
    std::vector<float> best(static_cast<std::size_t>(nA), 0.0f), second(static_cast<std::size_t>(nA), 0.0f);
    std::vector<int> bi(static_cast<std::size_t>(nA), 0), si(static_cast<std::size_t>(nA), 0);
    if (!matchBuckets(D, da.data(), la.data(), nA, db.data(), lb.data(), nB, best.data(), second.data(), bi.data(),
                      si.data()))
        return false;
    matches.reserve(static_cast<std::size_t>(nA));
    scores.reserve(static_cast<std::size_t>(nA));
    for (int i = 0; i < nA; ++i) {
        const int x = bi[static_cast<std::size_t>(i)], y = si[static_cast<std::size_t>(i)];
        if (x < 0 || x >= nB || y < 0 || y >= nB)
            return false;
        if (x != y) {
            matches.emplace_back(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(x)]);
            // A ratio of squared distances, so a larger score is a more distinct match: 0.5 over
            // 0.2 gives 2.5.
            scores.push_back(second[static_cast<std::size_t>(i)] / best[static_cast<std::size_t>(i)]);
        }
    }
    return true;
}

// Runs matchBuckets in both directions on the same packed data and keeps only pairs that are each
// other's best, so a keypoint of B appears in at most one of the matches added by a call.
bool DescriptorsLoader::matchSymmetric(const std::vector<FeaturePointFrame*>& a,
                                       const std::vector<FeaturePointFrame*>& b, std::vector<Match>& matches,
                                       std::vector<float>& scores, std::pair<int, int> counts)
{
    const int nA = counts.first, nB = counts.second;
    if (nA <= 1 || nB <= 1)
        return true;
    const int D = a[0] ? a[0]->getDescriptorSize() : 0;
    if (!isSupportedDescriptorSize(D))
        return false;
    std::vector<float> da, db;
    std::vector<unsigned char> la, lb;
    if (!pack(a, nA, D, da, la) || !pack(b, nB, D, db, lb))
        return false;
    const std::size_t sa = static_cast<std::size_t>(nA), sb = static_cast<std::size_t>(nB);
    std::vector<float> bestAB(sa, 0.0f), secondAB(sa, 0.0f), bestBA(sb, 0.0f), secondBA(sb, 0.0f);
    std::vector<int> biAB(sa, 0), siAB(sa, 0), biBA(sb, 0), siBA(sb, 0);
    if (!matchBuckets(D, da.data(), la.data(), nA, db.data(), lb.data(), nB, bestAB.data(), secondAB.data(),
                      biAB.data(), siAB.data()) ||
        !matchBuckets(D, db.data(), lb.data(), nB, da.data(), la.data(), nA, bestBA.data(), secondBA.data(),
                      biBA.data(), siBA.data()))
        return false;
    matches.reserve(sa);
    scores.reserve(sa);
    for (std::size_t i = 0; i < sa; ++i) {
        const int x = biAB[i], y = siAB[i];
        if (x < 0 || x >= nB || y < 0 || y >= nB)
            return false;
        const int a1 = biBA[static_cast<std::size_t>(x)], a2 = siBA[static_cast<std::size_t>(x)];
        if (a1 < 0 || a1 >= nA || a2 < 0 || a2 >= nA)
            return false;
        // The mutual test alone is not enough: if the keypoints 0 of A and B both lie in skipped
        // labels, their prefilled zeros point at each other. Requiring distinct best and second
        // indices on both sides removes them.
        if (a1 == static_cast<int>(i) && x != y && a1 != a2) {
            matches.emplace_back(a[i], b[static_cast<std::size_t>(x)]);
            const float ab = secondAB[i] / bestAB[i];
            const float ba = secondBA[static_cast<std::size_t>(x)] / bestBA[static_cast<std::size_t>(x)];
            // The weaker direction decides: ratios 2.5 and 1.8 give a score of 1.8.
            scores.push_back(ba < ab ? ba : ab);
        }
    }
    return true;
}

bool DescriptorsLoader::isDeviceSuitable(int device)
{
    int count = 0;
    if (device < 0 || Device::getDeviceCount(&count) != Device::Success || device >= count)
        return false;
    Device::DeviceProperties p;
    if (Device::getDeviceProperties(&p, device) != Device::Success)
        return false;
    // Blocks of 512 threads let bestTwoOnDevice raise c to 512, enough for 512 * 512 = 262144
    // keypoints in a label.
    return p.maxThreadsPerBlock >= 512 && p.maxThreadsDim[0] >= 512 && p.maxGridSize[0] >= 512 && p.major >= 2 &&
           p.totalGlobalMem >= 200000000;
}

bool ViewMatchWorker::matchCuda(Matches& matches, std::vector<float>& scores)
{
    char name[256];
    MobCuda::getDeviceName(deviceId(), name, sizeof name);
    logLine("Matching pair ", mMatch->firstCamera()->getName(), " <-> ", mMatch->secondCamera()->getName(),
            " ( Cuda Device: ", name, " ) ");
    const std::vector<FeaturePointFrame*>& A = mMatch->firstCamera()->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = mMatch->secondCamera()->getFeaturePoints();
    // A pair with too few keypoints is finished without matches, not failed.
    if (A.size() < 2 || B.size() < 2)
        return true;
    DescriptorsLoader loader;
    return loader.match(A, B, matches, scores, commonResponseCounts(A, B));
}

// Same steps as matchCuda, but through matchSymmetric, so only mutual best pairs are added.
bool ViewMatchWorker::matchSymmetricCuda(Matches& matches, std::vector<float>& scores)
{
    char name[256];
    MobCuda::getDeviceName(deviceId(), name, sizeof name);
    logLine("Symmetric Matching pair ", mMatch->firstCamera()->getName(), " <-> ", mMatch->secondCamera()->getName(),
            " ( Cuda Device: ", name, " ) ");
    const std::vector<FeaturePointFrame*>& A = mMatch->firstCamera()->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = mMatch->secondCamera()->getFeaturePoints();
    if (A.size() < 2 || B.size() < 2)
        return true;
    DescriptorsLoader loader;
    return loader.matchSymmetric(A, B, matches, scores, commonResponseCounts(A, B));
}

} // namespace DozuViD
