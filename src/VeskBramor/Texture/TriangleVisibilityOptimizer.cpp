#include "VeskBramor/Texture/TriangleVisibilityOptimizer.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <unordered_map>

namespace VeskBramor {

namespace {

struct Record {
    TextureTriangle* triangle = nullptr;
    int neighbours[3] = {-1, -1, -1};
    int neighbourCount = 0;
    DozuViD::Camera* camera = nullptr;
    float score = 0.0f;
};

} // namespace

TriangleVisibilityOptimizer::TriangleVisibilityOptimizer(std::vector<TextureTriangle*>& triangles,
                                                         const std::vector<DozuViD::Camera*>& cameras)
    : mTriangles(triangles), mCameras(cameras)
{
}

void TriangleVisibilityOptimizer::optimize(int maxIterations, float smoothness, int, int, bool updateUV,
                                           float unwrappingFactor, VeskCore::ProgressBar* progress)
{
    std::map<DozuViD::Camera*, float> totals;
    for (DozuViD::Camera* c : mCameras)
        totals[c] = 0.0f;
    for (TextureTriangle* t : mTriangles)
        if (t->getReferenceScore() > 0.0f)
            totals[t->getReferenceCamera()] += t->getReferenceScore();
    std::vector<DozuViD::Camera*> preference(mCameras);
    std::stable_sort(preference.begin(), preference.end(),
                     [&totals](DozuViD::Camera* a, DozuViD::Camera* b) { return totals[a] > totals[b]; });

    const long n = static_cast<long>(mTriangles.size());
    std::vector<char> valid(static_cast<std::size_t>(n), 0);
    for (long i = 0; i < n; ++i)
        if (mTriangles[static_cast<std::size_t>(i)]->isValid()) {
            valid[static_cast<std::size_t>(i)] = 1;
            mTriangles[static_cast<std::size_t>(i)]->chooseReferenceCamera(preference, updateUV, unwrappingFactor);
        }

    if (progress)
        progress->update("Computing connectivity");
    VeskCore::logLine("Bulding connectivity...");
    std::vector<Record> records(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        Record& r = records[static_cast<std::size_t>(i)];
        r.triangle = mTriangles[static_cast<std::size_t>(i)];
        r.camera = r.triangle->getReferenceCamera();
        r.score = r.triangle->getReferenceScore();
    }
    {
        std::uint32_t maxIndex = 0;
        bool any = false;
        for (TextureTriangle* t : mTriangles)
            for (int c = 0; c < 3; ++c) {
                maxIndex = std::max(maxIndex, t->getVertex(c)->getIndex());
                any = true;
            }
        // Vertex table as offsets into one array of triangle positions.
        const std::size_t vn = any ? static_cast<std::size_t>(maxIndex) + 1 : 0;
        std::vector<std::uint32_t> start(vn + 1, 0);
        for (long i = 0; i < n; ++i)
            if (valid[static_cast<std::size_t>(i)])
                for (int c = 0; c < 3; ++c)
                    ++start[mTriangles[static_cast<std::size_t>(i)]->getVertex(c)->getIndex() + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<std::uint32_t> fillAt(start.begin(), start.end() - (vn ? 1 : 0));
        std::vector<std::uint32_t> table(vn ? start[vn] : 0);
        for (long i = 0; i < n; ++i)
            if (valid[static_cast<std::size_t>(i)])
                for (int c = 0; c < 3; ++c)
                    table[fillAt[mTriangles[static_cast<std::size_t>(i)]->getVertex(c)->getIndex()]++] =
                        static_cast<std::uint32_t>(i);
#pragma omp parallel for schedule(static)
        for (long i = 0; i < n; ++i) {
            Record& r = records[static_cast<std::size_t>(i)];
            for (int d = 0; d < 3; ++d) {
                const std::uint32_t a = r.triangle->getVertex(d)->getIndex();
                const std::uint32_t b = r.triangle->getVertex((d + 1) % 3)->getIndex();
                for (std::uint32_t k = start[a]; k < start[a + 1]; ++k) {
                    const std::uint32_t l = table[k];
                    if (l == static_cast<std::uint32_t>(i))
                        continue;
                    if (std::find(table.begin() + start[b], table.begin() + start[b + 1], l) !=
                        table.begin() + start[b + 1]) {
                        r.neighbours[r.neighbourCount++] = mTriangles[l]->getId();
                        break;
                    }
                }
            }
        }
    }
    VeskCore::logLine("Done.");
    if (progress)
        progress->update("Computing connectivity");
    VeskCore::logLine("Optimizing triangle visibility...");

    // The passes visit the triangles in random order, so they are bound by
    // memory latency: the data they read is packed small (cameras as
    // indices, candidate lists flat with an end mark) and the records of
    // triangles a few steps ahead in the order are prefetched.
    std::vector<DozuViD::Camera*> cameraAt;
    std::unordered_map<DozuViD::Camera*, std::uint32_t> cameraIndex;
    auto indexOf = [&](DozuViD::Camera* c) {
        const auto it = cameraIndex.emplace(c, static_cast<std::uint32_t>(cameraAt.size()));
        if (it.second)
            cameraAt.push_back(c);
        return it.first->second;
    };
    constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
    const std::uint32_t kNone = indexOf(nullptr);
    for (DozuViD::Camera* c : mCameras)
        indexOf(c);
    // links: the neighbours (-1 after the last) and the start of the
    // candidate list, kEnd for an invalid triangle.
    struct Link {
        std::int32_t neighbours[3];
        std::uint32_t candidates;
    };
    struct Choice {
        std::uint32_t camera;
        float score;
    };
    std::vector<Link> links(static_cast<std::size_t>(n));
    std::vector<Choice> choices(static_cast<std::size_t>(n));
    std::vector<Choice> candidates;
    for (long i = 0; i < n; ++i) {
        const Record& r = records[static_cast<std::size_t>(i)];
        Link& link = links[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k)
            link.neighbours[k] = k < r.neighbourCount ? r.neighbours[k] : -1;
        choices[static_cast<std::size_t>(i)] = {r.camera ? indexOf(r.camera) : kNone, r.score};
        if (!valid[static_cast<std::size_t>(i)]) {
            link.candidates = kEnd;
            continue;
        }
        VESK_THROW_CHECK(candidates.size() < kEnd, "TriangleVisibilityOptimizer: too many candidate cameras");
        link.candidates = static_cast<std::uint32_t>(candidates.size());
        for (const TextureTriangle::CameraScore& entry : r.triangle->getCompatibleCameras())
            candidates.push_back({indexOf(entry.first), entry.second});
        candidates.push_back({kEnd, 0.0f});
    }
    records = std::vector<Record>();

    std::vector<std::uint32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0u);
    const std::size_t count = order.size();
    constexpr std::size_t kAhead = 16;
    for (int it = 0; it < maxIterations; ++it) {
        std::mt19937 generator(static_cast<std::mt19937::result_type>(it));
        std::shuffle(order.begin(), order.end(), generator);
        VeskCore::logLine("Iteration ", it);
        long changes = 0;
        for (std::size_t p = 0; p < std::min(count, kAhead); ++p)
            __builtin_prefetch(&links[order[p]]);
        for (std::size_t p = 0; p < count; ++p) {
            if (p + 2 * kAhead < count)
                __builtin_prefetch(&links[order[p + 2 * kAhead]]);
            if (p + kAhead < count) {
                const Link& ahead = links[order[p + kAhead]];
                if (ahead.candidates != kEnd) {
                    __builtin_prefetch(&choices[order[p + kAhead]], 1);
                    __builtin_prefetch(&candidates[ahead.candidates]);
                    for (int k = 0; k < 3 && ahead.neighbours[k] >= 0; ++k)
                        __builtin_prefetch(&choices[static_cast<std::size_t>(ahead.neighbours[k])]);
                }
            }
            const std::uint32_t index = order[p];
            const Link& link = links[index];
            if (link.candidates == kEnd)
                continue;
            Choice& r = choices[index];
            const std::uint32_t old = r.camera;
            r.camera = kNone;
            r.score = 0.0f;
            const Choice* neighbours[3];
            int neighbourCount = 0;
            while (neighbourCount < 3 && link.neighbours[neighbourCount] >= 0) {
                neighbours[neighbourCount] = &choices[static_cast<std::size_t>(link.neighbours[neighbourCount])];
                ++neighbourCount;
            }
            float best = std::numeric_limits<float>::lowest();
            for (const Choice* entry = &candidates[link.candidates]; entry->camera != kEnd; ++entry) {
                float sum = 0.0f;
                for (int k = 0; k < neighbourCount; ++k)
                    if (neighbours[k]->camera == entry->camera)
                        sum += neighbours[k]->score;
                const float value = sum * smoothness + entry->score;
                if (value > best) {
                    best = value;
                    r.camera = entry->camera;
                    r.score = entry->score;
                }
            }
            if (r.camera != old)
                ++changes;
        }
        if (progress)
            progress->update("Optimizing triangle visibility");
        if (changes == 0) {
            if (progress)
                for (int k = 0; k < maxIterations - it; ++k)
                    progress->update("Optimizing triangle visibility");
            break;
        }
    }
    for (long i = 0; i < n; ++i)
        if (valid[static_cast<std::size_t>(i)])
            mTriangles[static_cast<std::size_t>(i)]->setReferenceCamera(cameraAt[choices[static_cast<std::size_t>(i)].camera],
                                                                        updateUV);
    VeskCore::logLine("Done.");
}

} // namespace VeskBramor
