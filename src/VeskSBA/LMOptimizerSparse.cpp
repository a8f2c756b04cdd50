#include "VeskSBA/LMOptimizerSparse.h"

#include "VeskSBA/SerializedSparseMatrixProduct.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <Eigen/Cholesky>
#include <Eigen/LU>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace VeskSBA {

void MatrixBlockArray::resize(int count, int rows, int cols)
{
    mCount = std::max(count, 0);
    mRows = std::max(rows, 0);
    mCols = std::max(cols, 0);
    mData.assign(static_cast<std::size_t>(mCount) * mRows * mCols, 0.0);
}

void MatrixBlockArray::setZero()
{
    std::fill(mData.begin(), mData.end(), 0.0);
}

void VectorBlockArray::resize(int count, int length)
{
    mCount = std::max(count, 0);
    mLength = std::max(length, 0);
    mData.assign(static_cast<std::size_t>(mCount) * mLength, 0.0);
}

void VectorBlockArray::setZero()
{
    std::fill(mData.begin(), mData.end(), 0.0);
}

namespace {

using SpMat = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
// The systems are stored as the upper triangle of the matrix already put in
// elimination order, so the solver works on them without copies.
class Solver : public Eigen::SimplicialLDLT<SpMat, Eigen::Upper, Eigen::NaturalOrdering<int>> {
public:
    // Symbolic analysis of a matrix already in elimination order, without the
    // symmetric copies the ordering step makes.
    void analyzeOrdered(const SpMat& upper)
    {
        m_P.resize(0);
        m_Pinv.resize(0);
        analyzePattern_preordered(upper, true);
    }
};

constexpr int kChunk = 4096;

// Entries of a sparsity pattern in fill order.
struct EntryList {
    std::vector<int> rows, cols;
    void reserve(std::size_t n)
    {
        rows.reserve(n);
        cols.reserve(n);
    }
    void add(int r, int c)
    {
        rows.push_back(r);
        cols.push_back(c);
    }
    std::size_t size() const { return rows.size(); }
};

// Builds the compressed pattern of distinct entries listed in fill order
// (values 0) and returns, for every entry, the offset of its value.
void buildWithTable(SpMat& m, int rows, int cols, EntryList& entries, std::vector<int>& table)
{
    const std::size_t n = entries.size();
    m.resize(rows, cols);
    m.resizeNonZeros(static_cast<Eigen::Index>(n));
    int* outer = m.outerIndexPtr();
    int* inner = m.innerIndexPtr();
    std::fill(outer, outer + cols + 1, 0);
    for (std::size_t k = 0; k < n; ++k)
        ++outer[entries.cols[k] + 1];
    for (int j = 0; j < cols; ++j)
        outer[j + 1] += outer[j];
    std::vector<int> next(outer, outer + cols);
    std::vector<int> owner(n);
    table.assign(n, -1);
    for (std::size_t k = 0; k < n; ++k) {
        const int pos = next[static_cast<std::size_t>(entries.cols[k])]++;
        inner[pos] = entries.rows[k];
        owner[static_cast<std::size_t>(pos)] = static_cast<int>(k);
    }
    // Rows sorted within each column; the table follows the entries.
    std::vector<std::pair<int, int>> column;
    for (int j = 0; j < cols; ++j) {
        const int begin = outer[j], end = outer[j + 1];
        column.clear();
        bool sorted = true;
        for (int e = begin; e < end; ++e) {
            column.emplace_back(inner[e], owner[static_cast<std::size_t>(e)]);
            if (e > begin && inner[e] < inner[e - 1])
                sorted = false;
        }
        if (!sorted)
            std::sort(column.begin(), column.end());
        for (int e = begin; e < end; ++e) {
            inner[e] = column[static_cast<std::size_t>(e - begin)].first;
            table[static_cast<std::size_t>(column[static_cast<std::size_t>(e - begin)].second)] = e;
        }
    }
    std::fill(m.valuePtr(), m.valuePtr() + n, 0.0);
    EntryList().rows.swap(entries.rows);
    std::vector<int>().swap(entries.cols);
}

// For every stored entry of part (a sub-pattern of whole, same shape), the
// offset of the same entry in whole.
void mapSubPattern(const SpMat& whole, const SpMat& part, std::vector<int>& map)
{
    map.assign(static_cast<std::size_t>(part.nonZeros()), -1);
    const int cols = static_cast<int>(part.cols());
    for (int j = 0; j < cols; ++j) {
        int w = whole.outerIndexPtr()[j];
        const int wEnd = whole.outerIndexPtr()[j + 1];
        for (int e = part.outerIndexPtr()[j]; e < part.outerIndexPtr()[j + 1]; ++e) {
            const int row = part.innerIndexPtr()[e];
            while (w < wEnd && whole.innerIndexPtr()[w] < row)
                ++w;
            map[static_cast<std::size_t>(e)] = w;
        }
    }
}

inline int lowerCount(int n)
{
    return n * (n + 1) / 2;
}

} // namespace

// Working storage of one optimize call.
struct LMOptimizerSparse::Work {
    int freeCameras = 0, freePoints = 0, freeIntrinsics = 0;
    int cameraParams = 0, pointParams = 0, total = 0;

    // Intrinsic ranges: merged segments of free intrinsic columns (free
    // numbering); per camera its segment, its offset in it and the number of
    // free columns, and where those columns start in its Jacobian block.
    struct Segment {
        int first;
        int count;
        int qOffset;
    };
    std::vector<Segment> segments;
    std::vector<int> camRangeCount, camClip, camSeg, camSegOffset, camSegCount;
    int qSize = 0;

    // Observation lists: per camera (all), per free point, per pair.
    std::vector<int> camObsStart, camObs, ptObsStart, ptObs, pairObsStart, pairObs;
    // E blocks: per free point the segments its observations reach.
    std::vector<int> ptSegStart, ptSegId, ptSegOffset;
    int eSize = 0;
    std::vector<int> dOffset;
    int dSize = 0;
    std::vector<std::size_t> intrOffset;

    VectorBlockArray residuals, trial;
    Eigen::VectorXd multipliers;
    MatrixBlockArray camJ, ptJ;
    std::vector<double> intrJ;

    MatrixBlockArray U, V, W, Vinv;
    std::vector<double> Q, D, E;
    std::vector<double> qPartial, gPartial;
    std::vector<int> qPartialOffset;
    VectorBlockArray camGrad, ptGrad;
    Eigen::VectorXd intrGrad, g, delta;
    VectorBlockArray camDelta, ptDelta;
    Eigen::VectorXd intrDelta;
    std::vector<double> diagU, diagV, diagQ;

    // Elimination order: new position of every camera-side parameter (free
    // cameras, then free intrinsics) and of every whole-system parameter.
    std::vector<int> camSidePos, wholePos;
    Eigen::VectorXd permuted;

    // Whole system.
    SpMat H;
    std::vector<int> hTable;
    Solver solver;
    bool analysed = false;

    // Reduced camera system.
    SpMat A, B, Bt, VinvM, M, N, S;
    std::vector<int> aTable, bTable, btTable, vinvTable, sFromA, sFromN;
    std::unique_ptr<SerializedSparseMatrixProduct> productM, productN;
    Eigen::VectorXd rhs;
};

LMOptimizerSparse::LMOptimizerSparse(int observationDim_, int cameraCount_, int cameraBlockSize_,
                                     int pointCount_, int pointBlockSize_, int intrinsicCount_,
                                     const std::vector<int>* cameraIndex_, const std::vector<int>* pointIndex_)
    : observationCount(cameraIndex_ ? static_cast<int>(cameraIndex_->size()) : 0),
      observationDim(observationDim_),
      cameraCount(cameraCount_),
      cameraBlockSize(cameraBlockSize_),
      pointCount(pointCount_),
      pointBlockSize(pointBlockSize_),
      intrinsicCount(intrinsicCount_),
      fixedCameras(0),
      fixedPoints(0),
      fixedIntrinsics(0),
      multithreaded(true),
      cameraIndex(cameraIndex_),
      pointIndex(pointIndex_),
      useSchur(false)
{
    VESK_ASSERT(cameraIndex_ && pointIndex_ && cameraIndex_->size() == pointIndex_->size(),
                "Error in SparseLevenbergOptimizer constructor");
    weights = Eigen::VectorXd::Ones(observationCount);
}

LMOptimizerSparse::~LMOptimizerSparse() = default;

void LMOptimizerSparse::setWeights(Eigen::VectorXd value)
{
    VESK_CHECK(value.size() == observationCount, , "Wrong weights size");
    weights = std::move(value);
}

void LMOptimizerSparse::setWeights(const std::vector<double>& value)
{
    setWeights(Eigen::Map<const Eigen::VectorXd>(value.data(), static_cast<Eigen::Index>(value.size())));
}

void LMOptimizerSparse::setFixedCounts(int cameras, int points, int intrinsics)
{
    fixedCameras = cameras;
    fixedPoints = points;
    fixedIntrinsics = intrinsics;
}

void LMOptimizerSparse::getFixedCounts(int& cameras, int& points, int& intrinsics) const
{
    cameras = fixedCameras;
    points = fixedPoints;
    intrinsics = fixedIntrinsics;
}

void LMOptimizerSparse::computeWeights(const VectorBlockArray&, Eigen::VectorXd& multipliers)
{
    multipliers = weights;
}

void LMOptimizerSparse::getIntrinsicRange(int, int& first, int& count) const
{
    first = 0;
    count = intrinsicCount;
}

// Pairs, observation lists and intrinsic segments, then the patterns.
void LMOptimizerSparse::buildBlockStructure(Work& w)
{
    const int nObs = observationCount;
    const std::vector<int>& cams = *cameraIndex;
    const std::vector<int>& pts = *pointIndex;

    pairs.clear();
    pairIndex.assign(static_cast<std::size_t>(nObs), -1);
    {
        // Pairs numbered in order of first appearance. The pairs of a point
        // are few: each free point keeps a slice of (camera, pair) entries.
        const int freePts = std::max(pointCount - fixedPoints, 0);
        std::vector<int> start(static_cast<std::size_t>(freePts) + 1, 0);
        for (int i = 0; i < nObs; ++i) {
            const int c = cams[static_cast<std::size_t>(i)] - fixedCameras;
            const int p = pts[static_cast<std::size_t>(i)] - fixedPoints;
            if (c >= 0 && p >= 0 && p < freePts)
                ++start[static_cast<std::size_t>(p) + 1];
        }
        for (int p = 0; p < freePts; ++p)
            start[static_cast<std::size_t>(p) + 1] += start[static_cast<std::size_t>(p)];
        std::vector<int> used(static_cast<std::size_t>(freePts), 0);
        std::vector<std::pair<int, int>> seen(static_cast<std::size_t>(start.back()));
        for (int i = 0; i < nObs; ++i) {
            const int c = cams[static_cast<std::size_t>(i)] - fixedCameras;
            const int p = pts[static_cast<std::size_t>(i)] - fixedPoints;
            if (c < 0 || p < 0 || p >= freePts)
                continue;
            std::pair<int, int>* slice = seen.data() + start[static_cast<std::size_t>(p)];
            int& n = used[static_cast<std::size_t>(p)];
            int pair = -1;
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

    // Intrinsic ranges per camera, clipped to the free columns.
    w.camRangeCount.assign(static_cast<std::size_t>(cameraCount), 0);
    w.camClip.assign(static_cast<std::size_t>(cameraCount), 0);
    w.camSeg.assign(static_cast<std::size_t>(cameraCount), -1);
    w.camSegOffset.assign(static_cast<std::size_t>(cameraCount), 0);
    w.camSegCount.assign(static_cast<std::size_t>(cameraCount), 0);
    std::vector<std::pair<int, int>> intervals; // free first, end
    std::vector<int> camFreeFirst(static_cast<std::size_t>(cameraCount), 0);
    for (int c = 0; c < cameraCount; ++c) {
        int first = 0, count = 0;
        if (intrinsicCount > 0)
            getIntrinsicRange(c, first, count);
        first = std::max(first, 0);
        count = std::max(std::min(count, intrinsicCount - first), 0);
        w.camRangeCount[static_cast<std::size_t>(c)] = count;
        const int clip = std::min(std::max(fixedIntrinsics - first, 0), count);
        w.camClip[static_cast<std::size_t>(c)] = clip;
        const int freeCount = count - clip;
        if (freeCount > 0) {
            camFreeFirst[static_cast<std::size_t>(c)] = first + clip - fixedIntrinsics;
            w.camSegCount[static_cast<std::size_t>(c)] = freeCount;
            intervals.emplace_back(first + clip - fixedIntrinsics, first + count - fixedIntrinsics);
        }
    }
    std::sort(intervals.begin(), intervals.end());
    // Merge overlapping ranges; a free column that no camera reaches becomes a
    // segment of its own, so that every free parameter has a diagonal entry.
    w.segments.clear();
    {
        std::vector<int> maxEnd(static_cast<std::size_t>(w.freeIntrinsics) + 1, -1);
        for (const auto& iv : intervals)
            maxEnd[static_cast<std::size_t>(iv.first)] = std::max(maxEnd[static_cast<std::size_t>(iv.first)], iv.second);
        int col = 0;
        while (col < w.freeIntrinsics) {
            int end = maxEnd[static_cast<std::size_t>(col)];
            if (end <= col) {
                w.segments.push_back({col, 1, 0});
                ++col;
                continue;
            }
            for (int x = col; x < end; ++x)
                end = std::max(end, maxEnd[static_cast<std::size_t>(x)]);
            w.segments.push_back({col, end - col, 0});
            col = end;
        }
    }
    w.qSize = 0;
    for (auto& s : w.segments) {
        s.qOffset = w.qSize;
        w.qSize += s.count * s.count;
    }
    for (int c = 0; c < cameraCount; ++c) {
        if (w.camSegCount[static_cast<std::size_t>(c)] == 0)
            continue;
        const int f = camFreeFirst[static_cast<std::size_t>(c)];
        auto it = std::upper_bound(w.segments.begin(), w.segments.end(), f,
                                   [](int v, const Work::Segment& s) { return v < s.first; });
        const int s = static_cast<int>(it - w.segments.begin()) - 1;
        w.camSeg[static_cast<std::size_t>(c)] = s;
        w.camSegOffset[static_cast<std::size_t>(c)] = f - w.segments[static_cast<std::size_t>(s)].first;
    }

    // Observation lists.
    auto buildLists = [nObs](int groups, auto key, std::vector<int>& start, std::vector<int>& list) {
        start.assign(static_cast<std::size_t>(groups) + 1, 0);
        for (int i = 0; i < nObs; ++i) {
            const int k = key(i);
            if (k >= 0 && k < groups)
                ++start[static_cast<std::size_t>(k) + 1];
        }
        for (int k = 0; k < groups; ++k)
            start[static_cast<std::size_t>(k) + 1] += start[static_cast<std::size_t>(k)];
        list.assign(static_cast<std::size_t>(start[static_cast<std::size_t>(groups)]), 0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < nObs; ++i) {
            const int k = key(i);
            if (k >= 0 && k < groups)
                list[static_cast<std::size_t>(fill[static_cast<std::size_t>(k)]++)] = i;
        }
    };
    buildLists(cameraCount, [&](int i) { return cams[static_cast<std::size_t>(i)]; }, w.camObsStart, w.camObs);
    buildLists(w.freePoints, [&](int i) { return pts[static_cast<std::size_t>(i)] - fixedPoints; }, w.ptObsStart,
               w.ptObs);
    buildLists(static_cast<int>(pairs.size()), [&](int i) { return pairIndex[static_cast<std::size_t>(i)]; },
               w.pairObsStart, w.pairObs);

    // D blocks per free camera, E blocks per free point and segment.
    w.dOffset.assign(static_cast<std::size_t>(w.freeCameras), 0);
    w.dSize = 0;
    for (int c = 0; c < w.freeCameras; ++c) {
        w.dOffset[static_cast<std::size_t>(c)] = w.dSize;
        w.dSize += cameraBlockSize * w.camSegCount[static_cast<std::size_t>(c + fixedCameras)];
    }
    w.ptSegStart.assign(static_cast<std::size_t>(w.freePoints) + 1, 0);
    w.ptSegId.clear();
    w.ptSegOffset.clear();
    w.eSize = 0;
    {
        std::vector<int> seen;
        for (int p = 0; p < w.freePoints; ++p) {
            seen.clear();
            for (int k = w.ptObsStart[static_cast<std::size_t>(p)]; k < w.ptObsStart[static_cast<std::size_t>(p) + 1];
                 ++k) {
                const int c = cams[static_cast<std::size_t>(w.ptObs[static_cast<std::size_t>(k)])];
                if (c < 0 || c >= cameraCount)
                    continue;
                const int s = w.camSeg[static_cast<std::size_t>(c)];
                if (s >= 0 && std::find(seen.begin(), seen.end(), s) == seen.end())
                    seen.push_back(s);
            }
            std::sort(seen.begin(), seen.end());
            for (int s : seen) {
                w.ptSegId.push_back(s);
                w.ptSegOffset.push_back(w.eSize);
                w.eSize += pointBlockSize * w.segments[static_cast<std::size_t>(s)].count;
            }
            w.ptSegStart[static_cast<std::size_t>(p) + 1] = static_cast<int>(w.ptSegId.size());
        }
    }

    // Intrinsic Jacobian storage per observation.
    w.intrOffset.assign(static_cast<std::size_t>(nObs) + 1, 0);
    for (int i = 0; i < nObs; ++i) {
        const int c = cams[static_cast<std::size_t>(i)];
        const int count = (c >= 0 && c < cameraCount) ? w.camRangeCount[static_cast<std::size_t>(c)] : 0;
        w.intrOffset[static_cast<std::size_t>(i) + 1] =
            w.intrOffset[static_cast<std::size_t>(i)] + static_cast<std::size_t>(observationDim * count);
    }

    computeOrdering(w);
    buildSparsityPattern(w);
}

// Points are eliminated first; the camera-side blocks (free cameras and
// intrinsic segments) follow in approximate-minimum-degree order of the
// graph they form once the points are eliminated.
void LMOptimizerSparse::computeOrdering(Work& w)
{
    const std::vector<int>& cams = *cameraIndex;
    const int nfc = w.freeCameras;
    const int nb = nfc + static_cast<int>(w.segments.size());
    const int nc = w.cameraParams + w.freeIntrinsics;

    // Blocks of every free point, and the points of every block.
    std::vector<int> pbStart(static_cast<std::size_t>(w.freePoints) + 1, 0), pb;
    std::vector<int> mark(static_cast<std::size_t>(nb), -1);
    for (int p = 0; p < w.freePoints; ++p) {
        for (int k = w.ptObsStart[static_cast<std::size_t>(p)]; k < w.ptObsStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const int c = cams[static_cast<std::size_t>(w.ptObs[static_cast<std::size_t>(k)])] - fixedCameras;
            if (c >= 0 && mark[static_cast<std::size_t>(c)] != p) {
                mark[static_cast<std::size_t>(c)] = p;
                pb.push_back(c);
            }
        }
        for (int k = w.ptSegStart[static_cast<std::size_t>(p)]; k < w.ptSegStart[static_cast<std::size_t>(p) + 1]; ++k)
            pb.push_back(nfc + w.ptSegId[static_cast<std::size_t>(k)]);
        pbStart[static_cast<std::size_t>(p) + 1] = static_cast<int>(pb.size());
    }
    std::vector<int> bpStart(static_cast<std::size_t>(nb) + 1, 0), bp(pb.size());
    for (int b : pb)
        ++bpStart[static_cast<std::size_t>(b) + 1];
    for (int b = 0; b < nb; ++b)
        bpStart[static_cast<std::size_t>(b) + 1] += bpStart[static_cast<std::size_t>(b)];
    {
        std::vector<int> fill(bpStart.begin(), bpStart.end() - 1);
        for (int p = 0; p < w.freePoints; ++p)
            for (int k = pbStart[static_cast<std::size_t>(p)]; k < pbStart[static_cast<std::size_t>(p) + 1]; ++k)
                bp[static_cast<std::size_t>(fill[static_cast<std::size_t>(pb[static_cast<std::size_t>(k)])]++)] = p;
    }
    // Cameras of every segment (the D blocks).
    std::vector<std::vector<int>> segCameras(w.segments.size());
    for (int c = 0; c < nfc; ++c) {
        const int s = w.camSeg[static_cast<std::size_t>(c + fixedCameras)];
        if (s >= 0)
            segCameras[static_cast<std::size_t>(s)].push_back(c);
    }

    // Adjacency of the block graph, diagonal included.
    EntryList graph;
    std::fill(mark.begin(), mark.end(), -1);
    for (int b = 0; b < nb; ++b) {
        auto link = [&](int other) {
            if (mark[static_cast<std::size_t>(other)] != b) {
                mark[static_cast<std::size_t>(other)] = b;
                graph.add(other, b);
            }
        };
        link(b);
        if (b < nfc) {
            const int s = w.camSeg[static_cast<std::size_t>(b + fixedCameras)];
            if (s >= 0)
                link(nfc + s);
        } else {
            for (int c : segCameras[static_cast<std::size_t>(b - nfc)])
                link(c);
        }
        for (int k = bpStart[static_cast<std::size_t>(b)]; k < bpStart[static_cast<std::size_t>(b) + 1]; ++k) {
            const int p = bp[static_cast<std::size_t>(k)];
            for (int q = pbStart[static_cast<std::size_t>(p)]; q < pbStart[static_cast<std::size_t>(p) + 1]; ++q)
                link(pb[static_cast<std::size_t>(q)]);
        }
    }
    std::vector<int> order(static_cast<std::size_t>(nb));
    if (nb > 0) {
        SpMat g;
        std::vector<int> unused;
        buildWithTable(g, nb, nb, graph, unused);
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
        Eigen::AMDOrdering<int> amd;
        amd(g, perm);
        for (int k = 0; k < nb; ++k)
            order[static_cast<std::size_t>(k)] = perm.indices()[k];
    }

    w.camSidePos.assign(static_cast<std::size_t>(nc), 0);
    int next = 0;
    for (int b : order) {
        if (b < nfc) {
            for (int a = 0; a < cameraBlockSize; ++a)
                w.camSidePos[static_cast<std::size_t>(b * cameraBlockSize + a)] = next++;
        } else {
            const auto& seg = w.segments[static_cast<std::size_t>(b - nfc)];
            for (int a = 0; a < seg.count; ++a)
                w.camSidePos[static_cast<std::size_t>(w.cameraParams + seg.first + a)] = next++;
        }
    }
    w.wholePos.assign(static_cast<std::size_t>(w.total), 0);
    for (int i = 0; i < w.cameraParams; ++i)
        w.wholePos[static_cast<std::size_t>(i)] = w.pointParams + w.camSidePos[static_cast<std::size_t>(i)];
    for (int q = 0; q < w.pointParams; ++q)
        w.wholePos[static_cast<std::size_t>(w.cameraParams + q)] = q;
    for (int j = 0; j < w.freeIntrinsics; ++j)
        w.wholePos[static_cast<std::size_t>(w.cameraParams + w.pointParams + j)] =
            w.pointParams + w.camSidePos[static_cast<std::size_t>(w.cameraParams + j)];
}

void LMOptimizerSparse::buildSparsityPattern(Work& w)
{
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    EntryList t;
    if (!useSchur) {
        const int p0 = w.cameraParams;
        const int i0 = w.cameraParams + w.pointParams;
        std::size_t reserve = static_cast<std::size_t>(w.freeCameras) * lowerCount(cbs) +
                              static_cast<std::size_t>(w.freePoints) * lowerCount(pbs) +
                              pairs.size() * cbs * pbs + static_cast<std::size_t>(w.dSize + w.eSize);
        for (const auto& s : w.segments)
            reserve += static_cast<std::size_t>(lowerCount(s.count));
        t.reserve(reserve);
        for (int c = 0; c < w.freeCameras; ++c)
            for (int a = 0; a < cbs; ++a)
                for (int b = 0; b <= a; ++b)
                    t.add(c * cbs + a, c * cbs + b);
        for (int p = 0; p < w.freePoints; ++p)
            for (int a = 0; a < pbs; ++a)
                for (int b = 0; b <= a; ++b)
                    t.add(p0 + p * pbs + a, p0 + p * pbs + b);
        for (const auto& s : w.segments)
            for (int a = 0; a < s.count; ++a)
                for (int b = 0; b <= a; ++b)
                    t.add(i0 + s.first + a, i0 + s.first + b);
        for (const auto& pr : pairs)
            for (int a = 0; a < cbs; ++a)
                for (int b = 0; b < pbs; ++b)
                    t.add(p0 + pr.second * pbs + b, pr.first * cbs + a);
        for (int c = 0; c < w.freeCameras; ++c) {
            const int cam = c + fixedCameras;
            const int s = w.camSeg[static_cast<std::size_t>(cam)];
            if (s < 0)
                continue;
            const int first = w.segments[static_cast<std::size_t>(s)].first + w.camSegOffset[static_cast<std::size_t>(cam)];
            for (int a = 0; a < cbs; ++a)
                for (int j = 0; j < w.camSegCount[static_cast<std::size_t>(cam)]; ++j)
                    t.add(i0 + first + j, c * cbs + a);
        }
        for (int p = 0; p < w.freePoints; ++p)
            for (int k = w.ptSegStart[static_cast<std::size_t>(p)]; k < w.ptSegStart[static_cast<std::size_t>(p) + 1]; ++k) {
                const auto& s = w.segments[static_cast<std::size_t>(w.ptSegId[static_cast<std::size_t>(k)])];
                for (int b = 0; b < pbs; ++b)
                    for (int j = 0; j < s.count; ++j)
                        t.add(i0 + s.first + j, p0 + p * pbs + b);
            }
        for (std::size_t k = 0; k < t.size(); ++k) {
            const int r = w.wholePos[static_cast<std::size_t>(t.rows[k])];
            const int c = w.wholePos[static_cast<std::size_t>(t.cols[k])];
            t.rows[k] = std::min(r, c);
            t.cols[k] = std::max(r, c);
        }
        buildWithTable(w.H, w.total, w.total, t, w.hTable);
        w.analysed = false;
        return;
    }

    // Reduced camera system: A (camera side), B, Bt and Vinv.
    const int nc = w.cameraParams + w.freeIntrinsics;
    const int i0 = w.cameraParams;
    for (int c = 0; c < w.freeCameras; ++c)
        for (int a = 0; a < cbs; ++a)
            for (int b = 0; b <= a; ++b)
                t.add(c * cbs + a, c * cbs + b);
    for (const auto& s : w.segments)
        for (int a = 0; a < s.count; ++a)
            for (int b = 0; b <= a; ++b)
                t.add(i0 + s.first + a, i0 + s.first + b);
    for (int c = 0; c < w.freeCameras; ++c) {
        const int cam = c + fixedCameras;
        const int s = w.camSeg[static_cast<std::size_t>(cam)];
        if (s < 0)
            continue;
        const int first = w.segments[static_cast<std::size_t>(s)].first + w.camSegOffset[static_cast<std::size_t>(cam)];
        for (int a = 0; a < cbs; ++a)
            for (int j = 0; j < w.camSegCount[static_cast<std::size_t>(cam)]; ++j)
                t.add(i0 + first + j, c * cbs + a);
    }
    buildWithTable(w.A, nc, nc, t, w.aTable);

    EntryList tb;
    tb.reserve(pairs.size() * cbs * pbs + static_cast<std::size_t>(w.eSize));
    for (const auto& pr : pairs)
        for (int a = 0; a < cbs; ++a)
            for (int b = 0; b < pbs; ++b)
                tb.add(pr.first * cbs + a, pr.second * pbs + b);
    for (int p = 0; p < w.freePoints; ++p)
        for (int k = w.ptSegStart[static_cast<std::size_t>(p)]; k < w.ptSegStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const auto& s = w.segments[static_cast<std::size_t>(w.ptSegId[static_cast<std::size_t>(k)])];
            for (int b = 0; b < pbs; ++b)
                for (int j = 0; j < s.count; ++j)
                    tb.add(i0 + s.first + j, p * pbs + b);
        }
    EntryList tbt;
    tbt.rows = tb.cols;
    tbt.cols = tb.rows;
    buildWithTable(w.B, nc, w.pointParams, tb, w.bTable);
    buildWithTable(w.Bt, w.pointParams, nc, tbt, w.btTable);

    t = EntryList();
    t.reserve(static_cast<std::size_t>(w.freePoints) * pbs * pbs);
    for (int p = 0; p < w.freePoints; ++p)
        for (int a = 0; a < pbs; ++a)
            for (int b = 0; b < pbs; ++b)
                t.add(p * pbs + a, p * pbs + b);
    buildWithTable(w.VinvM, w.pointParams, w.pointParams, t, w.vinvTable);
}

void LMOptimizerSparse::evaluateResiduals(Work& w, VectorBlockArray& residuals, double& error)
{
    if (multithreaded)
        computeResidualsParallel(residuals);
    else
        computeResiduals(residuals);
    computeWeights(residuals, w.multipliers);
    const int nObs = observationCount;
    const int od = observationDim;
    const int chunks = (nObs + kChunk - 1) / kChunk;
    std::vector<double> partial(static_cast<std::size_t>(chunks), 0.0);
    const Eigen::VectorXd& m = w.multipliers;
#pragma omp parallel for schedule(static) if (threaded())
    for (int ch = 0; ch < chunks; ++ch) {
        double sum = 0.0;
        const int end = std::min(nObs, (ch + 1) * kChunk);
        for (int i = ch * kChunk; i < end; ++i) {
            double* r = residuals.data(i);
            const double wi = m.size() == nObs ? m[i] : 1.0;
            for (int d = 0; d < od; ++d) {
                r[d] *= wi;
                sum += r[d] * r[d];
            }
        }
        partial[static_cast<std::size_t>(ch)] = sum;
    }
    error = 0.0;
    for (double v : partial)
        error += v;
}

void LMOptimizerSparse::jacobianOfObservation(Work& w, int i)
{
    const int c = (*cameraIndex)[static_cast<std::size_t>(i)];
    const int p = (*pointIndex)[static_cast<std::size_t>(i)];
    const bool camFree = c >= fixedCameras;
    const bool ptFree = p >= fixedPoints;
    if (!camFree && !ptFree)
        return;
    const int od = observationDim;
    const int rangeCount = w.camRangeCount[static_cast<std::size_t>(c)];
    BlockMap cb(w.camJ.data(i), od, cameraBlockSize);
    BlockMap pb(w.ptJ.data(i), od, pointBlockSize);
    BlockMap ib(w.intrJ.data() + w.intrOffset[static_cast<std::size_t>(i)], od, rangeCount);
    computeJacobian(cb, pb, ib, c, p, i);
    if (!camFree)
        cb.setZero();
    if (!ptFree)
        pb.setZero();
    const int clip = w.camClip[static_cast<std::size_t>(c)];
    if (clip > 0)
        ib.leftCols(clip).setZero();
    const double wi = w.multipliers[i];
    if (w.freeCameras > 0)
        cb *= wi;
    if (w.freePoints > 0)
        pb *= wi;
    if (w.freeIntrinsics > 0)
        ib *= wi;
}

void LMOptimizerSparse::computeJacobians(Work& w)
{
    for (int i = 0; i < observationCount; ++i)
        jacobianOfObservation(w, i);
}

void LMOptimizerSparse::computeJacobiansParallel(Work& w)
{
    const int nObs = observationCount;
#pragma omp parallel for schedule(static, kChunk) if (threaded())
    for (int i = 0; i < nObs; ++i)
        jacobianOfObservation(w, i);
}

namespace {

// out(a, b) += sum_r x(r, a) y(r, b) for column-major blocks of rows rows.
inline void addTransposeProduct(double* out, int outRows, const double* x, int xCols, const double* y, int yCols,
                                int rows)
{
    for (int b = 0; b < yCols; ++b) {
        const double* yb = y + b * rows;
        for (int a = 0; a < xCols; ++a) {
            const double* xa = x + a * rows;
            double s = 0.0;
            for (int r = 0; r < rows; ++r)
                s += xa[r] * yb[r];
            out[a + b * outRows] += s;
        }
    }
}

// Lower triangle of x^T x added into out (n x n, column-major).
inline void addGram(double* out, const double* x, int n, int rows)
{
    for (int b = 0; b < n; ++b) {
        const double* xb = x + b * rows;
        for (int a = b; a < n; ++a) {
            const double* xa = x + a * rows;
            double s = 0.0;
            for (int r = 0; r < rows; ++r)
                s += xa[r] * xb[r];
            out[a + b * n] += s;
        }
    }
}

inline void mirrorLower(double* m, int n)
{
    for (int b = 0; b < n; ++b)
        for (int a = b + 1; a < n; ++a)
            m[b + a * n] = m[a + b * n];
}

// out(a) += sum_r x(r, a) e(r)
inline void addTransposeVector(double* out, const double* x, int cols, const double* e, int rows)
{
    for (int a = 0; a < cols; ++a) {
        const double* xa = x + a * rows;
        double s = 0.0;
        for (int r = 0; r < rows; ++r)
            s += xa[r] * e[r];
        out[a] += s;
    }
}

} // namespace

// Gradient blocks and normal-equation blocks from the weighted Jacobians and
// the negated weighted residuals.
void LMOptimizerSparse::buildNormalEquations(Work& w)
{
    const int od = observationDim;
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const std::vector<int>& cams = *cameraIndex;
    const int nPairs = static_cast<int>(pairs.size());

    // Cameras: U, camera gradient, D, and the per-camera parts of Q and the
    // intrinsic gradient (every camera, fixed ones included).
#pragma omp parallel for schedule(dynamic, 16) if (threaded())
    for (int cam = 0; cam < cameraCount; ++cam) {
        const bool free = cam >= fixedCameras;
        const int fc = cam - fixedCameras;
        const int segCount = w.camSegCount[static_cast<std::size_t>(cam)];
        const int clip = w.camClip[static_cast<std::size_t>(cam)];
        double* u = free ? w.U.data(fc) : nullptr;
        double* gc = free ? w.camGrad.data(fc) : nullptr;
        double* d = (free && segCount > 0) ? w.D.data() + w.dOffset[static_cast<std::size_t>(fc)] : nullptr;
        double* qp = segCount > 0 ? w.qPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)] : nullptr;
        double* gp = segCount > 0 ? w.gPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)] : nullptr;
        if (u) {
            std::fill(u, u + cbs * cbs, 0.0);
            std::fill(gc, gc + cbs, 0.0);
        }
        if (d)
            std::fill(d, d + cbs * segCount, 0.0);
        if (qp) {
            std::fill(qp, qp + segCount * segCount, 0.0);
            std::fill(gp, gp + segCount, 0.0);
        }
        for (int k = w.camObsStart[static_cast<std::size_t>(cam)]; k < w.camObsStart[static_cast<std::size_t>(cam) + 1];
             ++k) {
            const int i = w.camObs[static_cast<std::size_t>(k)];
            const double* jc = w.camJ.data(i);
            const double* e = w.residuals.data(i);
            const double* ji = w.intrJ.data() + w.intrOffset[static_cast<std::size_t>(i)] + clip * od;
            if (u) {
                addGram(u, jc, cbs, od);
                addTransposeVector(gc, jc, cbs, e, od);
            }
            if (d)
                addTransposeProduct(d, cbs, jc, cbs, ji, segCount, od);
            if (qp) {
                addGram(qp, ji, segCount, od);
                addTransposeVector(gp, ji, segCount, e, od);
            }
        }
        if (u)
            mirrorLower(u, cbs);
    }

    // Points: V, point gradient and E.
#pragma omp parallel for schedule(dynamic, 64) if (threaded())
    for (int p = 0; p < w.freePoints; ++p) {
        double* v = w.V.data(p);
        double* gpnt = w.ptGrad.data(p);
        std::fill(v, v + pbs * pbs, 0.0);
        std::fill(gpnt, gpnt + pbs, 0.0);
        const int segBegin = w.ptSegStart[static_cast<std::size_t>(p)];
        const int segEnd = w.ptSegStart[static_cast<std::size_t>(p) + 1];
        for (int k = segBegin; k < segEnd; ++k) {
            const int s = w.ptSegId[static_cast<std::size_t>(k)];
            double* e = w.E.data() + w.ptSegOffset[static_cast<std::size_t>(k)];
            std::fill(e, e + pbs * w.segments[static_cast<std::size_t>(s)].count, 0.0);
        }
        for (int k = w.ptObsStart[static_cast<std::size_t>(p)]; k < w.ptObsStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const int i = w.ptObs[static_cast<std::size_t>(k)];
            const double* jp = w.ptJ.data(i);
            const double* r = w.residuals.data(i);
            addGram(v, jp, pbs, od);
            addTransposeVector(gpnt, jp, pbs, r, od);
            const int cam = cams[static_cast<std::size_t>(i)];
            const int s = w.camSeg[static_cast<std::size_t>(cam)];
            if (s < 0)
                continue;
            int kk = segBegin;
            while (w.ptSegId[static_cast<std::size_t>(kk)] != s)
                ++kk;
            const int offset = w.camSegOffset[static_cast<std::size_t>(cam)];
            double* e = w.E.data() + w.ptSegOffset[static_cast<std::size_t>(kk)] + offset * pbs;
            const double* ji =
                w.intrJ.data() + w.intrOffset[static_cast<std::size_t>(i)] + w.camClip[static_cast<std::size_t>(cam)] * od;
            addTransposeProduct(e, pbs, jp, pbs, ji, w.camSegCount[static_cast<std::size_t>(cam)], od);
        }
        mirrorLower(v, pbs);
    }

    // Pairs: W.
#pragma omp parallel for schedule(dynamic, 256) if (threaded())
    for (int k = 0; k < nPairs; ++k) {
        double* wb = w.W.data(k);
        std::fill(wb, wb + cbs * pbs, 0.0);
        for (int o = w.pairObsStart[static_cast<std::size_t>(k)]; o < w.pairObsStart[static_cast<std::size_t>(k) + 1]; ++o) {
            const int i = w.pairObs[static_cast<std::size_t>(o)];
            addTransposeProduct(wb, cbs, w.camJ.data(i), cbs, w.ptJ.data(i), pbs, od);
        }
    }

    // Q and the intrinsic gradient: the per-camera parts in camera order.
    std::fill(w.Q.begin(), w.Q.end(), 0.0);
    w.intrGrad.setZero();
    for (int cam = 0; cam < cameraCount; ++cam) {
        const int segCount = w.camSegCount[static_cast<std::size_t>(cam)];
        if (segCount == 0)
            continue;
        const auto& s = w.segments[static_cast<std::size_t>(w.camSeg[static_cast<std::size_t>(cam)])];
        const int offset = w.camSegOffset[static_cast<std::size_t>(cam)];
        const double* qp = w.qPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)];
        const double* gp = w.gPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)];
        double* q = w.Q.data() + s.qOffset;
        for (int b = 0; b < segCount; ++b) {
            for (int a = b; a < segCount; ++a)
                q[(offset + a) + (offset + b) * s.count] += qp[a + b * segCount];
            w.intrGrad[s.first + offset + b] += gp[b];
        }
    }
    for (const auto& s : w.segments)
        mirrorLower(w.Q.data() + s.qOffset, s.count);

    // Full gradient in the mode's order.
    const int nc = w.cameraParams;
    for (int c = 0; c < w.freeCameras; ++c)
        w.g.segment(c * cbs, cbs) = w.camGrad[c];
    const int pOff = useSchur ? nc + w.freeIntrinsics : nc;
    const int iOff = useSchur ? nc : nc + w.pointParams;
    for (int p = 0; p < w.freePoints; ++p)
        w.g.segment(pOff + p * pbs, pbs) = w.ptGrad[p];
    if (w.freeIntrinsics > 0)
        w.g.segment(iOff, w.freeIntrinsics) = w.intrGrad;

    // Undamped diagonals.
    for (int c = 0; c < w.freeCameras; ++c)
        for (int a = 0; a < cbs; ++a)
            w.diagU[static_cast<std::size_t>(c * cbs + a)] = w.U.data(c)[a + a * cbs];
    for (int p = 0; p < w.freePoints; ++p)
        for (int a = 0; a < pbs; ++a)
            w.diagV[static_cast<std::size_t>(p * pbs + a)] = w.V.data(p)[a + a * pbs];
    for (const auto& s : w.segments)
        for (int a = 0; a < s.count; ++a)
            w.diagQ[static_cast<std::size_t>(s.first + a)] = w.Q[static_cast<std::size_t>(s.qOffset + a + a * s.count)];
}

// Diagonals of U, V and Q set to their undamped values plus value.
void LMOptimizerSparse::setDamping(Work& w, double value)
{
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    for (int c = 0; c < w.freeCameras; ++c)
        for (int a = 0; a < cbs; ++a)
            w.U.data(c)[a + a * cbs] = w.diagU[static_cast<std::size_t>(c * cbs + a)] + value;
    for (int p = 0; p < w.freePoints; ++p)
        for (int a = 0; a < pbs; ++a)
            w.V.data(p)[a + a * pbs] = w.diagV[static_cast<std::size_t>(p * pbs + a)] + value;
    for (const auto& s : w.segments)
        for (int a = 0; a < s.count; ++a)
            w.Q[static_cast<std::size_t>(s.qOffset + a + a * s.count)] = w.diagQ[static_cast<std::size_t>(s.first + a)] + value;
}

bool LMOptimizerSparse::solveWholeSystem(Work& w, bool analyse)
{
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    double* h = w.H.valuePtr();
    const int* table = w.hTable.data();
    const int lc = lowerCount(cbs);
    const int lp = lowerCount(pbs);
    const int nPairs = static_cast<int>(pairs.size());

    std::size_t base = 0;
#pragma omp parallel for schedule(static) if (threaded())
    for (int c = 0; c < w.freeCameras; ++c) {
        const double* u = w.U.data(c);
        std::size_t t = base + static_cast<std::size_t>(c) * lc;
        for (int a = 0; a < cbs; ++a)
            for (int b = 0; b <= a; ++b)
                h[table[t++]] = u[a + b * cbs];
    }
    base += static_cast<std::size_t>(w.freeCameras) * lc;
#pragma omp parallel for schedule(static) if (threaded())
    for (int p = 0; p < w.freePoints; ++p) {
        const double* v = w.V.data(p);
        std::size_t t = base + static_cast<std::size_t>(p) * lp;
        for (int a = 0; a < pbs; ++a)
            for (int b = 0; b <= a; ++b)
                h[table[t++]] = v[a + b * pbs];
    }
    base += static_cast<std::size_t>(w.freePoints) * lp;
    for (const auto& s : w.segments) {
        const double* q = w.Q.data() + s.qOffset;
        for (int a = 0; a < s.count; ++a)
            for (int b = 0; b <= a; ++b)
                h[table[base++]] = q[a + b * s.count];
    }
#pragma omp parallel for schedule(static) if (threaded())
    for (int k = 0; k < nPairs; ++k) {
        const double* wb = w.W.data(k);
        std::size_t t = base + static_cast<std::size_t>(k) * cbs * pbs;
        for (int a = 0; a < cbs; ++a)
            for (int b = 0; b < pbs; ++b)
                h[table[t++]] = wb[a + b * cbs];
    }
    base += static_cast<std::size_t>(nPairs) * cbs * pbs;
    for (int c = 0; c < w.freeCameras; ++c) {
        const int cam = c + fixedCameras;
        const int segCount = w.camSegCount[static_cast<std::size_t>(cam)];
        if (segCount == 0)
            continue;
        const double* d = w.D.data() + w.dOffset[static_cast<std::size_t>(c)];
        for (int a = 0; a < cbs; ++a)
            for (int j = 0; j < segCount; ++j)
                h[table[base++]] = d[a + j * cbs];
    }
    const std::size_t eBase = base;
#pragma omp parallel for schedule(static) if (threaded())
    for (int p = 0; p < w.freePoints; ++p) {
        for (int k = w.ptSegStart[static_cast<std::size_t>(p)]; k < w.ptSegStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const int count = w.segments[static_cast<std::size_t>(w.ptSegId[static_cast<std::size_t>(k)])].count;
            const std::size_t offset = static_cast<std::size_t>(w.ptSegOffset[static_cast<std::size_t>(k)]);
            const double* e = w.E.data() + offset;
            std::size_t t = eBase + offset;
            for (int b = 0; b < pbs; ++b)
                for (int j = 0; j < count; ++j)
                    h[table[t++]] = e[b + j * pbs];
        }
    }

    if (analyse || !w.analysed) {
        w.solver.analyzeOrdered(w.H);
        w.analysed = true;
    }
    w.solver.factorize(w.H);
    if (w.solver.info() != Eigen::Success)
        return false;
    w.permuted.resize(w.total);
    for (int i = 0; i < w.total; ++i)
        w.permuted[w.wholePos[static_cast<std::size_t>(i)]] = w.g[i];
    const Eigen::VectorXd x = w.solver.solve(w.permuted);
    if (w.solver.info() != Eigen::Success)
        return false;
    for (int i = 0; i < w.total; ++i)
        w.delta[i] = x[w.wholePos[static_cast<std::size_t>(i)]];
    return w.delta.allFinite();
}

bool LMOptimizerSparse::solveSchur(Work& w, bool analyse)
{
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int nPairs = static_cast<int>(pairs.size());
    const int nc = w.cameraParams + w.freeIntrinsics;
    const int np = w.pointParams;

    // Inverted point blocks.
#pragma omp parallel for schedule(static) if (threaded())
    for (int p = 0; p < w.freePoints; ++p) {
        Eigen::Map<const Eigen::MatrixXd> v(w.V.data(p), pbs, pbs);
        Eigen::Map<Eigen::MatrixXd> vi(w.Vinv.data(p), pbs, pbs);
        if (pbs == 3) {
            Eigen::Matrix3d m = v;
            vi = m.inverse();
        } else {
            vi = v.ldlt().solve(Eigen::MatrixXd::Identity(pbs, pbs));
        }
    }

    // A: U lower triangles, Q lower triangles, D.
    {
        double* a = w.A.valuePtr();
        std::size_t t = 0;
        for (int c = 0; c < w.freeCameras; ++c) {
            const double* u = w.U.data(c);
            for (int i = 0; i < cbs; ++i)
                for (int j = 0; j <= i; ++j)
                    a[w.aTable[t++]] = u[i + j * cbs];
        }
        for (const auto& s : w.segments) {
            const double* q = w.Q.data() + s.qOffset;
            for (int i = 0; i < s.count; ++i)
                for (int j = 0; j <= i; ++j)
                    a[w.aTable[t++]] = q[i + j * s.count];
        }
        for (int c = 0; c < w.freeCameras; ++c) {
            const int cam = c + fixedCameras;
            const int segCount = w.camSegCount[static_cast<std::size_t>(cam)];
            const double* d = w.D.data() + (segCount ? w.dOffset[static_cast<std::size_t>(c)] : 0);
            for (int i = 0; i < cbs && segCount; ++i)
                for (int j = 0; j < segCount; ++j)
                    a[w.aTable[t++]] = d[i + j * cbs];
        }
    }
    // B and Bt: W blocks, then E.
    {
        double* b = w.B.valuePtr();
        double* bt = w.Bt.valuePtr();
        const int* tb = w.bTable.data();
        const int* tbt = w.btTable.data();
#pragma omp parallel for schedule(static) if (threaded())
        for (int k = 0; k < nPairs; ++k) {
            const double* wb = w.W.data(k);
            std::size_t t = static_cast<std::size_t>(k) * cbs * pbs;
            for (int i = 0; i < cbs; ++i)
                for (int j = 0; j < pbs; ++j, ++t) {
                    b[tb[t]] = wb[i + j * cbs];
                    bt[tbt[t]] = wb[i + j * cbs];
                }
        }
        const std::size_t eBase = static_cast<std::size_t>(nPairs) * cbs * pbs;
#pragma omp parallel for schedule(static) if (threaded())
        for (int p = 0; p < w.freePoints; ++p) {
            for (int k = w.ptSegStart[static_cast<std::size_t>(p)]; k < w.ptSegStart[static_cast<std::size_t>(p) + 1]; ++k) {
                const int count = w.segments[static_cast<std::size_t>(w.ptSegId[static_cast<std::size_t>(k)])].count;
                const std::size_t offset = static_cast<std::size_t>(w.ptSegOffset[static_cast<std::size_t>(k)]);
                const double* e = w.E.data() + offset;
                std::size_t t = eBase + offset;
                for (int i = 0; i < pbs; ++i)
                    for (int j = 0; j < count; ++j, ++t) {
                        b[tb[t]] = e[i + j * pbs];
                        bt[tbt[t]] = e[i + j * pbs];
                    }
            }
        }
    }
    // Vinv.
    {
        double* vv = w.VinvM.valuePtr();
        const int* tv = w.vinvTable.data();
#pragma omp parallel for schedule(static) if (threaded())
        for (int p = 0; p < w.freePoints; ++p) {
            const double* vi = w.Vinv.data(p);
            std::size_t t = static_cast<std::size_t>(p) * pbs * pbs;
            for (int i = 0; i < pbs; ++i)
                for (int j = 0; j < pbs; ++j)
                    vv[tv[t++]] = vi[i + j * pbs];
        }
    }

    const Eigen::VectorXd gc = w.g.head(nc);
    const Eigen::VectorXd gp = w.g.tail(np);
    Eigen::VectorXd deltaC(nc);
    if (np > 0) {
        if (threaded()) {
            w.productM->evaluateParallel();
            w.productN->evaluateParallel();
        } else {
            w.productM->evaluate();
            w.productN->evaluate();
        }
    }
    if (nc > 0) {
        if (np > 0)
            w.rhs = gc - w.M * gp;
        else
            w.rhs = gc;
        // S = A - N on the union pattern.
        double* s = w.S.valuePtr();
        std::fill(s, s + w.S.nonZeros(), 0.0);
        const double* a = w.A.valuePtr();
        for (std::size_t k = 0; k < w.sFromA.size(); ++k)
            s[w.sFromA[k]] += a[k];
        if (np > 0) {
            const double* nv = w.N.valuePtr();
            for (std::size_t k = 0; k < w.sFromN.size(); ++k)
                s[w.sFromN[k]] -= nv[k];
        }
        if (analyse || !w.analysed) {
            w.solver.analyzeOrdered(w.S);
            w.analysed = true;
        }
        w.solver.factorize(w.S);
        if (w.solver.info() != Eigen::Success)
            return false;
        w.permuted.resize(nc);
        for (int i = 0; i < nc; ++i)
            w.permuted[w.camSidePos[static_cast<std::size_t>(i)]] = w.rhs[i];
        const Eigen::VectorXd x = w.solver.solve(w.permuted);
        if (w.solver.info() != Eigen::Success)
            return false;
        for (int i = 0; i < nc; ++i)
            deltaC[i] = x[w.camSidePos[static_cast<std::size_t>(i)]];
        w.delta.head(nc) = deltaC;
    }
    if (np > 0) {
        Eigen::VectorXd y = gp;
        if (nc > 0)
            y -= w.Bt * deltaC;
#pragma omp parallel for schedule(static) if (threaded())
        for (int p = 0; p < w.freePoints; ++p) {
            Eigen::Map<const Eigen::MatrixXd> vi(w.Vinv.data(p), pbs, pbs);
            w.delta.segment(nc + p * pbs, pbs) = vi * y.segment(p * pbs, pbs);
        }
    }
    return w.delta.allFinite();
}

void LMOptimizerSparse::unpackDelta(Work& w)
{
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int nc = w.cameraParams;
    const int pOff = useSchur ? nc + w.freeIntrinsics : nc;
    const int iOff = useSchur ? nc : nc + w.pointParams;
    w.camDelta.setZero();
    w.ptDelta.setZero();
    w.intrDelta.setZero();
    for (int c = 0; c < w.freeCameras; ++c)
        w.camDelta[c + fixedCameras] = w.delta.segment(c * cbs, cbs);
    for (int p = 0; p < w.freePoints; ++p)
        w.ptDelta[p + fixedPoints] = w.delta.segment(pOff + p * pbs, pbs);
    if (w.freeIntrinsics > 0)
        w.intrDelta.tail(w.freeIntrinsics) = w.delta.segment(iOff, w.freeIntrinsics);
}

bool LMOptimizerSparse::canRun()
{
    // A mismatch was reported at construction.
    return cameraIndex && pointIndex && cameraIndex->size() == pointIndex->size();
}

bool LMOptimizerSparse::hasFreeParameters()
{
    return cameraCount > std::max(fixedCameras, 0) || pointCount > std::max(fixedPoints, 0) ||
           intrinsicCount > std::max(fixedIntrinsics, 0);
}

void LMOptimizerSparse::endRun()
{
    work.reset();
}

void LMOptimizerSparse::beginRun()
{
    work.reset(new Work);
    Work& w = *work;
    w.freeCameras = std::max(cameraCount - std::max(fixedCameras, 0), 0);
    w.freePoints = std::max(pointCount - std::max(fixedPoints, 0), 0);
    w.freeIntrinsics = std::max(intrinsicCount - std::max(fixedIntrinsics, 0), 0);
    observationCount = static_cast<int>(cameraIndex->size());
    if (weights.size() != observationCount)
        weights = Eigen::VectorXd::Ones(observationCount);

    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int od = observationDim;
    const int nObs = observationCount;
    w.cameraParams = w.freeCameras * cbs;
    w.pointParams = w.freePoints * pbs;
    w.total = w.cameraParams + w.pointParams + w.freeIntrinsics;

    buildBlockStructure(w);

    w.residuals.resize(nObs, od);
    w.trial.resize(nObs, od);
    w.camJ.resize(nObs, od, cbs);
    w.ptJ.resize(nObs, od, pbs);
    w.intrJ.assign(w.intrOffset.back(), 0.0);
    w.U.resize(w.freeCameras, cbs, cbs);
    w.V.resize(w.freePoints, pbs, pbs);
    w.W.resize(static_cast<int>(pairs.size()), cbs, pbs);
    w.Q.assign(static_cast<std::size_t>(w.qSize), 0.0);
    w.D.assign(static_cast<std::size_t>(w.dSize), 0.0);
    w.E.assign(static_cast<std::size_t>(w.eSize), 0.0);
    w.qPartialOffset.assign(static_cast<std::size_t>(cameraCount), 0);
    {
        int size = 0;
        for (int c = 0; c < cameraCount; ++c) {
            w.qPartialOffset[static_cast<std::size_t>(c)] = size;
            const int n = w.camSegCount[static_cast<std::size_t>(c)];
            size += n * n;
        }
        w.qPartial.assign(static_cast<std::size_t>(size), 0.0);
        w.gPartial.assign(static_cast<std::size_t>(size), 0.0);
    }
    w.camGrad.resize(w.freeCameras, cbs);
    w.ptGrad.resize(w.freePoints, pbs);
    w.intrGrad = Eigen::VectorXd::Zero(w.freeIntrinsics);
    w.g = Eigen::VectorXd::Zero(w.total);
    w.delta = Eigen::VectorXd::Zero(w.total);
    w.camDelta.resize(cameraCount, cbs);
    w.ptDelta.resize(pointCount, pbs);
    w.intrDelta = Eigen::VectorXd::Zero(intrinsicCount);
    w.diagU.assign(static_cast<std::size_t>(w.cameraParams), 0.0);
    w.diagV.assign(static_cast<std::size_t>(w.pointParams), 0.0);
    w.diagQ.assign(static_cast<std::size_t>(w.freeIntrinsics), 0.0);

    if (useSchur) {
        w.Vinv.resize(w.freePoints, pbs, pbs);
        const int nc = w.cameraParams + w.freeIntrinsics;
        if (w.pointParams > 0) {
            w.productM.reset(new SerializedSparseMatrixProduct(&w.B, &w.VinvM, &w.M, false));
            w.productN.reset(new SerializedSparseMatrixProduct(&w.M, &w.Bt, &w.N, true));
        } else {
            w.N.resize(nc, nc);
        }
        // S on the union of the patterns of A and N, in elimination order.
        {
            SpMat sum = w.A + w.N;
            sum.makeCompressed();
            std::vector<int> fromA, fromN, table;
            mapSubPattern(sum, w.A, fromA);
            mapSubPattern(sum, w.N, fromN);
            EntryList entries;
            entries.reserve(static_cast<std::size_t>(sum.nonZeros()));
            for (int j = 0; j < sum.outerSize(); ++j)
                for (SpMat::InnerIterator it(sum, j); it; ++it) {
                    const int r = w.camSidePos[static_cast<std::size_t>(it.row())];
                    const int c = w.camSidePos[static_cast<std::size_t>(it.col())];
                    entries.add(std::min(r, c), std::max(r, c));
                }
            buildWithTable(w.S, nc, nc, entries, table);
            w.sFromA.resize(fromA.size());
            for (std::size_t k = 0; k < fromA.size(); ++k)
                w.sFromA[k] = table[static_cast<std::size_t>(fromA[k])];
            w.sFromN.resize(fromN.size());
            for (std::size_t k = 0; k < fromN.size(); ++k)
                w.sFromN[k] = table[static_cast<std::size_t>(fromN[k])];
        }
        w.rhs = Eigen::VectorXd::Zero(nc);
    }
}

double LMOptimizerSparse::evaluateError()
{
    double error = 0.0;
    evaluateResiduals(*work, work->residuals, error);
    return error;
}

void LMOptimizerSparse::acceptTrial()
{
    std::swap(work->residuals, work->trial);
}

void LMOptimizerSparse::linearize()
{
    Work& w = *work;
    double* r = w.residuals.data(0);
    const std::size_t n = static_cast<std::size_t>(observationCount) * observationDim;
    for (std::size_t k = 0; k < n; ++k)
        r[k] = -r[k];
    if (threaded())
        computeJacobiansParallel(w);
    else
        computeJacobians(w);
    buildNormalEquations(w);
}

double LMOptimizerSparse::gradientMaxNorm() const
{
    return work->g.size() > 0 ? work->g.cwiseAbs().maxCoeff() : 0.0;
}

double LMOptimizerSparse::largestNormalDiagonal() const
{
    double maxDiag = -1e30;
    for (double v : work->diagU)
        maxDiag = std::max(maxDiag, v);
    for (double v : work->diagV)
        maxDiag = std::max(maxDiag, v);
    for (double v : work->diagQ)
        maxDiag = std::max(maxDiag, v);
    return maxDiag;
}

bool LMOptimizerSparse::solveStep(double value)
{
    Work& w = *work;
    setDamping(w, value);
    return useSchur ? solveSchur(w, !w.analysed) : solveWholeSystem(w, !w.analysed);
}

double LMOptimizerSparse::stepNorm() const
{
    return work->delta.norm();
}

double LMOptimizerSparse::applyStepAndEvaluate()
{
    Work& w = *work;
    unpackDelta(w);
    if (w.freeCameras > 0)
        updateCameras(w.camDelta);
    if (w.freePoints > 0)
        updatePoints(w.ptDelta);
    if (w.freeIntrinsics > 0)
        updateIntrinsics(w.intrDelta);
    double error = 0.0;
    evaluateResiduals(w, w.trial, error);
    return error;
}

void LMOptimizerSparse::logIteration(double error)
{
    VeskCore::logLine("SparseLM: Iteration = ", iteration, " In. MSE = ", error / observationCount, " Lambda = ",
                      lambda);
}

void LMOptimizerSparse::logTrial(double newError, double, double rho, bool accepted)
{
    VeskCore::logLine("   Final MSE = ", newError / observationCount, " rho = ", rho,
                      accepted ? " (Decreasing Lambda) " : " (Increasing Lambda) ");
}

} // namespace VeskSBA
