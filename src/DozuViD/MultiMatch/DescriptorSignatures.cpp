/*
 * Gives keypoints their signatures from one shared table of normal random values. The camera entry
 * points gather the keypoints of all cameras into a single list, which is checked as a whole
 * before any signature is computed, so a bad entry leaves all of them untouched. The table is
 * built on first use from a fixed seed and then only read, which lets the parallel loop share it
 * and keeps signatures from separate calls comparable.
 */
#include "DozuViD/MultiMatch/DescriptorSignatures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "VeskCore/Logger.h"
#include "VeskCore/SystemUtils.h"

namespace DozuViD {

namespace {

constexpr int kTableSize = 128 * 128;

std::vector<float> makeTable()
{
    std::mt19937 mt(5489u);
    std::vector<float> table;
    table.reserve(kTableSize);
    // Maps a 32-bit draw to [-1, 1): 0 gives -1 and 2147483648 gives 0.
    const auto unit = [&mt]() { return 2.0 * (static_cast<double>(mt()) / 4294967296.0) - 1.0; };
    while (static_cast<int>(table.size()) < kTableSize) {
        double u = 0, v = 0, s = 0;
        // Only points strictly inside the unit circle and off its centre pass: s = 0 would divide
        // by zero, and s > 1 would put a negative number under the root.
        do {
            u = unit();
            v = unit();
            s = u * u + v * v;
        } while (!(s < 1.0) || s == 0.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        table.push_back(static_cast<float>(f * u));
        if (static_cast<int>(table.size()) < kTableSize)
            table.push_back(static_cast<float>(f * v));
    }
    return table;
}

void logMissingSse42()
{
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    log << "Warning: SSE4.2 not found. Preemptive match will not be used.";
    log.endLine(true);
}

struct AlignedFree {
    void operator()(float* p) const { std::free(p); }
};

} // namespace

const std::vector<float>& signatureHyperplanes()
{
    static const std::vector<float> table = makeTable();
    return table;
}

bool computeDescriptorSignatures(const std::vector<FeaturePointFrame*>& keypoints)
{
    if (!VeskCore::hasSse42()) {
        logMissingSse42();
        return false;
    }
    if (keypoints.size() < 2)
        return false;
    if (!keypoints[0])
        return false;
    const int size = keypoints[0]->getDescriptorSize();
    for (const FeaturePointFrame* k : keypoints)
        if (!k || k->getDescriptorSize() != size)
            return false;
    const std::vector<float>& table = signatureHyperplanes();
    // aligned_alloc wants a size that is a multiple of the alignment; 16384 floats of 4 bytes are
    // 65536 bytes, a multiple of 16.
    std::unique_ptr<float, AlignedFree> copy(static_cast<float*>(std::aligned_alloc(16, kTableSize * sizeof(float))));
    if (!copy)
        return false;
    std::memcpy(copy.get(), table.data(), kTableSize * sizeof(float));
    const float* planes = copy.get();
    const long n = static_cast<long>(keypoints.size());
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i)
        keypoints[static_cast<std::size_t>(i)]->computeSignature(planes);
    return true;
}

bool computeCameraSignatures(const std::vector<Camera*>& cameras)
{
    if (!VeskCore::hasSse42()) {
        logMissingSse42();
        return false;
    }
    std::vector<FeaturePointFrame*> all;
    for (Camera* c : cameras)
        if (c)
            all.insert(all.end(), c->getFeaturePoints().begin(), c->getFeaturePoints().end());
    return computeDescriptorSignatures(all);
}

bool computeDescriptorSignatures(const std::vector<Camera*>& cameras) { return computeCameraSignatures(cameras); }

} // namespace DozuViD
