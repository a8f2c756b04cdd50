/*
 * Picks one reference camera per triangle so that triangles sharing an edge tend to share a
 * photograph. optimize drives it all: it gives the valid triangles a starting camera, derives edge
 * neighbours from shared vertex indices, packs the state into flat index arrays and runs shuffled
 * passes over them until no camera changes or the iterations run out. The triangles are written
 * only before and after the passes, and the starting cameras must be set before the records read
 * them. Neighbours are stored as triangle ids and then used as array positions, so a triangle's id
 * must equal its position.
 */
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

// Wide form of one triangle's state, read by packChoices and then dropped. Only the first
// neighbourCount entries of neighbours are filled, and score is the one that goes with camera.
struct Record {
    TextureTriangle* triangle = nullptr;
    int neighbours[3] = {-1, -1, -1};
    int neighbourCount = 0;
    DozuViD::Camera* camera = nullptr;
    float score = 0.0f;
};

// The choices of the passes, packed small because the passes visit the
// triangles in random order and are bound by memory latency: cameras as
// indices into cameraAt (none: no camera), per triangle its neighbours (-1
// after the last) and the start of its candidate list in one flat list
// with an end mark (kEnd for an invalid triangle).
constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
struct Link {
    std::int32_t neighbours[3];
    std::uint32_t candidates;
};
// Serves both as a triangle's present choice and as an entry of a candidate list, where a camera
// of kEnd closes the list.
struct Choice {
    std::uint32_t camera;
    float score;
};
struct PackedChoices {
    std::vector<DozuViD::Camera*> cameraAt;
    std::uint32_t none = 0;
    std::vector<Link> links;
    std::vector<Choice> choices;
    std::vector<Choice> candidates;
};

// Each valid triangle's first reference camera, towards the cameras whose
// reference scores sum highest over the mesh; the valid marks.
std::vector<char> chooseFirstCameras(std::vector<TextureTriangle*>& triangles,
                                     const std::vector<DozuViD::Camera*>& cameras, bool updateUV,
                                     float unwrappingFactor)
{
    std::map<DozuViD::Camera*, float> totals;
    for (DozuViD::Camera* c : cameras)
        totals[c] = 0.0f;
    for (TextureTriangle* t : triangles)
        if (t->getReferenceScore() > 0.0f)
            totals[t->getReferenceCamera()] += t->getReferenceScore();
    std::vector<DozuViD::Camera*> preference(cameras);
    // Highest total first. The stable sort leaves cameras with equal totals in their given order,
    // so ties do not depend on pointer values. With reference scores 2 and 3 on A and 4 on B, A
    // (5) comes before B (4).
    std::stable_sort(preference.begin(), preference.end(),
                     [&totals](DozuViD::Camera* a, DozuViD::Camera* b) { return totals[a] > totals[b]; });

    const long n = static_cast<long>(triangles.size());
    std::vector<char> valid(static_cast<std::size_t>(n), 0);
    for (long i = 0; i < n; ++i)
        if (triangles[static_cast<std::size_t>(i)]->isValid()) {
            // Unmarked triangles get no place in the vertex table and no candidate list, and their
            // reference camera is not written back at the end.
            valid[static_cast<std::size_t>(i)] = 1;
            triangles[static_cast<std::size_t>(i)]->chooseReferenceCamera(preference, updateUV, unwrappingFactor);
        }
    return valid;
}

// Each triangle's reference camera and score and its edge neighbours among
// the valid triangles, found through a table of the triangles at each
// vertex.
std::vector<Record> buildConnectivity(const std::vector<TextureTriangle*>& triangles, const std::vector<char>& valid)
{
    const long n = static_cast<long>(triangles.size());
    std::vector<Record> records(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        Record& r = records[static_cast<std::size_t>(i)];
        r.triangle = triangles[static_cast<std::size_t>(i)];
        r.camera = r.triangle->getReferenceCamera();
        r.score = r.triangle->getReferenceScore();
    }
    std::uint32_t maxIndex = 0;
    bool any = false;
    // Invalid triangles count here too, because the neighbour loop below looks up start at the
    // vertices of every record.
    for (TextureTriangle* t : triangles)
        for (int c = 0; c < 3; ++c) {
            maxIndex = std::max(maxIndex, t->getVertex(c)->getIndex());
            any = true;
        }
    // Vertex table as offsets into one array of triangle positions.
    const std::size_t vn = any ? static_cast<std::size_t>(maxIndex) + 1 : 0;
    // A counting sort by vertex: counts go one slot late, so that after the running sum start[v]
    // to start[v + 1] bounds the triangles at v. Valid triangles (0, 1, 2) and (2, 1, 3) give
    // counts 1, 2, 2, 1 and start = 0, 1, 3, 5, 6.
    std::vector<std::uint32_t> start(vn + 1, 0);
    for (long i = 0; i < n; ++i)
        if (valid[static_cast<std::size_t>(i)])
            for (int c = 0; c < 3; ++c)
                ++start[triangles[static_cast<std::size_t>(i)]->getVertex(c)->getIndex() + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    // The moving write position of each vertex, kept apart from start because start is still
    // needed for the bounds.
    std::vector<std::uint32_t> fillAt(start.begin(), start.end() - (vn ? 1 : 0));
    std::vector<std::uint32_t> table(vn ? start[vn] : 0);
    for (long i = 0; i < n; ++i)
        if (valid[static_cast<std::size_t>(i)])
            for (int c = 0; c < 3; ++c)
                table[fillAt[triangles[static_cast<std::size_t>(i)]->getVertex(c)->getIndex()]++] =
                    static_cast<std::uint32_t>(i);
#pragma omp parallel for schedule(static)
    // Can run in parallel because start and table are only read and each iteration writes its own
    // record alone.
    for (long i = 0; i < n; ++i) {
        Record& r = records[static_cast<std::size_t>(i)];
        for (int d = 0; d < 3; ++d) {
            const std::uint32_t a = r.triangle->getVertex(d)->getIndex();
            const std::uint32_t b = r.triangle->getVertex((d + 1) % 3)->getIndex();
            for (std::uint32_t k = start[a]; k < start[a + 1]; ++k) {
                const std::uint32_t l = table[k];
                if (l == static_cast<std::uint32_t>(i))
                    continue;
                // A triangle listed at both ends of an edge shares it. In the example above, edge
                // 1-2 of triangle 0 skips itself at vertex 1, meets triangle 1 there and finds it
                // again at vertex 2.
                if (std::find(table.begin() + start[b], table.begin() + start[b + 1], l) !=
                    table.begin() + start[b + 1]) {
                    // The first match ends the search, so an edge adds at most one neighbour and
                    // the three slots cannot overflow. The relation need not be mutual: with
                    // triangles 0, 1 and 2 on one edge, 0 and 1 name each other while 2 names 0.
                    r.neighbours[r.neighbourCount++] = triangles[l]->getId();
                    break;
                }
            }
        }
    }
    return records;
}

// Numbers the cameras in order of first appearance and lays the candidate lists end to end. A list
// of two followed by a list of three puts the first at 0, its end mark at 2 and the second at 3.
PackedChoices packChoices(const std::vector<Record>& records, const std::vector<char>& valid,
                          const std::vector<DozuViD::Camera*>& cameras)
{
    PackedChoices packed;
    std::unordered_map<DozuViD::Camera*, std::uint32_t> cameraIndex;
    auto indexOf = [&](DozuViD::Camera* c) {
        // emplace leaves a known camera's number alone; only a new camera takes the next number
        // and a slot in cameraAt, which keeps the two in step.
        const auto it = cameraIndex.emplace(c, static_cast<std::uint32_t>(packed.cameraAt.size()));
        if (it.second)
            packed.cameraAt.push_back(c);
        return it.first->second;
    };
    // Registered before the others, so null has number 0 and cameraAt turns it back into null.
    packed.none = indexOf(nullptr);
    for (DozuViD::Camera* c : cameras)
        indexOf(c);
    const std::size_t n = records.size();
    packed.links.resize(n);
    packed.choices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        Link& link = packed.links[i];
        for (int k = 0; k < 3; ++k)
            link.neighbours[k] = k < r.neighbourCount ? r.neighbours[k] : -1;
        packed.choices[i] = {r.camera ? indexOf(r.camera) : packed.none, r.score};
        if (!valid[i]) {
            link.candidates = kEnd;
            continue;
        }
        // An offset equal to kEnd would read as an invalid triangle, so the size is checked before
        // the offset is stored.
        VESK_THROW_CHECK(packed.candidates.size() < kEnd, "TriangleVisibilityOptimizer: too many candidate cameras");
        link.candidates = static_cast<std::uint32_t>(packed.candidates.size());
        for (const TextureTriangle::CameraScore& entry : r.triangle->getCompatibleCameras())
            packed.candidates.push_back({indexOf(entry.first), entry.second});
        // Written after an empty list too, since the scan in smoothingPass has no stored length
        // and stops only at this mark.
        packed.candidates.push_back({kEnd, 0.0f});
    }
    return packed;
}

// One pass in the given order: each valid triangle takes the candidate
// camera that maximises its own score plus smoothness times the scores of
// its neighbours on that camera; the records of triangles a few steps
// ahead are prefetched. The number of triangles that changed camera.
long smoothingPass(PackedChoices& packed, const std::vector<std::uint32_t>& order, float smoothness)
{
    const std::vector<Link>& links = packed.links;
    // Changed in place: a triangle later in the order already sees what earlier ones took in the
    // same pass, so the result depends on the order.
    std::vector<Choice>& choices = packed.choices;
    const std::vector<Choice>& candidates = packed.candidates;
    const std::size_t count = order.size();
    constexpr std::size_t kAhead = 16;
    long changes = 0;
    for (std::size_t p = 0; p < std::min(count, kAhead); ++p)
        __builtin_prefetch(&links[order[p]]);
    for (std::size_t p = 0; p < count; ++p) {
        if (p + 2 * kAhead < count)
            __builtin_prefetch(&links[order[p + 2 * kAhead]]);
        if (p + kAhead < count) {
            // The link 16 steps ahead must be read to learn which choices and candidates to fetch.
            // From position 32 on it was itself requested 16 steps before, so this read is less
            // likely to stall.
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
        // A triangle whose candidate list is empty stays like this, on no camera with score 0.
        r.camera = packed.none;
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
            // With smoothness 0.5, candidates A 3 and B 2, and two neighbours on B scoring 2 and
            // 4, A reaches 3 and B reaches 0.5 * 6 + 2 = 5, so B wins.
            const float value = sum * smoothness + entry->score;
            // Strictly greater, so the earlier candidate wins a tie.
            if (value > best) {
                best = value;
                r.camera = entry->camera;
                // Stores the triangle's own score and not value; otherwise the neighbours' bonuses
                // would feed into each other from step to step.
                r.score = entry->score;
            }
        }
        if (r.camera != old)
            ++changes;
    }
    return changes;
}

} // namespace

TriangleVisibilityOptimizer::TriangleVisibilityOptimizer(std::vector<TextureTriangle*>& triangles,
                                                         const std::vector<DozuViD::Camera*>& cameras)
    : mTriangles(triangles), mCameras(cameras)
{
}

// The two unnamed limits have no effect, and progress may be null. With maxIterations 0 the passes
// are skipped and the starting cameras are written back.
void TriangleVisibilityOptimizer::optimize(int maxIterations, float smoothness, int, int, bool updateUV,
                                           float unwrappingFactor, VeskCore::ProgressBar* progress)
{
    const std::vector<char> valid = chooseFirstCameras(mTriangles, mCameras, updateUV, unwrappingFactor);
    if (progress)
        progress->update("Computing connectivity");
    VeskCore::logLine("Bulding connectivity...");
    PackedChoices packed;
    {
        // Scoped so that the records are freed before the passes begin.
        const std::vector<Record> records = buildConnectivity(mTriangles, valid);
        VeskCore::logLine("Done.");
        if (progress)
            progress->update("Computing connectivity");
        VeskCore::logLine("Optimizing triangle visibility...");
        packed = packChoices(records, valid, mCameras);
    }

    std::vector<std::uint32_t> order(mTriangles.size());
    std::iota(order.begin(), order.end(), 0u);
    for (int it = 0; it < maxIterations; ++it) {
        // Seeding with the iteration number makes the orders repeatable from run to run. Each
        // shuffle starts from the order the previous one left.
        std::mt19937 generator(static_cast<std::mt19937::result_type>(it));
        std::shuffle(order.begin(), order.end(), generator);
        VeskCore::logLine("Iteration ", it);
        const long changes = smoothingPass(packed, order, smoothness);
        if (progress)
            progress->update("Optimizing triangle visibility");
        if (changes == 0) {
            if (progress)
                for (int k = 0; k < maxIterations - it; ++k)
                    progress->update("Optimizing triangle visibility");
            break;
        }
    }
    // A triangle left on none receives a null camera here.
    for (std::size_t i = 0; i < mTriangles.size(); ++i)
        if (valid[i])
            mTriangles[i]->setReferenceCamera(packed.cameraAt[packed.choices[i].camera], updateUV);
    VeskCore::logLine("Done.");
}

} // namespace VeskBramor
