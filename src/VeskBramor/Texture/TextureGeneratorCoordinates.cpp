// The texture generator's unwrapping: patches per camera, merged into each
// other's free room, vertex records shared again inside a patch, and one
// square layout of all patches found by a search over page sides.
#include "VeskBramor/Texture/TextureGenerator.h"

#include "VeskBramor/Texture/BinPacker.h"
#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskBramor/Texture/TrianglesFiller.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <set>

namespace VeskBramor {

namespace {

// The triangles that use each vertex record (by creation serial), as
// linked lists over one node pool: a record's list moves to another's end in
// constant time.
class VertexUsers {
public:
    // The head and tail tables are indexed by serial, so serials must exceed the largest serial in
    // use. nodes only reserves room.
    VertexUsers(std::size_t serials, std::size_t nodes) : mHead(serials, kNone), mTail(serials, kNone)
    {
        mTriangle.reserve(nodes);
        mNext.reserve(nodes);
    }
    void append(std::uint32_t serial, TextureTriangle* t)
    {
        // A node is a position shared by mTriangle and mNext, so the two vectors must grow
        // together.
        const std::uint32_t node = static_cast<std::uint32_t>(mTriangle.size());
        mTriangle.push_back(t);
        mNext.push_back(kNone);
        if (mTail[serial] == kNone)
            mHead[serial] = node;
        else
            mNext[mTail[serial]] = node;
        mTail[serial] = node;
    }
    bool empty(std::uint32_t serial) const { return mHead[serial] == kNone; }
    // Moves the list of from to the end of the list of to.
    void moveTo(std::uint32_t from, std::uint32_t to)
    {
        // An empty source must return here, because otherwise its missing tail would overwrite the
        // tail of the target. The two serials must differ: moving a list onto itself would close
        // it into a ring and then empty it.
        if (mHead[from] == kNone)
            return;
        if (mTail[to] == kNone)
            mHead[to] = mHead[from];
        else
            mNext[mTail[to]] = mHead[from];
        mTail[to] = mTail[from];
        mHead[from] = mTail[from] = kNone;
    }
    template <class F>
    void forEach(std::uint32_t serial, F&& f) const
    {
        for (std::uint32_t node = mHead[serial]; node != kNone; node = mNext[node])
            f(mTriangle[node]);
    }

private:
    // Marks both an empty list and the end of a chain, so no node may ever get this number.
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> mHead, mTail, mNext;
    std::vector<TextureTriangle*> mTriangle;
};

// Joins vertex records that became identical once the patches were laid out, then marks the
// borders and renumbers. Several records may carry the same index, while the serial tells them
// apart. The patches must be merged and free of null entries, and each vertex of a triangle must
// be in vertices, because the tables are sized from that list's serials.
void rebuildTopologyOf(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices,
                       const std::vector<TrianglesFiller*>& patches)
{
    std::uint32_t maxSerial = 0;
    for (const TextureVertex* v : vertices)
        maxSerial = std::max(maxSerial, v->getSerial());
    const std::size_t serials = vertices.empty() ? 0 : static_cast<std::size_t>(maxSerial) + 1;
    // Stays null for a record that no patch uses; such a record is never joined with another.
    std::vector<const TrianglesFiller*> patchOf(serials, nullptr);
    for (const TrianglesFiller* p : patches)
        for (const TextureTriangle* t : p->getTriangles())
            for (int c = 0; c < 3; ++c)
                patchOf[t->getVertex(c)->getSerial()] = p;
    // Each triangle takes three nodes, and the node numbers have to stay below the end marker.
    VESK_THROW_CHECK(3 * triangles.size() < 0xFFFFFFFFu, "TextureGenerator: too many triangles");
    VertexUsers users(serials, 3 * triangles.size());
    for (TextureTriangle* t : triangles)
        for (int c = 0; c < 3; ++c)
            users.append(t->getVertex(c)->getSerial(), t);

    std::size_t deleted = 0;
    std::uint32_t maxIndex = 0;
    {
        std::vector<TextureVertex*> kept;
        kept.reserve(vertices.size());
        // Records that no triangle refers to are deleted here, before the sort and the joining.
        for (TextureVertex* v : vertices)
            if (users.empty(v->getSerial())) {
                delete v;
                ++deleted;
            } else {
                kept.push_back(v);
                maxIndex = std::max(maxIndex, v->getIndex());
            }
        vertices.swap(kept);
    }
    if (deleted > 0)
        VeskCore::logLine("Deleted ", static_cast<std::int64_t>(deleted), " vertices.");
    if (vertices.empty())
        return;
    // Stable counting sort by vertex index.
    {
        // Counts are stored one place further on, so the running sum turns start[i] into the first
        // slot of index i. For indices 2, 0, 2 it becomes 0, 1, 1, 3: index 0 goes to slot 0 and
        // the two records of index 2 go to slots 1 and 2 in their old order.
        std::vector<std::size_t> start(static_cast<std::size_t>(maxIndex) + 2, 0);
        for (const TextureVertex* v : vertices)
            ++start[static_cast<std::size_t>(v->getIndex()) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<TextureVertex*> sorted(vertices.size());
        for (TextureVertex* v : vertices)
            sorted[start[v->getIndex()]++] = v;
        vertices.swap(sorted);
    }
    // The first index above those in use, handed out to records that must stay separate.
    std::uint32_t e = vertices.back()->getIndex() + 1;
    for (std::size_t begin = 0; begin < vertices.size();) {
        std::size_t end = begin;
        while (end < vertices.size() && vertices[end]->getIndex() == vertices[begin]->getIndex())
            ++end;
        // Within a run of equal indices a record is joined into a later one of the same patch with
        // exactly equal coordinates. For A, B, C where only A and C match, A is joined into C, B
        // gets a new index, and C, the last, keeps the old one.
        for (std::size_t j = begin; j < end; ++j) {
            TextureVertex* vj = vertices[j];
            const TrianglesFiller* pj = patchOf[vj->getSerial()];
            if (pj) {
                for (std::size_t k = j + 1; k < end; ++k) {
                    TextureVertex* vk = vertices[k];
                    if (!vk || patchOf[vk->getSerial()] != pj || vk->getUV()[0] != vj->getUV()[0] ||
                        vk->getUV()[1] != vj->getUV()[1])
                        continue;
                    users.forEach(vj->getSerial(), [vk](TextureTriangle* t) {
                        if (!t->replaceVertex(vk))
                            VESK_FAIL("Swapping vertex not found");
                    });
                    // The users move along with the join, so if vk is itself joined into a later
                    // record, the triangles of vj are redirected again.
                    users.moveTo(vj->getSerial(), vk->getSerial());
                    delete vj;
                    vertices[j] = nullptr;
                    vj = nullptr;
                    break;
                }
            }
            // Only the last record of a run keeps the shared index, which leaves one index per
            // record.
            if (vj && j + 1 < end)
                vj->setIndex(e++);
        }
        begin = end;
    }
    vertices.erase(std::remove(vertices.begin(), vertices.end(), nullptr), vertices.end());

    // An edge used by a single triangle is a border, and both its ends are marked. The triangles
    // around a are searched for those that also hold b, by comparing pointers. This has to follow
    // the joining, since duplicate records would make inner edges look like borders.
    for (TextureTriangle* t : triangles)
        for (int c = 0; c < 3; ++c) {
            TextureVertex* a = t->getVertex(c);
            TextureVertex* b = t->getVertex((c + 1) % 3);
            int count = 0;
            users.forEach(a->getSerial(), [&](const TextureTriangle* o) {
                int hits = 0;
                for (int k = 0; k < 3; ++k)
                    if (o->getVertex(k) == a || o->getVertex(k) == b)
                        ++hits;
                if (hits >= 2)
                    ++count;
            });
            if (users.empty(a->getSerial()) || count <= 1) {
                a->setBorder(true);
                b->setBorder(true);
            }
        }
    // Makes each index the position in the list, which is how the output triangles refer to their
    // vertices.
    for (std::size_t p = 0; p < vertices.size(); ++p)
        vertices[p]->setIndex(static_cast<std::uint32_t>(p));
}

} // namespace

int TextureGenerator::findLayoutSide(const std::vector<int>& sizes, std::vector<std::vector<int>>& pages)
{
    BinPacker packer;
    pages.clear();
    // Without rectangles no side ever gives exactly one page: the layout is
    // empty.
    if (sizes.empty())
        return 0;
    // lo is the smallest side known to fit, or 0 before the first success, and hi the last that
    // failed. A single 300 x 300 rectangle fails at 256, fits at 512, 384 and 320, then fails at
    // 288. The difference is now 32, so the search ends with 320.
    int lo = 0, hi = 64, s = 128;
    do {
        s = lo == 0 ? 2 * s : (lo + hi) / 2;
        pages.clear();
        if (packer.Pack(sizes, pages, s, true) && pages.size() == 1)
            lo = s;
        else
            hi = s;
    } while (std::abs(lo - hi) > 50);
    // The last try failed, so pages does not hold the layout for lo and it is packed once more.
    if (s != lo) {
        pages.clear();
        packer.Pack(sizes, pages, lo, true);
    }
    return lo;
}

void TextureGenerator::computeCoordinates(std::vector<TextureTriangle*>& triangles,
                                          std::vector<TextureVertex*>& vertices)
{
    // The map is copied into a vector so that the parallel loop can reach the entries by number.
    std::vector<std::pair<DozuViD::Camera*, const std::vector<TextureTriangle*>*>> entries;
    for (const auto& e : mCameraTriangles)
        entries.emplace_back(e.first, &e.second);
    std::vector<TrianglesFiller*> patches;
    const long count = static_cast<long>(entries.size());
    std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static)
    for (long i = 0; i < count; ++i) {
        waitWhilePaused();
        // A parallel loop cannot be left early, so the remaining turns are skipped one by one.
        if (aborted() || failed)
            continue;
        try {
            const auto& entry = entries[static_cast<std::size_t>(i)];
            if (!entry.second->empty()) {
                TrianglesFiller filler(entry.first, *entry.second, mImageResolution);
                filler.fill();
                std::vector<TrianglesFiller*> parts = filler.shrinkAndSplit();
#pragma omp critical(TextureGeneratorPatches)
                // One thread at a time adds its parts. Their order depends on which thread
                // finishes first, and the sort below evens that out.
                patches.insert(patches.begin(), parts.begin(), parts.end());
            }
        } catch (...) {
            // An exception may not leave the parallel region, so it is only noted here and raised
            // again after the loop.
            failed = true;
        }
        if (mProgress)
            mProgress->update("Computing coordinates ");
    }
    auto deletePatches = [&patches]() {
        for (TrianglesFiller* p : patches)
            delete p;
        patches.clear();
    };
    if (failed) {
        deletePatches();
        throw std::bad_alloc();
    }
    if (aborted()) {
        deletePatches();
        return;
    }
    try {
        // Cameras without an entry had no turn in the loop; their ticks are made up here to reach
        // one per camera.
        if (mProgress)
            for (std::size_t k = entries.size(); k < mCameras.size(); ++k)
                mProgress->update("Computing coordinates ");
        VeskCore::logLine("Patches Before merge: ", static_cast<std::int64_t>(patches.size()));
        VeskCore::logLine("Sorting rects... ");
        // Largest area first, so that small patches are offered to big ones. Equal areas are
        // ordered by the id of the first triangle, not by thread timing.
        std::stable_sort(patches.begin(), patches.end(), [](const TrianglesFiller* a, const TrianglesFiller* b) {
            int aw, ah, bw, bh;
            a->getSize(aw, ah);
            b->getSize(bw, bh);
            const long areaA = static_cast<long>(aw) * ah, areaB = static_cast<long>(bw) * bh;
            if (areaA != areaB)
                return areaA > areaB;
            if (a->getTriangles().empty() || b->getTriangles().empty())
                return false;
            return static_cast<unsigned>(a->getTriangles().front()->getId()) <
                   static_cast<unsigned>(b->getTriangles().front()->getId());
        });
        const std::size_t n = patches.size();
        for (std::size_t j = 0; j < n; ++j) {
            if (!patches[j])
                continue;
            // Each patch tries to take in the others from the smallest upwards. An absorbed patch
            // is deleted and its place set to null, which keeps the positions valid during the
            // loops.
            for (std::size_t i = n - 1; i > j; --i)
                if (patches[i] && patches[j]->insert(*patches[i])) {
                    delete patches[i];
                    patches[i] = nullptr;
                }
        }
        // The null places must go before the steps below, which dereference each patch and use its
        // position as the packer's id.
        patches.erase(std::remove(patches.begin(), patches.end(), nullptr), patches.end());
        if (mProgress)
            mProgress->update("Rebuilding Topology ");
        VeskCore::logLine("Patches After merge: ", static_cast<std::int64_t>(patches.size()));
        VeskCore::logLine("Rebuilding topology... ");
        rebuildTopologyOf(triangles, vertices, patches);

        if (mProgress)
            mProgress->update("Building packs ");
        VeskCore::logLine("TextureGenerator - Building size list...");
        std::vector<int> sizes;
        sizes.reserve(2 * patches.size());
        for (const TrianglesFiller* p : patches) {
            int w, h;
            p->getSize(w, h);
            sizes.push_back(w);
            sizes.push_back(h);
        }
        VeskCore::logLine("TextureGenerator - Creating packs...");
        std::vector<std::vector<int>> pages;
        const int S = findLayoutSide(sizes, pages);
        // The setting can only reduce the size: with a layout side of 1200, a setting of 800
        // stays, while 0 or 4000 becomes 1200. Coordinates are divided by S and not by this size,
        // so they hold for either.
        if (mTextureSize == 0 || mTextureSize > S)
            mTextureSize = S;
        VeskCore::logLine("TextureGenerator - Texture size is ", mTextureSize);

        if (!pages.empty()) {
            const std::vector<int>& layout = pages[0];
            for (std::size_t q = 0; q + 3 < layout.size(); q += 4) {
                // The id is the position of the pair in sizes, which equals the position in
                // patches as long as that list is not reordered.
                const TrianglesFiller* p = patches[static_cast<std::size_t>(layout[q])];
                const double x = layout[q + 1], y = layout[q + 2];
                const bool rotated = layout[q + 3] != 0;
                int w, h;
                p->getSize(w, h);
                std::set<std::uint32_t> handled;
                for (TextureTriangle* t : p->getTriangles())
                    for (int c = 0; c < 3; ++c) {
                        TextureVertex* v = t->getVertex(c);
                        // Triangles share vertices, and moving one twice would shift and scale it
                        // again. The index is a usable key because rebuildTopologyOf made it
                        // unique.
                        if (!handled.insert(v->getIndex()).second)
                            continue;
                        double u = v->getUV()[0], w2 = v->getUV()[1];
                        if (rotated) {
                            // A quarter turn that maps (u, w2) to (h - w2, u), with w and h the
                            // sides before the turn. In a 40 x 10 patch the corner (40, 0) goes to
                            // (10, 40), inside the 10 x 40 room the packer reserved.
                            const double du = u - w / 2.0, dv = w2 - h / 2.0;
                            u = -dv + h / 2.0;
                            w2 = du + w / 2.0;
                        }
                        // Adds the patch's place on the page and scales to 0..1: a turned u of 10
                        // at x = 100 on a side of 400 gives 0.275.
                        v->setUV((u + x) / S, (w2 + y) / S);
                    }
            }
        }
        deletePatches();
        if (mProgress)
            mProgress->update("Projecting ");
    } catch (...) {
        // Harmless if the patches were already deleted above, as the list is then empty. The
        // exception goes on to run, which logs it and stops.
        deletePatches();
        throw;
    }
}

} // namespace VeskBramor
