/*
 * Turns per-pixel maps of one view into a gradient sum per mesh vertex. The constructor zeroes a
 * scratch image of four floats per vertex, addRows spreads each pixel's term over the three
 * corners of its face, and finish lists the vertices that were reached. The sums of the current
 * face are held outside the scratch image, also between calls, so they must be written back before
 * the scratch is read; finish does this through release.
 */
#include "photoconsistency/PhotometricGradientRows.h"

#include <algorithm>
#include <cstring>

#include "MobCuda/MobImagePool.h"

PhotometricGradientRows::PhotometricGradientRows(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                                 const MobImage<float>& normalMap, const MobImage<float>& warp,
                                                 const MobImage<float>& zncc, unsigned int vertexCount,
                                                 const PixelRegion& region)
    : mTriangles(triangles), mFaceMap(faceMap), mNormalMap(normalMap), mWarp(warp), mZncc(zncc),
      mVertexCount(vertexCount)
{
    if (vertexCount == 0 || faceMap.empty() || triangles.empty())
        return;
    const unsigned int nv = vertexCount;
    MobImagePool::initialize();
    mScratch = MobImagePool::acquireHostImage(MobImageRequest<float>(4, nv, 1, 1, -1.0f, false, false), "");
    std::fill(mScratch.mData, mScratch.mData + static_cast<std::size_t>(4) * nv, 0.0f);
    mRegion = region.within(faceMap.mWidth, faceMap.mHeight);
    auto holds = [&faceMap](const MobImage<float>& i, unsigned int slices) {
        return i.mData && i.mWidth == faceMap.mWidth && i.mHeight == faceMap.mHeight && i.mDepth >= slices &&
               i.mChannels == 1;
    };
    // addRows reads slice 1 of zncc, slices 1 to 3 of warp and slices 0 to 2 of the normals
    // without further checks, so these sizes must hold first.
    mReady = holds(zncc, 2) && holds(warp, 4) && holds(normalMap, 3) && faceMap.mChannels == 1;
}

// mHeld is kept, so if the next pixel shows the same face, addRows adds to the scratch rows
// directly and loses nothing.
void PhotometricGradientRows::release()
{
    if (mHolding)
        for (unsigned int k = 0; k < 3; ++k)
            std::memcpy(mRows[k], mSums[k], sizeof mSums[k]);
    mHolding = false;
}

// Rows may come in several bands: the held face carries over, so consecutive bands add in the same
// order as one call over all of them. Calls on one object share this state and must not overlap.
void PhotometricGradientRows::addRows(unsigned int y0, unsigned int y1)
{
    if (!mReady)
        return;
    const PixelRegion& r = mRegion;
    y0 = std::max(y0, r.y0);
    y1 = std::min(y1, r.y1);
    const unsigned int nv = mVertexCount, nf = mTriangles.mWidth, width = mFaceMap.mWidth;
    // Slices lie one after another: at width 4 and height 3 a plane is 12, so pixel (1, 2) is i =
    // 9 and its value in slice 1 is at 21.
    const std::size_t plane = static_cast<std::size_t>(width) * mFaceMap.mHeight;
    const int* faces = mFaceMap.mData;
    const int* corners = mTriangles.mData;
    const float* zncc = mZncc.mData;
    const float* warp = mWarp.mData;
    const float* normal = mNormalMap.mData;
    float* scratch = mScratch.mData;
    // The neighbouring pixels of a face add to the same three vertices: their
    // sums stay in registers, in the same order of additions, until another
    // face comes (faces with a repeated or missing corner add in place).
    int held = mHeld;
    bool holding = mHolding;
    float* rows[3] = {mRows[0], mRows[1], mRows[2]};
    float sums[3][4];
    std::memcpy(sums, mSums, sizeof sums);
    auto store = [&]() {
        if (holding)
            for (unsigned int k = 0; k < 3; ++k)
                std::memcpy(rows[k], sums[k], sizeof sums[k]);
        holding = false;
    };
    for (unsigned int y = y0; y < y1; ++y)
        for (unsigned int x = r.x0; x < r.x1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const int t = faces[i];
            if (t < 0 || static_cast<unsigned int>(t) >= nf)
                continue;
            const float e = zncc[plane + i];
            // Written as a negated comparison so that NaN is skipped along with huge values.
            if (!(e <= 1e10f))
                continue;
            float w[3];
            bool ok = true;
            for (unsigned int k = 0; k < 3 && ok; ++k) {
                w[k] = warp[(k + 1) * plane + i];
                ok = w[k] <= 1e10f;
            }
            if (!ok)
                continue;
            const float nx = normal[i], ny = normal[plane + i], nz = normal[2 * plane + i];
            if (t != held) {
                // The old face's sums go back first, since the new face may share a corner and
                // would otherwise load a stale row.
                store();
                held = t;
                const int a = corners[t], b = corners[nf + t], c = corners[2 * nf + t];
                const auto valid = [nv](int v) { return v >= 0 && static_cast<unsigned int>(v) < nv; };
                // Corners must differ: two copies of one row would each miss the other's
                // additions, and the last one stored would win.
                holding = valid(a) && valid(b) && valid(c) && a != b && b != c && a != c;
                if (holding) {
                    const int corner[3] = {a, b, c};
                    for (unsigned int k = 0; k < 3; ++k) {
                        rows[k] = scratch + 4 * static_cast<std::size_t>(corner[k]);
                        std::memcpy(sums[k], rows[k], sizeof sums[k]);
                    }
                }
            }
            if (holding) {
                for (unsigned int k = 0; k < 3; ++k) {
                    const float g = w[k] * e;
                    sums[k][0] += g * nx;
                    sums[k][1] += g * ny;
                    sums[k][2] += g * nz;
                    // Counts contributions, not weight, so a vertex whose gradient cancels to zero
                    // still counts as reached.
                    sums[k][3] += 1.0f;
                }
                continue;
            }
            // An invalid corner is skipped while the others still get their share; a repeated
            // corner receives both of its terms.
            for (unsigned int k = 0; k < 3; ++k) {
                const int v = corners[k * nf + static_cast<unsigned int>(t)];
                if (v < 0 || static_cast<unsigned int>(v) >= nv)
                    continue;
                float* row = scratch + 4 * static_cast<std::size_t>(v);
                const float g = w[k] * e;
                row[0] += g * nx;
                row[1] += g * ny;
                row[2] += g * nz;
                row[3] += 1.0f;
            }
        }
    mHeld = held;
    mHolding = holding;
    for (unsigned int k = 0; k < 3; ++k)
        mRows[k] = rows[k];
    std::memcpy(mSums, sums, sizeof sums);
}

// Vertices come out in ascending order with three floats each, as plain sums not divided by the
// count. If only vertices 1 and 4 were reached, vertices is {1, 4} and the sums of vertex 4 are at
// 3 to 5. Both lists are empty when the maps did not fit.
void PhotometricGradientRows::finish(std::vector<std::uint32_t>& vertices, std::vector<float>& sums)
{
    vertices.clear();
    sums.clear();
    if (!mReady)
        return;
    release();
    const unsigned int nv = mVertexCount;
    const float* scratch = mScratch.mData;
    std::size_t seen = 0;
    for (unsigned int v = 0; v < nv; ++v)
        seen += scratch[4 * static_cast<std::size_t>(v) + 3] > 0.0f;
    vertices.reserve(seen);
    sums.reserve(3 * seen);
    for (unsigned int v = 0; v < nv; ++v) {
        const float* s = scratch + 4 * static_cast<std::size_t>(v);
        if (!(s[3] > 0.0f))
            continue;
        vertices.push_back(v);
        sums.insert(sums.end(), {s[0], s[1], s[2]});
    }
}
