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
#include <set>

namespace VeskBramor {

namespace {

void rebuildTopologyOf(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices,
                       const std::vector<TrianglesFiller*>& patches)
{
    std::uint32_t maxSerial = 0;
    for (const TextureVertex* v : vertices)
        maxSerial = std::max(maxSerial, v->getSerial());
    const std::size_t serials = vertices.empty() ? 0 : static_cast<std::size_t>(maxSerial) + 1;
    std::vector<const TrianglesFiller*> patchOf(serials, nullptr);
    for (const TrianglesFiller* p : patches)
        for (const TextureTriangle* t : p->getTriangles())
            for (int c = 0; c < 3; ++c)
                patchOf[t->getVertex(c)->getSerial()] = p;
    std::vector<std::vector<TextureTriangle*>> users(serials);
    for (TextureTriangle* t : triangles)
        for (int c = 0; c < 3; ++c)
            users[t->getVertex(c)->getSerial()].push_back(t);

    std::size_t deleted = 0;
    {
        std::vector<TextureVertex*> kept;
        kept.reserve(vertices.size());
        for (TextureVertex* v : vertices)
            if (users[v->getSerial()].empty()) {
                delete v;
                ++deleted;
            } else {
                kept.push_back(v);
            }
        vertices.swap(kept);
    }
    if (deleted > 0)
        VeskCore::logLine("Deleted ", static_cast<std::int64_t>(deleted), " vertices.");
    std::stable_sort(vertices.begin(), vertices.end(),
                     [](const TextureVertex* a, const TextureVertex* b) { return a->getIndex() < b->getIndex(); });
    if (vertices.empty())
        return;
    std::uint32_t e = vertices.back()->getIndex() + 1;
    for (std::size_t begin = 0; begin < vertices.size();) {
        std::size_t end = begin;
        while (end < vertices.size() && vertices[end]->getIndex() == vertices[begin]->getIndex())
            ++end;
        for (std::size_t j = begin; j < end; ++j) {
            TextureVertex* vj = vertices[j];
            const TrianglesFiller* pj = patchOf[vj->getSerial()];
            if (pj) {
                for (std::size_t k = j + 1; k < end; ++k) {
                    TextureVertex* vk = vertices[k];
                    if (!vk || patchOf[vk->getSerial()] != pj || vk->getUV()[0] != vj->getUV()[0] ||
                        vk->getUV()[1] != vj->getUV()[1])
                        continue;
                    auto& target = users[vk->getSerial()];
                    for (TextureTriangle* t : users[vj->getSerial()]) {
                        if (!t->replaceVertex(vk))
                            VESK_FAIL("Swapping vertex not found");
                        target.push_back(t);
                    }
                    users[vj->getSerial()].clear();
                    delete vj;
                    vertices[j] = nullptr;
                    vj = nullptr;
                    break;
                }
            }
            if (vj && j + 1 < end)
                vj->setIndex(e++);
        }
        begin = end;
    }
    vertices.erase(std::remove(vertices.begin(), vertices.end(), nullptr), vertices.end());

    for (TextureTriangle* t : triangles)
        for (int c = 0; c < 3; ++c) {
            TextureVertex* a = t->getVertex(c);
            TextureVertex* b = t->getVertex((c + 1) % 3);
            const auto& around = users[a->getSerial()];
            int count = 0;
            for (const TextureTriangle* o : around) {
                int hits = 0;
                for (int k = 0; k < 3; ++k)
                    if (o->getVertex(k) == a || o->getVertex(k) == b)
                        ++hits;
                if (hits >= 2)
                    ++count;
            }
            if (around.empty() || count <= 1) {
                a->setBorder(true);
                b->setBorder(true);
            }
        }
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
    int lo = 0, hi = 64, s = 128;
    do {
        s = lo == 0 ? 2 * s : (lo + hi) / 2;
        pages.clear();
        if (packer.Pack(sizes, pages, s, true) && pages.size() == 1)
            lo = s;
        else
            hi = s;
    } while (std::abs(lo - hi) > 50);
    if (s != lo) {
        pages.clear();
        packer.Pack(sizes, pages, lo, true);
    }
    return lo;
}

void TextureGenerator::computeCoordinates(std::vector<TextureTriangle*>& triangles,
                                          std::vector<TextureVertex*>& vertices)
{
    std::vector<std::pair<DozuViD::Camera*, const std::vector<TextureTriangle*>*>> entries;
    for (const auto& e : mCameraTriangles)
        entries.emplace_back(e.first, &e.second);
    std::vector<TrianglesFiller*> patches;
    const long count = static_cast<long>(entries.size());
    std::atomic<bool> failed{false};
#pragma omp parallel for schedule(static)
    for (long i = 0; i < count; ++i) {
        waitWhilePaused();
        if (aborted() || failed)
            continue;
        try {
            const auto& entry = entries[static_cast<std::size_t>(i)];
            if (!entry.second->empty()) {
                TrianglesFiller filler(entry.first, *entry.second, mImageResolution);
                filler.fill();
                std::vector<TrianglesFiller*> parts = filler.shrinkAndSplit();
#pragma omp critical(TextureGeneratorPatches)
                patches.insert(patches.begin(), parts.begin(), parts.end());
            }
        } catch (...) {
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
        if (mProgress)
            for (std::size_t k = entries.size(); k < mCameras.size(); ++k)
                mProgress->update("Computing coordinates ");
        VeskCore::logLine("Patches Before merge: ", static_cast<std::int64_t>(patches.size()));
        VeskCore::logLine("Sorting rects... ");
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
            for (std::size_t i = n - 1; i > j; --i)
                if (patches[i] && patches[j]->insert(*patches[i])) {
                    delete patches[i];
                    patches[i] = nullptr;
                }
        }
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
        if (mTextureSize == 0 || mTextureSize > S)
            mTextureSize = S;
        VeskCore::logLine("TextureGenerator - Texture size is ", mTextureSize);

        if (!pages.empty()) {
            const std::vector<int>& layout = pages[0];
            for (std::size_t q = 0; q + 3 < layout.size(); q += 4) {
                const TrianglesFiller* p = patches[static_cast<std::size_t>(layout[q])];
                const double x = layout[q + 1], y = layout[q + 2];
                const bool rotated = layout[q + 3] != 0;
                int w, h;
                p->getSize(w, h);
                std::set<std::uint32_t> handled;
                for (TextureTriangle* t : p->getTriangles())
                    for (int c = 0; c < 3; ++c) {
                        TextureVertex* v = t->getVertex(c);
                        if (!handled.insert(v->getIndex()).second)
                            continue;
                        double u = v->getUV()[0], w2 = v->getUV()[1];
                        if (rotated) {
                            const double du = u - w / 2.0, dv = w2 - h / 2.0;
                            u = -dv + h / 2.0;
                            w2 = du + w / 2.0;
                        }
                        v->setUV((u + x) / S, (w2 + y) / S);
                    }
            }
        }
        deletePatches();
        if (mProgress)
            mProgress->update("Projecting ");
    } catch (...) {
        deletePatches();
        throw;
    }
}

} // namespace VeskBramor
