#include "VeskBramor/Texture/TriangleVisibilityOptimizer.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>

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

    // The candidate lists as one flat array, read by every pass.
    std::vector<std::size_t> candidateStart(static_cast<std::size_t>(n) + 1, 0);
    for (long i = 0; i < n; ++i)
        candidateStart[static_cast<std::size_t>(i) + 1] =
            candidateStart[static_cast<std::size_t>(i)] +
            (valid[static_cast<std::size_t>(i)] ? mTriangles[static_cast<std::size_t>(i)]->getCompatibleCameras().size() : 0);
    std::vector<TextureTriangle::CameraScore> candidates(candidateStart.back());
    for (long i = 0; i < n; ++i)
        if (valid[static_cast<std::size_t>(i)])
            std::copy(mTriangles[static_cast<std::size_t>(i)]->getCompatibleCameras().begin(),
                      mTriangles[static_cast<std::size_t>(i)]->getCompatibleCameras().end(),
                      candidates.begin() + static_cast<std::ptrdiff_t>(candidateStart[static_cast<std::size_t>(i)]));

    std::vector<long> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0L);
    for (int it = 0; it < maxIterations; ++it) {
        std::mt19937 generator(static_cast<std::mt19937::result_type>(it));
        std::shuffle(order.begin(), order.end(), generator);
        VeskCore::logLine("Iteration ", it);
        long changes = 0;
        for (long index : order) {
            if (!valid[static_cast<std::size_t>(index)])
                continue;
            Record& r = records[static_cast<std::size_t>(index)];
            DozuViD::Camera* old = r.camera;
            r.camera = nullptr;
            r.score = 0.0f;
            const Record* neighbours[3];
            for (int k = 0; k < r.neighbourCount; ++k)
                neighbours[k] = &records[static_cast<std::size_t>(r.neighbours[k])];
            float best = std::numeric_limits<float>::lowest();
            const std::size_t end = candidateStart[static_cast<std::size_t>(index) + 1];
            for (std::size_t e = candidateStart[static_cast<std::size_t>(index)]; e < end; ++e) {
                const TextureTriangle::CameraScore& entry = candidates[e];
                float sum = 0.0f;
                for (int k = 0; k < r.neighbourCount; ++k)
                    if (neighbours[k]->camera == entry.first)
                        sum += neighbours[k]->score;
                const float value = sum * smoothness + entry.second;
                if (value > best) {
                    best = value;
                    r.camera = entry.first;
                    r.score = entry.second;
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
            records[static_cast<std::size_t>(i)].triangle->setReferenceCamera(records[static_cast<std::size_t>(i)].camera,
                                                                               updateUV);
    VeskCore::logLine("Done.");
}

} // namespace VeskBramor
