/*
 * Plans where every block of the damped normal equations goes before any value is computed. build
 * copies the sizes from the problem, numbers the camera-point pairs, merges the intrinsic ranges
 * into segments and groups the observations by camera and by point. From these it forms the graph
 * of the camera-side blocks, free cameras first and then segments, picks an elimination order and
 * derives the links, the reduced pattern and, unless the reduced system is dense, the compressed
 * columns. Each step reads members filled by earlier ones, so the calls must keep their order.
 */
#include "VeskSBA/internal/SparseBlockLayout.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <algorithm>

namespace VeskSBA {

namespace {

// Start offsets of the groups of a list given the size of every group.
void prefixSum(std::vector<int>& start)
{
    // Sizes are counted one entry to the right of their group: sizes 2, 0, 3 stored as 0, 2, 0, 3
    // become the starts 0, 2, 2, 5, and the last entry is the total.
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
}

// A reduced system this small, or this full, is factorised densely.
constexpr int kDenseAlways = 500;
// Above this size the system is sparse whatever its fill; between the two sizes the fill decides.
constexpr int kDenseLimit = 3000;
constexpr double kDenseFill = 0.2;

} // namespace

void SparseBlockLayout::build(const Problem& problem, std::vector<std::pair<int, int>>& pairs,
                              std::vector<int>& pairIndex)
{
    cams = problem.cameraIndex;
    pts = problem.pointIndex;
    observationCount = static_cast<int>(cams->size());
    observationDim = problem.observationDim;
    cameraBlockSize = problem.cameraBlockSize;
    pointBlockSize = problem.pointBlockSize;
    cameraCount = problem.cameraCount;
    pointCount = problem.pointCount;
    fixedCameras = std::max(problem.fixedCameras, 0);
    fixedPoints = std::max(problem.fixedPoints, 0);
    // When more items are fixed than exist the count becomes zero, so the arrays below never get a
    // negative size.
    freeCameras = std::max(cameraCount - fixedCameras, 0);
    freePoints = std::max(pointCount - fixedPoints, 0);
    freeIntrinsics = std::max(problem.intrinsicCount - std::max(problem.fixedIntrinsics, 0), 0);
    cameraParams = freeCameras * cameraBlockSize;
    pointParams = freePoints * pointBlockSize;
    sideParams = cameraParams + freeIntrinsics;
    total = sideParams + pointParams;

    buildPairs(problem, pairs, pairIndex);
    buildSegments(problem);
    buildLists();

    // Camera-side blocks.
    const int nfc = freeCameras;
    // Blocks 0 .. nfc-1 are the free cameras and nfc+s is segment s. With 3 free cameras of 6
    // parameters and segments of 4 and 2 columns, blockFirst is 0, 6, 12, 18, 22: offsets in the
    // unpermuted parameter order.
    blockCount = nfc + static_cast<int>(segments.size());
    blockSize.assign(static_cast<std::size_t>(blockCount), cameraBlockSize);
    blockFirst.assign(static_cast<std::size_t>(blockCount), 0);
    for (int c = 0; c < nfc; ++c)
        blockFirst[static_cast<std::size_t>(c)] = c * cameraBlockSize;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        blockSize[nfc + s] = segments[s].count;
        blockFirst[nfc + s] = cameraParams + segments[s].first;
    }
    // Free cameras grouped by segment with a counting sort. Cameras are visited in ascending
    // order, so each group is ascending too, and buildOrder relies on that to find the last camera
    // of a segment.
    segCamStart.assign(segments.size() + 1, 0);
    for (int c = 0; c < nfc; ++c)
        if (camSeg[static_cast<std::size_t>(c + fixedCameras)] >= 0)
            ++segCamStart[static_cast<std::size_t>(camSeg[static_cast<std::size_t>(c + fixedCameras)]) + 1];
    prefixSum(segCamStart);
    segCams.assign(static_cast<std::size_t>(segCamStart.back()), 0);
    {
        std::vector<int> fill(segCamStart.begin(), segCamStart.end() - 1);
        for (int c = 0; c < nfc; ++c) {
            const int s = camSeg[static_cast<std::size_t>(c + fixedCameras)];
            if (s >= 0)
                segCams[static_cast<std::size_t>(fill[static_cast<std::size_t>(s)]++)] = c;
        }
    }

    // The camera-side blocks of every free point, and the points of every block.
    std::vector<int> pbStart(static_cast<std::size_t>(freePoints) + 1, 0), pb;
    // mark[b] holds the last point that listed block b, so a block seen through several
    // observations of one point enters that point's list once.
    std::vector<int> mark(static_cast<std::size_t>(blockCount), -1);
    for (int p = 0; p < freePoints; ++p) {
        for (int k = ptObsStart[static_cast<std::size_t>(p)]; k < ptObsStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const int cam = (*cams)[static_cast<std::size_t>(ptObs[static_cast<std::size_t>(k)])];
            const int c = cam - fixedCameras;
            // A fixed camera has no block of its own, but its observations still tie the point to
            // the camera's free intrinsic segment below.
            if (c >= 0 && mark[static_cast<std::size_t>(c)] != p) {
                mark[static_cast<std::size_t>(c)] = p;
                pb.push_back(c);
            }
            const int s = camSeg[static_cast<std::size_t>(cam)];
            if (s >= 0 && mark[static_cast<std::size_t>(nfc + s)] != p) {
                mark[static_cast<std::size_t>(nfc + s)] = p;
                pb.push_back(nfc + s);
            }
        }
        pbStart[static_cast<std::size_t>(p) + 1] = static_cast<int>(pb.size());
    }
    // The same relation turned round: pb lists blocks per point, bp lists points per block. Points
    // are visited in order, so each block's points are ascending.
    std::vector<int> bpStart(static_cast<std::size_t>(blockCount) + 1, 0), bp(pb.size());
    for (int b : pb)
        ++bpStart[static_cast<std::size_t>(b) + 1];
    prefixSum(bpStart);
    {
        std::vector<int> fill(bpStart.begin(), bpStart.end() - 1);
        for (int p = 0; p < freePoints; ++p)
            for (int k = pbStart[static_cast<std::size_t>(p)]; k < pbStart[static_cast<std::size_t>(p) + 1]; ++k)
                bp[static_cast<std::size_t>(fill[static_cast<std::size_t>(pb[static_cast<std::size_t>(k)])]++)] = p;
    }

    // The block graph, diagonal included: two blocks meet when a point links
    // both, and a camera meets its segment through D.
    std::vector<int> adjStart(static_cast<std::size_t>(blockCount) + 1, 0), adj;
    // The marker held point numbers until now; left in place they would be mistaken for block
    // numbers and links would be lost.
    std::fill(mark.begin(), mark.end(), -1);
    for (int b = 0; b < blockCount; ++b) {
        auto link = [&](int other) {
            if (mark[static_cast<std::size_t>(other)] != b) {
                mark[static_cast<std::size_t>(other)] = b;
                adj.push_back(other);
            }
        };
        // Linking the block to itself gives it a diagonal entry even when no free point observes
        // it.
        link(b);
        if (b < nfc) {
            const int s = camSeg[static_cast<std::size_t>(b + fixedCameras)];
            if (s >= 0)
                link(nfc + s);
        } else {
            const int s = b - nfc;
            for (int k = segCamStart[static_cast<std::size_t>(s)]; k < segCamStart[static_cast<std::size_t>(s) + 1]; ++k)
                link(segCams[static_cast<std::size_t>(k)]);
        }
        // Eliminating a point couples all blocks that see it, so every pair of blocks in the
        // point's list becomes an edge. The marker absorbs blocks shared through several points.
        for (int k = bpStart[static_cast<std::size_t>(b)]; k < bpStart[static_cast<std::size_t>(b) + 1]; ++k) {
            const int p = bp[static_cast<std::size_t>(k)];
            for (int q = pbStart[static_cast<std::size_t>(p)]; q < pbStart[static_cast<std::size_t>(p) + 1]; ++q)
                link(pb[static_cast<std::size_t>(q)]);
        }
        // The neighbours of b are the tail of adj at this moment, so sorting up to adj.end()
        // touches no earlier block.
        std::sort(adj.begin() + adjStart[static_cast<std::size_t>(b)], adj.end());
        adjStart[static_cast<std::size_t>(b) + 1] = static_cast<int>(adj.size());
    }

    buildOrder(problem.schur, adjStart, adj);
    buildLinks(pbStart, pb);
    buildReducedPattern(adjStart, adj);
    envelopeFirst.clear();
    if (dense) {
        // The first row of every column: the earliest block its block meets.
        envelopeFirst.assign(static_cast<std::size_t>(sideParams), 0);
        // All columns of a block share one first row. A block at position 12 of size 6 whose
        // earliest neighbour stands at position 6 gives columns 12 to 17 the first row 6. The list
        // includes the block itself, and top starts at its own position, so no column starts below
        // its diagonal.
        for (int a = 0; a < blockCount; ++a) {
            int top = blockPos[static_cast<std::size_t>(a)];
            for (int k = sStart[static_cast<std::size_t>(a)]; k < sStart[static_cast<std::size_t>(a) + 1]; ++k)
                top = std::min(top, blockPos[static_cast<std::size_t>(sBlock[static_cast<std::size_t>(k)])]);
            for (int i = 0; i < blockSize[static_cast<std::size_t>(a)]; ++i)
                envelopeFirst[static_cast<std::size_t>(blockPos[static_cast<std::size_t>(a)] + i)] = top;
        }
    }
    // Without the Schur complement the columns cover points and camera side together; with it they
    // cover the reduced system alone, and a dense reduced system needs none.
    if (!problem.schur || !dense)
        buildCompressedColumns(!problem.schur);
}

// Pairs numbered in order of first appearance. The pairs of a point are few:
// each free point keeps a slice of (camera, pair) entries.
void SparseBlockLayout::buildPairs(const Problem&, std::vector<std::pair<int, int>>& pairs, std::vector<int>& pairIndex)
{
    const int nObs = observationCount;
    pairs.clear();
    // Observations with a fixed camera or a fixed point keep -1. With camera 0 fixed and one free
    // point, observations of cameras 0, 1, 2, 1 get pair indices -1, 0, 1, 0, and pairs holds the
    // free indices (0, 0) and (1, 0).
    pairIndex.assign(static_cast<std::size_t>(nObs), -1);
    std::vector<int> start(static_cast<std::size_t>(freePoints) + 1, 0);
    for (int i = 0; i < nObs; ++i) {
        const int c = (*cams)[static_cast<std::size_t>(i)] - fixedCameras;
        const int p = (*pts)[static_cast<std::size_t>(i)] - fixedPoints;
        if (c >= 0 && p >= 0 && p < freePoints)
            ++start[static_cast<std::size_t>(p) + 1];
    }
    prefixSum(start);
    std::vector<int> used(static_cast<std::size_t>(freePoints), 0);
    // A point cannot have more distinct cameras than observations, so a slice sized by its
    // observations never overflows.
    std::vector<std::pair<int, int>> seen(static_cast<std::size_t>(start.back()));
    for (int i = 0; i < nObs; ++i) {
        const int c = (*cams)[static_cast<std::size_t>(i)] - fixedCameras;
        const int p = (*pts)[static_cast<std::size_t>(i)] - fixedPoints;
        if (c < 0 || p < 0 || p >= freePoints)
            continue;
        std::pair<int, int>* slice = seen.data() + start[static_cast<std::size_t>(p)];
        int& n = used[static_cast<std::size_t>(p)];
        int pair = -1;
        // A linear search over the cameras this point has met so far; the loop stops as soon as
        // pair is set.
        for (int k = 0; k < n && pair < 0; ++k)
            if (slice[k].first == c)
                pair = slice[k].second;
        if (pair < 0) {
            pair = static_cast<int>(pairs.size());
            pairs.emplace_back(c, p);
            slice[n++] = std::make_pair(c, pair);
        }
        pairIndex[static_cast<std::size_t>(i)] = pair;
    }
}

// Intrinsic ranges per camera, clipped to the free columns, merged into
// segments. A free column that no camera reaches becomes a segment of its
// own, so that every free parameter has a diagonal entry.
void SparseBlockLayout::buildSegments(const Problem& problem)
{
    const int intrinsicCount = problem.intrinsicCount;
    // From here on, free column numbers are intrinsic numbers minus fixedIntrinsics.
    const int fixedIntrinsics = std::max(problem.fixedIntrinsics, 0);
    camRangeCount.assign(static_cast<std::size_t>(cameraCount), 0);
    camClip.assign(static_cast<std::size_t>(cameraCount), 0);
    camSeg.assign(static_cast<std::size_t>(cameraCount), -1);
    camSegOffset.assign(static_cast<std::size_t>(cameraCount), 0);
    camSegCount.assign(static_cast<std::size_t>(cameraCount), 0);
    std::vector<std::pair<int, int>> intervals; // free first, end
    std::vector<int> camFreeFirst(static_cast<std::size_t>(cameraCount), 0);
    for (int c = 0; c < cameraCount; ++c) {
        int first = 0, count = 0;
        if (intrinsicCount > 0 && static_cast<std::size_t>(c) < problem.intrinsicRanges.size()) {
            first = problem.intrinsicRanges[static_cast<std::size_t>(c)].first;
            count = problem.intrinsicRanges[static_cast<std::size_t>(c)].second;
        }
        first = std::max(first, 0);
        // The range is cut at the end of the intrinsic vector, and an empty or negative one
        // becomes zero columns.
        count = std::max(std::min(count, intrinsicCount - first), 0);
        camRangeCount[static_cast<std::size_t>(c)] = count;
        // clip counts the fixed columns at the front of the camera's range. With 3 fixed
        // parameters and a range of 5 from parameter 2, clip is 1, 4 columns stay free and the
        // interval is 0 to 4 in free numbering.
        const int clip = std::min(std::max(fixedIntrinsics - first, 0), count);
        camClip[static_cast<std::size_t>(c)] = clip;
        const int freeCount = count - clip;
        if (freeCount > 0) {
            camFreeFirst[static_cast<std::size_t>(c)] = first + clip - fixedIntrinsics;
            camSegCount[static_cast<std::size_t>(c)] = freeCount;
            intervals.emplace_back(first + clip - fixedIntrinsics, first + count - fixedIntrinsics);
        }
    }
    segments.clear();
    // For every free column, the furthest end of an interval starting there, or -1 when none does.
    std::vector<int> maxEnd(static_cast<std::size_t>(freeIntrinsics) + 1, -1);
    for (const auto& iv : intervals)
        maxEnd[static_cast<std::size_t>(iv.first)] = std::max(maxEnd[static_cast<std::size_t>(iv.first)], iv.second);
    int col = 0;
    while (col < freeIntrinsics) {
        int end = maxEnd[static_cast<std::size_t>(col)];
        if (end <= col) {
            segments.push_back({col, 1, 0});
            ++col;
            continue;
        }
        // end may grow while the loop runs, which is how overlapping intervals chain together.
        // With 6 free columns, intervals 0 to 3 and 2 to 5 merge into one segment of 5, and column
        // 5 becomes a segment of its own. Intervals that merely touch stay apart.
        for (int x = col; x < end; ++x)
            end = std::max(end, maxEnd[static_cast<std::size_t>(x)]);
        segments.push_back({col, end - col, 0});
        col = end;
    }
    // Each segment gets room for a full square block: segments of 5 and 1 columns take offsets 0
    // and 25, and qSize is 26.
    qSize = 0;
    for (auto& s : segments) {
        s.qOffset = qSize;
        qSize += s.count * s.count;
    }
    for (int c = 0; c < cameraCount; ++c) {
        if (camSegCount[static_cast<std::size_t>(c)] == 0)
            continue;
        const int f = camFreeFirst[static_cast<std::size_t>(c)];
        // The segments are ascending and cover every free column, so the one before the first that
        // starts after f contains f.
        auto it = std::upper_bound(segments.begin(), segments.end(), f,
                                   [](int v, const Segment& s) { return v < s.first; });
        const int s = static_cast<int>(it - segments.begin()) - 1;
        camSeg[static_cast<std::size_t>(c)] = s;
        // Where the camera's columns begin within the segment; nonzero when the segment was merged
        // from ranges that start earlier.
        camSegOffset[static_cast<std::size_t>(c)] = f - segments[static_cast<std::size_t>(s)].first;
    }
}

// Intrinsic block offsets, observation lists and D offsets.
void SparseBlockLayout::buildLists()
{
    const int nObs = observationCount;
    auto lists = [nObs](int groups, auto key, std::vector<int>& start, std::vector<int>& list) {
        start.assign(static_cast<std::size_t>(groups) + 1, 0);
        for (int i = 0; i < nObs; ++i) {
            const int k = key(i);
            // Keys outside the groups are left out in both passes; for the point lists these are
            // the observations of fixed points, whose key is negative.
            if (k >= 0 && k < groups)
                ++start[static_cast<std::size_t>(k) + 1];
        }
        prefixSum(start);
        list.assign(static_cast<std::size_t>(start.back()), 0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        // The second pass runs in observation order, so each group lists its observations
        // ascending.
        for (int i = 0; i < nObs; ++i) {
            const int k = key(i);
            if (k >= 0 && k < groups)
                list[static_cast<std::size_t>(fill[static_cast<std::size_t>(k)]++)] = i;
        }
    };
    // Grouped over all cameras, fixed ones included, whereas the point lists below hold free
    // points only.
    lists(cameraCount, [this](int i) { return (*cams)[static_cast<std::size_t>(i)]; }, camObsStart, camObs);
    lists(freePoints, [this](int i) { return (*pts)[static_cast<std::size_t>(i)] - fixedPoints; }, ptObsStart, ptObs);
    const std::size_t slots = ptObs.size();
    // A slot is an observation's place in the point-grouped list. Observations of fixed points
    // have no slot and keep -1.
    obsSlot.assign(static_cast<std::size_t>(nObs), -1);
    slotCamera.assign(slots, -1);
    slotIntrOffset.assign(slots + 1, 0);
    for (std::size_t k = 0; k < slots; ++k) {
        const int i = ptObs[k];
        const int c = (*cams)[static_cast<std::size_t>(i)];
        const int count = (c >= 0 && c < cameraCount) ? camRangeCount[static_cast<std::size_t>(c)] : 0;
        obsSlot[static_cast<std::size_t>(i)] = static_cast<int>(k);
        slotCamera[k] = c;
        // Room for the whole intrinsic range, fixed columns included, since camRangeCount is taken
        // before clipping. Residuals of 2 values with ranges of 5 columns give offsets 0, 10, 20.
        slotIntrOffset[k + 1] = slotIntrOffset[k] + static_cast<std::size_t>(observationDim * count);
    }
    camOrder.resize(static_cast<std::size_t>(cameraCount));
    for (int c = 0; c < cameraCount; ++c)
        camOrder[static_cast<std::size_t>(c)] = c;
    auto observationsOf = [this](int c) {
        return camObsStart[static_cast<std::size_t>(c) + 1] - camObsStart[static_cast<std::size_t>(c)];
    };
    // Cameras with the most observations come first; the stable sort keeps equal ones in index
    // order, so the result is reproducible.
    std::stable_sort(camOrder.begin(), camOrder.end(),
                     [&](int a, int b) { return observationsOf(a) > observationsOf(b); });
    dOffset.assign(static_cast<std::size_t>(freeCameras), 0);
    dSize = 0;
    // One block of camera size by free intrinsic columns per free camera. Cameras of size 6 with
    // 4, 0 and 4 columns get offsets 0, 24, 24 and a dSize of 48; the middle one takes no room.
    for (int c = 0; c < freeCameras; ++c) {
        dOffset[static_cast<std::size_t>(c)] = dSize;
        dSize += cameraBlockSize * camSegCount[static_cast<std::size_t>(c + fixedCameras)];
    }
}

// Elimination order of the camera-side blocks: approximate minimum degree of
// the block graph for a sparse factorisation, the cameras' order with the
// segments among them for a dense one. The points always come first.
void SparseBlockLayout::buildOrder(bool schur, const std::vector<int>& adjStart, const std::vector<int>& adj)
{
    // The graph holds both directions of an edge and the diagonal, so fill counts the scalar
    // entries of the full symmetric matrix and compares directly with n * n. For 1000 parameters
    // the limit is 200000 entries.
    double fill = 0.0;
    for (int b = 0; b < blockCount; ++b)
        for (int k = adjStart[static_cast<std::size_t>(b)]; k < adjStart[static_cast<std::size_t>(b) + 1]; ++k)
            fill += static_cast<double>(blockSize[static_cast<std::size_t>(b)]) *
                    blockSize[static_cast<std::size_t>(adj[static_cast<std::size_t>(k)])];
    const double n = static_cast<double>(sideParams);
    // Only the reduced system can be dense; without the Schur complement the sparse branch is
    // taken at any size.
    dense = schur && sideParams > 0 &&
            (sideParams <= kDenseAlways || (sideParams <= kDenseLimit && fill >= kDenseFill * n * n));

    blockPos.assign(static_cast<std::size_t>(blockCount), 0);
    sidePos.assign(static_cast<std::size_t>(sideParams), 0);
    std::vector<int> order(static_cast<std::size_t>(blockCount));
    for (int b = 0; b < blockCount; ++b)
        order[static_cast<std::size_t>(b)] = b;
    if (dense) {
        // The cameras in their order, each segment right after the last of
        // its cameras (a segment no free camera reaches at the end): cameras
        // taken in sequence see their neighbours, and the envelope stays a
        // band around the diagonal.
        order.clear();
        std::vector<std::vector<int>> after(static_cast<std::size_t>(freeCameras));
        std::vector<int> unreached;
        for (std::size_t sg = 0; sg < segments.size(); ++sg) {
            const int begin = segCamStart[sg], end = segCamStart[sg + 1];
            if (begin == end)
                unreached.push_back(freeCameras + static_cast<int>(sg));
            else
                after[static_cast<std::size_t>(segCams[static_cast<std::size_t>(end) - 1])].push_back(
                    freeCameras + static_cast<int>(sg));
        }
        for (int c = 0; c < freeCameras; ++c) {
            order.push_back(c);
            order.insert(order.end(), after[static_cast<std::size_t>(c)].begin(), after[static_cast<std::size_t>(c)].end());
        }
        order.insert(order.end(), unreached.begin(), unreached.end());
    } else if (blockCount > 0) {
        using Graph = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        // The block graph is handed over as a compressed matrix. The ordering looks at the pattern
        // only, so the values are all set to 1 just to be defined.
        Graph g(blockCount, blockCount);
        g.resizeNonZeros(static_cast<Eigen::Index>(adj.size()));
        std::copy(adjStart.begin(), adjStart.end(), g.outerIndexPtr());
        std::copy(adj.begin(), adj.end(), g.innerIndexPtr());
        std::fill(g.valuePtr(), g.valuePtr() + adj.size(), 1.0);
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
        Eigen::AMDOrdering<int> amd;
        amd(g, perm);
        // Entry k of the permutation is taken as the block eliminated k-th.
        for (int k = 0; k < blockCount; ++k)
            order[static_cast<std::size_t>(k)] = perm.indices()[k];
    }
    posBlock.assign(static_cast<std::size_t>(sideParams), 0);
    posColumn.assign(static_cast<std::size_t>(sideParams), 0);
    int next = 0;
    // Blocks stay contiguous in the new order. Two cameras of 6 and a segment of 4 ordered camera
    // 0, segment, camera 1 get positions 0, 6 and 10, so sidePos maps unpermuted column 6 to 10
    // and column 12 to 6. posBlock and posColumn map back.
    for (int b : order) {
        blockPos[static_cast<std::size_t>(b)] = next;
        for (int a = 0; a < blockSize[static_cast<std::size_t>(b)]; ++a) {
            posBlock[static_cast<std::size_t>(next)] = b;
            posColumn[static_cast<std::size_t>(next)] = a;
            sidePos[static_cast<std::size_t>(blockFirst[static_cast<std::size_t>(b)] + a)] = next++;
        }
    }
}

// Links in elimination order per point, their value offsets, the links of
// every observation and of every block.
void SparseBlockLayout::buildLinks(const std::vector<int>& pbStart, const std::vector<int>& pb)
{
    const int pbs = pointBlockSize;
    // A link is one free point together with one camera-side block it touches. Sorting only
    // permutes blocks within a point, so the starts from build stay valid.
    linkStart = pbStart;
    linkBlock = pb;
    linkPoint.assign(pb.size(), 0);
    for (int p = 0; p < freePoints; ++p) {
        auto begin = linkBlock.begin() + linkStart[static_cast<std::size_t>(p)];
        auto end = linkBlock.begin() + linkStart[static_cast<std::size_t>(p) + 1];
        std::sort(begin, end, [this](int x, int y) {
            return blockPos[static_cast<std::size_t>(x)] < blockPos[static_cast<std::size_t>(y)];
        });
        std::fill(linkPoint.begin() + linkStart[static_cast<std::size_t>(p)],
                  linkPoint.begin() + linkStart[static_cast<std::size_t>(p) + 1], p);
    }
    linkOffset.assign(linkBlock.size(), 0);
    pointValues.assign(static_cast<std::size_t>(freePoints) + 1, 0);
    linkValues = 0;
    for (int p = 0; p < freePoints; ++p) {
        for (int l = linkStart[static_cast<std::size_t>(p)]; l < linkStart[static_cast<std::size_t>(p) + 1]; ++l) {
            // Links are packed point after point: with points of size 3, links to blocks of 6 and
            // 4 take 18 and 12 values, so a point's values form one run from pointValues[p] to
            // pointValues[p + 1].
            linkOffset[static_cast<std::size_t>(l)] = linkValues;
            linkValues += static_cast<std::size_t>(blockSize[static_cast<std::size_t>(linkBlock[static_cast<std::size_t>(l)])]) * pbs;
        }
        pointValues[static_cast<std::size_t>(p) + 1] = linkValues;
    }

    // -1 stays where the camera is fixed, or where it has no free intrinsic columns.
    slotCamLink.assign(ptObs.size(), -1);
    slotSegLink.assign(ptObs.size(), -1);
    for (int p = 0; p < freePoints; ++p) {
        const int first = linkStart[static_cast<std::size_t>(p)];
        const int last = linkStart[static_cast<std::size_t>(p) + 1];
        // A scan of the point's own links. The searched block is present, because build listed it
        // from these same observations.
        auto find = [&](int block) {
            for (int l = first; l < last; ++l)
                if (linkBlock[static_cast<std::size_t>(l)] == block)
                    return l;
            return -1;
        };
        for (int k = ptObsStart[static_cast<std::size_t>(p)]; k < ptObsStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const int cam = slotCamera[static_cast<std::size_t>(k)];
            if (cam >= fixedCameras)
                slotCamLink[static_cast<std::size_t>(k)] = find(cam - fixedCameras);
            if (camSeg[static_cast<std::size_t>(cam)] >= 0)
                slotSegLink[static_cast<std::size_t>(k)] = find(freeCameras + camSeg[static_cast<std::size_t>(cam)]);
        }
    }

    // The links of each block. Link numbers grow with the point number, so every block's list is
    // ascending by point, which buildCompressedColumns needs for ascending rows.
    blockLinkStart.assign(static_cast<std::size_t>(blockCount) + 1, 0);
    for (int b : linkBlock)
        ++blockLinkStart[static_cast<std::size_t>(b) + 1];
    prefixSum(blockLinkStart);
    blockLinks.assign(linkBlock.size(), 0);
    std::vector<int> fill(blockLinkStart.begin(), blockLinkStart.end() - 1);
    for (std::size_t l = 0; l < linkBlock.size(); ++l)
        blockLinks[static_cast<std::size_t>(fill[static_cast<std::size_t>(linkBlock[l])]++)] = static_cast<int>(l);
}

void SparseBlockLayout::buildReducedPattern(const std::vector<int>& adjStart, const std::vector<int>& adj)
{
    sStart.assign(static_cast<std::size_t>(blockCount) + 1, 0);
    sBlock.clear();
    sRow.clear();
    sAbove.assign(static_cast<std::size_t>(blockCount), 0);
    std::vector<int> list;
    for (int a = 0; a < blockCount; ++a) {
        const int posA = blockPos[static_cast<std::size_t>(a)];
        list.clear();
        for (int k = adjStart[static_cast<std::size_t>(a)]; k < adjStart[static_cast<std::size_t>(a) + 1]; ++k) {
            const int b = adj[static_cast<std::size_t>(k)];
            // Only the upper triangle is described: a block lists itself and the neighbours
            // eliminated before it. Having the largest position, the block itself ends up last in
            // its sorted list.
            if (blockPos[static_cast<std::size_t>(b)] <= posA)
                list.push_back(b);
        }
        std::sort(list.begin(), list.end(), [this](int x, int y) {
            return blockPos[static_cast<std::size_t>(x)] < blockPos[static_cast<std::size_t>(y)];
        });
        int row = 0;
        for (int b : list) {
            sBlock.push_back(b);
            // Dense rows are positions in the full matrix; sparse rows count stored entries only.
            // A block at position 30 with earlier neighbours of size 6 at 0 and 12 gets rows 0,
            // 12, 30 when dense and 0, 6, 12 when sparse.
            sRow.push_back(dense ? blockPos[static_cast<std::size_t>(b)] : row);
            if (b != a)
                row += blockSize[static_cast<std::size_t>(b)];
        }
        // The number of stored rows above the diagonal block, 12 in that example, in either mode.
        sAbove[static_cast<std::size_t>(a)] = row;
        sStart[static_cast<std::size_t>(a) + 1] = static_cast<int>(sBlock.size());
    }
    auto rowOf = [this](int later, int earlier) {
        for (int k = sStart[static_cast<std::size_t>(later)]; k < sStart[static_cast<std::size_t>(later) + 1]; ++k)
            if (sBlock[static_cast<std::size_t>(k)] == earlier)
                return sRow[static_cast<std::size_t>(k)];
        return -1;
    };
    dCameraLater.assign(static_cast<std::size_t>(freeCameras), 0);
    dRow.assign(static_cast<std::size_t>(freeCameras), 0);
    // The coupling of a camera with its segment is stored once, in the columns of whichever block
    // is eliminated later. build links the two in the graph, so rowOf finds the entry. A camera
    // without a free segment keeps zeros.
    for (int c = 0; c < freeCameras; ++c) {
        const int s = camSeg[static_cast<std::size_t>(c + fixedCameras)];
        if (s < 0)
            continue;
        const int sb = freeCameras + s;
        const bool later = blockPos[static_cast<std::size_t>(c)] > blockPos[static_cast<std::size_t>(sb)];
        dCameraLater[static_cast<std::size_t>(c)] = later ? 1 : 0;
        dRow[static_cast<std::size_t>(c)] = later ? rowOf(c, sb) : rowOf(sb, c);
    }
}

// Columns in elimination order. The whole system has the points first (each
// point's block upper triangle), then every camera-side column: the rows of
// its links' points, the earlier camera-side blocks, its own diagonal block.
void SparseBlockLayout::buildCompressedColumns(bool wholeSystem)
{
    const int pbs = pointBlockSize;
    // In the whole system the camera-side rows and columns are shifted behind all point
    // parameters.
    const int base = wholeSystem ? pointParams : 0;
    const int columns = base + sideParams;
    std::vector<int> byPos(static_cast<std::size_t>(blockCount));
    for (int b = 0; b < blockCount; ++b)
        byPos[static_cast<std::size_t>(b)] = b;
    std::sort(byPos.begin(), byPos.end(), [this](int x, int y) {
        return blockPos[static_cast<std::size_t>(x)] < blockPos[static_cast<std::size_t>(y)];
    });
    outer.assign(static_cast<std::size_t>(columns) + 1, 0);
    inner.clear();
    std::size_t entries = wholeSystem ? static_cast<std::size_t>(freePoints) * pbs * (pbs + 1) / 2 : 0;
    for (int a = 0; a < blockCount; ++a) {
        const std::size_t ra = static_cast<std::size_t>(blockSize[static_cast<std::size_t>(a)]);
        const std::size_t links = wholeSystem ? static_cast<std::size_t>(blockLinkStart[static_cast<std::size_t>(a) + 1] -
                                                                       blockLinkStart[static_cast<std::size_t>(a)])
                                              : 0;
        // Counts the entries so that inner grows without reallocating. A block of 6 with 10 links
        // to points of size 3 and 12 rows above it takes 6 * (30 + 12) + 21 = 273.
        entries += ra * (links * pbs + static_cast<std::size_t>(sAbove[static_cast<std::size_t>(a)])) + ra * (ra + 1) / 2;
    }
    inner.reserve(entries);
    linkRow.assign(wholeSystem ? linkBlock.size() : 0, 0);
    int column = 0;
    if (wholeSystem)
        for (int p = 0; p < freePoints; ++p)
            for (int i = 0; i < pbs; ++i) {
                // Column i of a point's diagonal block holds rows 0 to i, so a point of size 3
                // takes 1 + 2 + 3 = 6 entries.
                for (int j = 0; j <= i; ++j)
                    inner.push_back(p * pbs + j);
                outer[static_cast<std::size_t>(++column)] = static_cast<int>(inner.size());
            }
    // Visiting blocks by position makes the running column number equal to base plus the column's
    // position.
    for (int a : byPos) {
        if (wholeSystem) {
            int row = 0;
            for (int k = blockLinkStart[static_cast<std::size_t>(a)]; k < blockLinkStart[static_cast<std::size_t>(a) + 1];
                 ++k) {
                // Where the rows of this link's point start within each column of the block: 0, 3,
                // 6 for points of size 3. One number per link is enough, as all columns of a block
                // begin with the same rows.
                linkRow[static_cast<std::size_t>(blockLinks[static_cast<std::size_t>(k)])] = row;
                row += pbs;
            }
        }
        for (int i = 0; i < blockSize[static_cast<std::size_t>(a)]; ++i) {
            if (wholeSystem)
                for (int k = blockLinkStart[static_cast<std::size_t>(a)];
                     k < blockLinkStart[static_cast<std::size_t>(a) + 1]; ++k) {
                    // Point rows come first and ascend with the point number; all of them lie
                    // below base, so the camera-side rows that follow keep the column sorted.
                    const int p = linkPoint[static_cast<std::size_t>(blockLinks[static_cast<std::size_t>(k)])];
                    for (int j = 0; j < pbs; ++j)
                        inner.push_back(p * pbs + j);
                }
            for (int k = sStart[static_cast<std::size_t>(a)]; k < sStart[static_cast<std::size_t>(a) + 1]; ++k) {
                const int b = sBlock[static_cast<std::size_t>(k)];
                const int posB = base + blockPos[static_cast<std::size_t>(b)];
                // Earlier blocks contribute all their rows, the diagonal block only those down to
                // the diagonal. Following sBlock keeps these entries in the order that sRow
                // counts, after any point rows.
                const int rows = b == a ? i + 1 : blockSize[static_cast<std::size_t>(b)];
                for (int j = 0; j < rows; ++j)
                    inner.push_back(posB + j);
            }
            outer[static_cast<std::size_t>(++column)] = static_cast<int>(inner.size());
        }
    }
}

} // namespace VeskSBA
