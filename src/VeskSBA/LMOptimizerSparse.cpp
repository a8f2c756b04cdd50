#include "VeskSBA/LMOptimizerSparse.h"

#include "VeskSBA/internal/EnvelopeCholesky.h"
#include "VeskSBA/internal/SparseBlockLayout.h"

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
#include <type_traits>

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

// Small dense blocks, column-major. A size template argument above 0 fixes
// that size at compile time (the bundle optimiser's 2 x 6 and 2 x 3 blocks);
// 0 takes the size given at run time.
template <int R, int N, int M>
inline void addTransposeProduct(double* out, int ld, const double* x, const double* y, int rows_, int n_, int m_)
{
    const int rows = R > 0 ? R : rows_;
    const int n = N > 0 ? N : n_;
    const int m = M > 0 ? M : m_;
    for (int b = 0; b < m; ++b) {
        const double* yb = y + b * rows;
        for (int a = 0; a < n; ++a) {
            const double* xa = x + a * rows;
            double s = 0.0;
            for (int r = 0; r < rows; ++r)
                s += xa[r] * yb[r];
            out[a + b * ld] += s;
        }
    }
}

// The upper triangle (a <= b) of addTransposeProduct with y = x; the lower one
// is left for mirrorUpper. A product and its transpose sum the same terms, so
// the mirrored values are those of the full product.
template <int R, int N>
inline void addTransposeProductUpper(double* out, int ld, const double* x, int rows_, int n_)
{
    const int rows = R > 0 ? R : rows_;
    const int n = N > 0 ? N : n_;
    for (int b = 0; b < n; ++b) {
        const double* xb = x + b * rows;
        for (int a = 0; a <= b; ++a) {
            const double* xa = x + a * rows;
            double s = 0.0;
            for (int r = 0; r < rows; ++r)
                s += xa[r] * xb[r];
            out[a + b * ld] += s;
        }
    }
}

// Copies the upper triangle of an n x n block into its lower one.
inline void mirrorUpper(double* out, int ld, int n)
{
    for (int b = 0; b < n; ++b)
        for (int a = b + 1; a < n; ++a)
            out[a + b * ld] = out[b + a * ld];
}

// out(a) += sum_r x(r, a) e(r).
template <int R, int N>
inline void addTransposeVector(double* out, const double* x, const double* e, int rows_, int n_)
{
    const int rows = R > 0 ? R : rows_;
    const int n = N > 0 ? N : n_;
    for (int a = 0; a < n; ++a) {
        const double* xa = x + a * rows;
        double s = 0.0;
        for (int r = 0; r < rows; ++r)
            s += xa[r] * e[r];
        out[a] += s;
    }
}

// Calls f with std::integral_constant<int, S> for a run-time size S of 1 to 8
// (an intrinsic segment's), with 0 beyond: the kernels above with that size
// fixed at compile time, their sums term by term the same.
template <typename F>
inline void withSegmentSize(int size, F&& f)
{
    switch (size) {
    case 1: return f(std::integral_constant<int, 1>());
    case 2: return f(std::integral_constant<int, 2>());
    case 3: return f(std::integral_constant<int, 3>());
    case 4: return f(std::integral_constant<int, 4>());
    case 5: return f(std::integral_constant<int, 5>());
    case 6: return f(std::integral_constant<int, 6>());
    case 7: return f(std::integral_constant<int, 7>());
    case 8: return f(std::integral_constant<int, 8>());
    default: return f(std::integral_constant<int, 0>());
    }
}

// One block of the reduced system: column i (i < ra) gets, in its rows from
// row on, column[j] -= sum_k t(i, k) b(j, k) for j < rb, or only j <= i on
// the diagonal. t holds ra rows of pbs values; b is rb x pbs, column-major.
template <int RB, int P>
inline void subtractBlock(double* const* columns, int row, const double* __restrict t, const double* __restrict b, int ra,
                          int rb_, int pbs_, bool diagonal)
{
    const int rb = RB > 0 ? RB : rb_;
    const int pbs = P > 0 ? P : pbs_;
    for (int i = 0; i < ra; ++i) {
        double* __restrict col = columns[i] + row;
        const double* ti = t + i * pbs;
        const int n = diagonal ? i + 1 : rb;
        if (P == 3 && RB > 0 && !diagonal) {
            using Column = Eigen::Matrix<double, (RB > 0 ? RB : 1), 1>;
            Eigen::Map<Column> c(col);
            c -= ti[0] * Eigen::Map<const Column>(b) + ti[1] * Eigen::Map<const Column>(b + rb) +
                 ti[2] * Eigen::Map<const Column>(b + 2 * rb);
            continue;
        }
        if (P == 3) {
            const double t0 = ti[0], t1 = ti[1], t2 = ti[2];
            for (int j = 0; j < n; ++j)
                col[j] -= t0 * b[j] + t1 * b[j + rb] + t2 * b[j + 2 * rb];
            continue;
        }
        for (int k = 0; k < pbs; ++k) {
            const double tk = ti[k];
            const double* bk = b + k * rb;
            for (int j = 0; j < n; ++j)
                col[j] -= tk * bk[j];
        }
    }
}

// The same with the size of b fixed at compile time for the blocks of the
// bundle optimiser (cameras 6, intrinsic segments of at most 8).
template <int P>
inline void subtractBlockOf(double* const* columns, int row, const double* t, const double* b, int ra, int rb, int pbs,
                            bool diagonal)
{
    if (diagonal)
        return subtractBlock<0, P>(columns, row, t, b, ra, rb, pbs, true);
    switch (rb) {
    case 1: return subtractBlock<1, P>(columns, row, t, b, ra, rb, pbs, false);
    case 2: return subtractBlock<2, P>(columns, row, t, b, ra, rb, pbs, false);
    case 3: return subtractBlock<3, P>(columns, row, t, b, ra, rb, pbs, false);
    case 4: return subtractBlock<4, P>(columns, row, t, b, ra, rb, pbs, false);
    case 5: return subtractBlock<5, P>(columns, row, t, b, ra, rb, pbs, false);
    case 6: return subtractBlock<6, P>(columns, row, t, b, ra, rb, pbs, false);
    case 7: return subtractBlock<7, P>(columns, row, t, b, ra, rb, pbs, false);
    case 8: return subtractBlock<8, P>(columns, row, t, b, ra, rb, pbs, false);
    default: return subtractBlock<0, P>(columns, row, t, b, ra, rb, pbs, false);
    }
}

// The damping scales every diagonal entry d of the normal matrix, as if the
// Jacobian's columns were scaled by 1 / (1 + sqrt(d)) and the damping added to
// the scaled diagonal clamped at 1e-6: parameters of any unit (a focal length
// in pixels, a distortion term, an angle) are damped alike.
inline double dampingScale(double d)
{
    const double s = 1.0 + std::sqrt(std::max(d, 0.0));
    return std::max(d, 1e-6 * s * s);
}

inline double damped(double d, double lambda)
{
    return d + lambda * dampingScale(d);
}

// Inverse of a symmetric positive block with its diagonal damped.
template <int P>
inline void invertDamped(double* out, const double* v, double value, int pbs_)
{
    const int pbs = P > 0 ? P : pbs_;
    if (pbs == 3) {
        Eigen::Matrix3d m = Eigen::Map<const Eigen::Matrix3d>(v);
        for (int k = 0; k < 3; ++k)
            m(k, k) = damped(m(k, k), value);
        Eigen::Map<Eigen::Matrix3d> inverse(out);
        inverse = m.inverse();
        return;
    }
    Eigen::MatrixXd m = Eigen::Map<const Eigen::MatrixXd>(v, pbs, pbs);
    for (int k = 0; k < pbs; ++k)
        m(k, k) = damped(m(k, k), value);
    Eigen::Map<Eigen::MatrixXd> inverse(out, pbs, pbs);
    inverse = m.ldlt().solve(Eigen::MatrixXd::Identity(pbs, pbs));
}

// How many links ahead the reduced-system build fetches a point's blocks.
constexpr int kPrefetchAhead = 3;

// Asks for the cache lines of link la's point that the build reads: the
// blocks of its links up to la and its inverted block.
inline void prefetchLink(const SparseBlockLayout& L, const double* links, const double* vinv, int la, int pbs)
{
    const int p = L.linkPoint[static_cast<std::size_t>(la)];
    const char* begin = reinterpret_cast<const char*>(links + L.pointValues[static_cast<std::size_t>(p)]);
    const char* end = reinterpret_cast<const char*>(links + L.linkOffset[static_cast<std::size_t>(la)]) +
                      sizeof(double) * static_cast<std::size_t>(L.blockSize[static_cast<std::size_t>(
                                           L.linkBlock[static_cast<std::size_t>(la)])] * pbs);
    for (const char* c = begin; c < end; c += 64)
        __builtin_prefetch(c);
    const char* v = reinterpret_cast<const char*>(vinv + static_cast<std::size_t>(p) * pbs * pbs);
    __builtin_prefetch(v);
    __builtin_prefetch(v + 64);
}

// Observations' slots written out of memory order: how far ahead their
// cache lines are fetched, and the fetch of n doubles from p for writing.
constexpr int kObservationPrefetchAhead = 8;

inline void prefetchRangeForWriting(double* p, int n)
{
    char* begin = reinterpret_cast<char*>(p);
    char* end = reinterpret_cast<char*>(p + n);
    for (char* c = begin; c < end; c += 64)
        __builtin_prefetch(c, 1);
    __builtin_prefetch(end - 1, 1);
}

} // namespace

// Working storage of one optimize call.
struct LMOptimizerSparse::Work {
    SparseBlockLayout L;

    VectorBlockArray residuals, trial;
    Eigen::VectorXd multipliers;
    // Per slot (an observation of a free point, in point order) its weighted
    // Jacobian's blocks and its residual; the most intrinsics any camera's
    // observations depend on.
    MatrixBlockArray camJ, ptJ;
    std::vector<double> intrJ;
    VectorBlockArray slotResiduals;
    int widestRange = 0;

    // Normal equations: U per free camera, V per free point, Q per segment,
    // D per free camera, and the W and transposed E blocks of the links.
    MatrixBlockArray U, V;
    std::vector<double> Q, D, links;
    std::vector<double> qPartial, gPartial;
    std::vector<int> qPartialOffset;
    VectorBlockArray camGrad, ptGrad;
    Eigen::VectorXd intrGrad, g, delta;
    VectorBlockArray camDelta, ptDelta;
    Eigen::VectorXd intrDelta;

    // Whole system: H holds the undamped values of the current linearisation
    // once filled; its diagonal is kept apart for the damping.
    SpMat H;
    std::vector<double> hDiag;
    bool hFilled = false;

    // Reduced camera system: inverted damped point blocks, the system
    // (sparse, or dense and factorised within its envelope) and the start of
    // every column.
    std::vector<double> Vinv;
    SpMat S;
    Eigen::MatrixXd denseS;
    EnvelopeCholesky envelope;
    std::vector<int> sideColumn;
    Eigen::VectorXd rhs, side;

    // Point-major build of the reduced system (see buildReducedSystem): the
    // free points in chunkCount fixed ranges, each summed into its own copy
    // of the system's values and of the right-hand side; the row where the
    // earlier block of every link pair starts in the later block's columns.
    bool pointMajor = false;
    int chunkCount = 0;
    std::size_t sValues = 0;
    std::vector<int> chunkStart;
    std::vector<std::size_t> pairBase;
    std::vector<int> pairRow;
    std::vector<double> partialS, partialSide;

    // The damping of the last solve.
    double damping = 0.0;

    Solver solver;
    bool analysed = false;
    Eigen::VectorXd permuted;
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

double LMOptimizerSparse::errorOffset(const VectorBlockArray&, const Eigen::VectorXd&)
{
    return 0.0;
}

void LMOptimizerSparse::getIntrinsicRange(int, int& first, int& count) const
{
    first = 0;
    count = intrinsicCount;
}

// The weighted derivatives of observation i into cb, pb and ib (its
// camera's range of intrinsics), those of a held camera, point or intrinsic
// zero; false, with nothing written, when the observation depends on
// nothing free.
bool LMOptimizerSparse::jacobianOfObservation(Work& w, int i, double* cbData, double* pbData, double* ibData)
{
    const SparseBlockLayout& L = w.L;
    const int c = (*cameraIndex)[static_cast<std::size_t>(i)];
    const int p = (*pointIndex)[static_cast<std::size_t>(i)];
    const bool camFree = c >= fixedCameras;
    const bool ptFree = p >= fixedPoints;
    const int rangeCount = L.camRangeCount[static_cast<std::size_t>(c)];
    const int clip = L.camClip[static_cast<std::size_t>(c)];
    // With its camera and point held an observation still depends on the
    // camera's free intrinsics.
    if (!camFree && !ptFree && rangeCount <= clip)
        return false;
    const int od = observationDim;
    BlockMap cb(cbData, od, cameraBlockSize);
    BlockMap pb(pbData, od, pointBlockSize);
    BlockMap ib(ibData, od, rangeCount);
    computeWeightedJacobian(cb, pb, ib, c, p, i, w.multipliers[i]);
    if (!camFree)
        cb.setZero();
    if (!ptFree)
        pb.setZero();
    if (clip > 0)
        ib.leftCols(clip).setZero();
    return true;
}

void LMOptimizerSparse::computeWeightedJacobian(BlockMap cameraBlock, BlockMap pointBlock, BlockMap intrinsicBlock,
                                                int camera, int point, int observation, double weight)
{
    computeJacobian(cameraBlock, pointBlock, intrinsicBlock, camera, point, observation);
    cameraBlock *= weight;
    pointBlock *= weight;
    intrinsicBlock *= weight;
}

void LMOptimizerSparse::evaluateResiduals(Work& w, VectorBlockArray& residuals, double& error)
{
    if (multithreaded)
        computeResidualsParallel(residuals);
    else
        computeResiduals(residuals);
    computeWeights(residuals, w.multipliers);
    const double offset = errorOffset(residuals, w.multipliers);
    const int nObs = observationCount;
    const int od = observationDim;
    const int chunks = (nObs + kChunk - 1) / kChunk;
    std::vector<double> partial(static_cast<std::size_t>(chunks), 0.0);
    const Eigen::VectorXd& m = w.multipliers;
    // One sum per chunk, added in chunk order: threads do not change it.
#pragma omp parallel for schedule(static) if (chunks > 1 && threaded())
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
    error = offset;
    for (double v : partial)
        error += v;
}

// The weighted Jacobians, the gradient blocks and the normal-equation blocks
// from the negated weighted residuals, shared out over the threads of the
// enclosing parallel region. Every block is summed by one thread in
// observation order, so threads do not change the result.
//
// Camera by camera, each observation's derivatives are computed and its
// camera's blocks summed; those of a free point's observation are kept,
// with its residual, at its slot (in point order). The points' blocks are
// then summed from the slots, which each point reads in memory order.
template <int OD, int CBS, int PBS>
void LMOptimizerSparse::buildNormalEquationsOf(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int od = OD > 0 ? OD : observationDim;
    const int cbs = CBS > 0 ? CBS : cameraBlockSize;
    const int pbs = PBS > 0 ? PBS : pointBlockSize;

    // Cameras: U, camera gradient, D, and the per-camera parts of Q and the
    // intrinsic gradient (every camera, held ones included), each summed in
    // the thread's own buffers and stored once: the blocks of neighbouring
    // cameras share cache lines, and the threads summing them in place took
    // those lines from each other at every observation.
    std::vector<double> sums;
    // The blocks of two held points' observations in turn.
    const std::size_t rowsSize = static_cast<std::size_t>(od) * (cbs + pbs + w.widestRange);
    std::vector<double> scratch(2 * rowsSize);
#pragma omp for schedule(dynamic, 1)
    for (int n = 0; n < cameraCount; ++n) {
        const int cam = L.camOrder[static_cast<std::size_t>(n)];
        const bool free = cam >= fixedCameras;
        const int fc = cam - fixedCameras;
        const int segCount = L.camSegCount[static_cast<std::size_t>(cam)];
        const int clip = L.camClip[static_cast<std::size_t>(cam)];
        const bool hasU = free, hasD = free && segCount > 0, hasQ = segCount > 0;
        const std::size_t uSize = static_cast<std::size_t>(cbs) * cbs;
        const std::size_t dSize = static_cast<std::size_t>(cbs) * segCount;
        const std::size_t qSize = static_cast<std::size_t>(segCount) * segCount;
        sums.assign(uSize + cbs + dSize + qSize + segCount, 0.0);
        double* u = sums.data();
        double* gc = u + uSize;
        double* d = gc + cbs;
        double* qp = d + dSize;
        double* gp = qp + qSize;
        auto add = [&](const double* jc, const double* ji, const double* e) {
            if (hasU) {
                addTransposeProductUpper<OD, CBS>(u, cbs, jc, od, cbs);
                addTransposeVector<OD, CBS>(gc, jc, e, od, cbs);
            }
            if (hasD)
                withSegmentSize(segCount, [&](auto S) {
                    addTransposeProduct<OD, CBS, decltype(S)::value>(d, cbs, jc, ji, od, cbs, segCount);
                });
            if (hasQ) {
                withSegmentSize(segCount, [&](auto S) {
                    addTransposeProductUpper<OD, decltype(S)::value>(qp, segCount, ji, od, segCount);
                    addTransposeVector<OD, decltype(S)::value>(gp, ji, e, od, segCount);
                });
            }
        };
        // An observation's blocks are summed once the next one's are
        // computed: read at once, values just stored in pieces wait for
        // those stores to complete.
        const double* lastCam = nullptr;
        const double* lastIntr = nullptr;
        const double* lastResidual = nullptr;
        const int obsBegin = L.camObsStart[static_cast<std::size_t>(cam)];
        const int obsEnd = L.camObsStart[static_cast<std::size_t>(cam) + 1];
        for (int k = obsBegin; k < obsEnd; ++k) {
            if (k + kObservationPrefetchAhead < obsEnd) {
                const int ahead = L.obsSlot[static_cast<std::size_t>(L.camObs[static_cast<std::size_t>(k + kObservationPrefetchAhead)])];
                if (ahead >= 0) {
                    prefetchRangeForWriting(w.camJ.data(ahead), od * cbs);
                    prefetchRangeForWriting(w.ptJ.data(ahead), od * pbs);
                    prefetchRangeForWriting(w.slotResiduals.data(ahead), od);
                    if (segCount > 0)
                        prefetchRangeForWriting(w.intrJ.data() + L.slotIntrOffset[static_cast<std::size_t>(ahead)],
                                                od * L.camRangeCount[static_cast<std::size_t>(cam)]);
                }
            }
            const int i = L.camObs[static_cast<std::size_t>(k)];
            const int slot = L.obsSlot[static_cast<std::size_t>(i)];
            double* jc;
            double* jp;
            double* ji;
            if (slot >= 0) {
                jc = w.camJ.data(slot);
                jp = w.ptJ.data(slot);
                ji = w.intrJ.data() + L.slotIntrOffset[static_cast<std::size_t>(slot)];
            } else {
                jc = scratch.data() + (k & 1) * rowsSize;
                jp = jc + od * cbs;
                ji = jp + od * pbs;
            }
            const bool computed = jacobianOfObservation(w, i, jc, jp, ji);
            const double* e = w.residuals.data(i);
            if (computed && slot >= 0) {
                double* kept = w.slotResiduals.data(slot);
                for (int r = 0; r < od; ++r)
                    kept[r] = e[r];
            }
            if (lastCam)
                add(lastCam, lastIntr, lastResidual);
            lastCam = computed ? jc : nullptr;
            lastIntr = ji + clip * od;
            lastResidual = e;
        }
        if (lastCam)
            add(lastCam, lastIntr, lastResidual);
        if (hasU) {
            mirrorUpper(u, cbs, cbs);
            std::copy(u, u + uSize, w.U.data(fc));
            std::copy(gc, gc + cbs, w.camGrad.data(fc));
        }
        if (hasD)
            std::copy(d, d + dSize, w.D.data() + L.dOffset[static_cast<std::size_t>(fc)]);
        if (hasQ) {
            mirrorUpper(qp, segCount, segCount);
            const std::size_t offset = static_cast<std::size_t>(w.qPartialOffset[static_cast<std::size_t>(cam)]);
            std::copy(qp, qp + qSize, w.qPartial.data() + offset);
            std::copy(gp, gp + segCount, w.gPartial.data() + offset);
        }
    }

    // Points: V, the point gradient, and the blocks of the point's links
    // (W with every free camera, the transpose of E with every segment).
#pragma omp for schedule(dynamic, 64)
    for (int p = 0; p < L.freePoints; ++p) {
        double* v = w.V.data(p);
        double* gpnt = w.ptGrad.data(p);
        std::fill(v, v + pbs * pbs, 0.0);
        std::fill(gpnt, gpnt + pbs, 0.0);
        std::fill(w.links.data() + L.pointValues[static_cast<std::size_t>(p)],
                  w.links.data() + L.pointValues[static_cast<std::size_t>(p) + 1], 0.0);
        for (int k = L.ptObsStart[static_cast<std::size_t>(p)]; k < L.ptObsStart[static_cast<std::size_t>(p) + 1]; ++k) {
            const std::size_t slot = static_cast<std::size_t>(k);
            const double* jp = w.ptJ.data(k);
            addTransposeProductUpper<OD, PBS>(v, pbs, jp, od, pbs);
            addTransposeVector<OD, PBS>(gpnt, jp, w.slotResiduals.data(k), od, pbs);
            const int camLink = L.slotCamLink[slot];
            if (camLink >= 0)
                addTransposeProduct<OD, CBS, PBS>(w.links.data() + L.linkOffset[static_cast<std::size_t>(camLink)], cbs,
                                                  w.camJ.data(k), jp, od, cbs, pbs);
            const int segLink = L.slotSegLink[slot];
            if (segLink >= 0) {
                const int cam = L.slotCamera[slot];
                const int count = L.segments[static_cast<std::size_t>(L.camSeg[static_cast<std::size_t>(cam)])].count;
                const double* ji = w.intrJ.data() + L.slotIntrOffset[slot] + L.camClip[static_cast<std::size_t>(cam)] * od;
                double* e = w.links.data() + L.linkOffset[static_cast<std::size_t>(segLink)] +
                            L.camSegOffset[static_cast<std::size_t>(cam)];
                const int segCount = L.camSegCount[static_cast<std::size_t>(cam)];
                withSegmentSize(segCount, [&](auto S) {
                    addTransposeProduct<OD, decltype(S)::value, PBS>(e, count, ji, jp, od, segCount, pbs);
                });
            }
        }
        mirrorUpper(v, pbs, pbs);
    }
}

void LMOptimizerSparse::buildNormalEquations(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const bool fixedSizes = observationDim == 2 && cbs == 6 && pbs == 3;
#pragma omp parallel if (threaded())
    {
        if (fixedSizes)
            buildNormalEquationsOf<2, 6, 3>(w);
        else
            buildNormalEquationsOf<0, 0, 0>(w);
    }

    // Q and the intrinsic gradient: the per-camera parts in camera order.
    std::fill(w.Q.begin(), w.Q.end(), 0.0);
    w.intrGrad.setZero();
    for (int cam = 0; cam < cameraCount; ++cam) {
        const int segCount = L.camSegCount[static_cast<std::size_t>(cam)];
        if (segCount == 0)
            continue;
        const auto& s = L.segments[static_cast<std::size_t>(L.camSeg[static_cast<std::size_t>(cam)])];
        const int offset = L.camSegOffset[static_cast<std::size_t>(cam)];
        const double* qp = w.qPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)];
        const double* gp = w.gPartial.data() + w.qPartialOffset[static_cast<std::size_t>(cam)];
        double* q = w.Q.data() + s.qOffset;
        for (int b = 0; b < segCount; ++b) {
            for (int a = 0; a < segCount; ++a)
                q[(offset + a) + (offset + b) * s.count] += qp[a + b * segCount];
            w.intrGrad[s.first + offset + b] += gp[b];
        }
    }

    // Full gradient in the mode's order.
    const int nc = L.cameraParams;
    for (int c = 0; c < L.freeCameras; ++c)
        w.g.segment(c * cbs, cbs) = w.camGrad[c];
    const int pOff = useSchur ? nc + L.freeIntrinsics : nc;
    const int iOff = useSchur ? nc : nc + L.pointParams;
    for (int p = 0; p < L.freePoints; ++p)
        w.g.segment(pOff + p * pbs, pbs) = w.ptGrad[p];
    if (L.freeIntrinsics > 0)
        w.g.segment(iOff, L.freeIntrinsics) = w.intrGrad;
}

// The camera-side part of column i of block a: zeros where the pattern has
// entries, then U or Q (upper triangle, value added to the diagonal) and D.
// col is where the camera-side rows of the column start.
void LMOptimizerSparse::writeCameraSide(Work& w, int a, int i, double value, double* col)
{
    const SparseBlockLayout& L = w.L;
    const int cbs = cameraBlockSize;
    const int ra = L.blockSize[static_cast<std::size_t>(a)];
    const int begin = L.sStart[static_cast<std::size_t>(a)];
    const int end = L.sStart[static_cast<std::size_t>(a) + 1];
    for (int k = begin; k < end - 1; ++k) {
        const int row = L.sRow[static_cast<std::size_t>(k)];
        std::fill(col + row, col + row + L.blockSize[static_cast<std::size_t>(L.sBlock[static_cast<std::size_t>(k)])], 0.0);
    }
    const double* block = a < L.freeCameras
                              ? w.U.data(a)
                              : w.Q.data() + L.segments[static_cast<std::size_t>(a - L.freeCameras)].qOffset;
    double* diag = col + L.sRow[static_cast<std::size_t>(end - 1)];
    for (int j = 0; j <= i; ++j)
        diag[j] = block[j + i * ra];
    diag[i] = damped(diag[i], value);
    if (a < L.freeCameras) {
        const int cam = a + fixedCameras;
        const int segCount = L.camSegCount[static_cast<std::size_t>(cam)];
        if (segCount > 0 && L.dCameraLater[static_cast<std::size_t>(a)]) {
            const double* d = w.D.data() + L.dOffset[static_cast<std::size_t>(a)];
            double* rows = col + L.dRow[static_cast<std::size_t>(a)] + L.camSegOffset[static_cast<std::size_t>(cam)];
            for (int j = 0; j < segCount; ++j)
                rows[j] = d[i + j * cbs];
        }
        return;
    }
    const int s = a - L.freeCameras;
    for (int k = L.segCamStart[static_cast<std::size_t>(s)]; k < L.segCamStart[static_cast<std::size_t>(s) + 1]; ++k) {
        const int c = L.segCams[static_cast<std::size_t>(k)];
        const int cam = c + fixedCameras;
        const int j = i - L.camSegOffset[static_cast<std::size_t>(cam)];
        if (L.dCameraLater[static_cast<std::size_t>(c)] || j < 0 || j >= L.camSegCount[static_cast<std::size_t>(cam)])
            continue;
        const double* d = w.D.data() + L.dOffset[static_cast<std::size_t>(c)] + j * cbs;
        double* rows = col + L.dRow[static_cast<std::size_t>(c)];
        for (int r = 0; r < cbs; ++r)
            rows[r] = d[r];
    }
}

// Undamped values of the whole system, once per linearisation.
void LMOptimizerSparse::fillWholeSystem(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int pbs = pointBlockSize;
    double* h = w.H.valuePtr();
    const int* outer = w.H.outerIndexPtr();
#pragma omp parallel if (threaded())
    {
#pragma omp for schedule(static) nowait
    for (int p = 0; p < L.freePoints; ++p) {
        const double* v = w.V.data(p);
        for (int i = 0; i < pbs; ++i) {
            double* col = h + outer[p * pbs + i];
            for (int j = 0; j <= i; ++j)
                col[j] = v[j + i * pbs];
        }
    }
#pragma omp for schedule(dynamic, 4)
    for (int a = 0; a < L.blockCount; ++a) {
        const int ra = L.blockSize[static_cast<std::size_t>(a)];
        const int linkBegin = L.blockLinkStart[static_cast<std::size_t>(a)];
        const int linkEnd = L.blockLinkStart[static_cast<std::size_t>(a) + 1];
        const int firstColumn = L.pointParams + L.blockPos[static_cast<std::size_t>(a)];
        const int linkRows = pbs * (linkEnd - linkBegin);
        for (int i = 0; i < ra; ++i) {
            double* col = h + outer[firstColumn + i];
            for (int k = linkBegin; k < linkEnd; ++k) {
                const int l = L.blockLinks[static_cast<std::size_t>(k)];
                const double* b = w.links.data() + L.linkOffset[static_cast<std::size_t>(l)];
                double* rows = col + L.linkRow[static_cast<std::size_t>(l)];
                for (int j = 0; j < pbs; ++j)
                    rows[j] = b[i + j * ra];
            }
        }
        for (int i = 0; i < ra; ++i)
            writeCameraSide(w, a, i, 0.0, h + outer[firstColumn + i] + linkRows);
    }
    }
    const int n = static_cast<int>(w.H.cols());
    w.hDiag.resize(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c)
        w.hDiag[static_cast<std::size_t>(c)] = h[outer[c + 1] - 1];
    w.hFilled = true;
}

bool LMOptimizerSparse::solveWholeSystem(Work& w, double value)
{
    const SparseBlockLayout& L = w.L;
    if (!w.hFilled)
        fillWholeSystem(w);
    double* h = w.H.valuePtr();
    const int* outer = w.H.outerIndexPtr();
    const int n = static_cast<int>(w.H.cols());
    for (int c = 0; c < n; ++c)
        h[outer[c + 1] - 1] = damped(w.hDiag[static_cast<std::size_t>(c)], value);
    if (!w.analysed) {
        w.solver.analyzeOrdered(w.H);
        w.analysed = true;
    }
    w.solver.factorize(w.H);
    if (w.solver.info() != Eigen::Success)
        return false;
    // Whole-system order of g: cameras, points, intrinsics; H: points, then
    // the camera side in elimination order.
    const int nc = L.cameraParams, np = L.pointParams;
    w.permuted.resize(L.total);
    for (int i = 0; i < nc; ++i)
        w.permuted[np + L.sidePos[static_cast<std::size_t>(i)]] = w.g[i];
    for (int q = 0; q < np; ++q)
        w.permuted[q] = w.g[nc + q];
    for (int j = 0; j < L.freeIntrinsics; ++j)
        w.permuted[np + L.sidePos[static_cast<std::size_t>(nc + j)]] = w.g[nc + np + j];
    w.solver._solve_impl(w.permuted, w.permuted);
    if (w.solver.info() != Eigen::Success)
        return false;
    for (int i = 0; i < nc; ++i)
        w.delta[i] = w.permuted[np + L.sidePos[static_cast<std::size_t>(i)]];
    for (int q = 0; q < np; ++q)
        w.delta[nc + q] = w.permuted[q];
    for (int j = 0; j < L.freeIntrinsics; ++j)
        w.delta[nc + np + j] = w.permuted[np + L.sidePos[static_cast<std::size_t>(nc + j)]];
    return w.delta.allFinite();
}

// Sizes of the point chunks of the reduced system: a fixed count that does
// not depend on the threads, so that a threaded run sums exactly as a serial
// one; and at most this many values in all the chunks' copies.
constexpr int kReducedChunks = 8;
constexpr int kReducedChunkPoints = 512;
constexpr std::size_t kPartialValueLimit = std::size_t(1) << 22;

// Chooses the point-major build when the chunks' copies stay small, and lays
// out the rows of every link pair.
void LMOptimizerSparse::preparePointMajor(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int nc = L.sideParams;
    w.sValues = L.dense ? static_cast<std::size_t>(nc) * nc : L.inner.size();
    w.chunkCount = std::min(kReducedChunks, std::max(1, L.freePoints / kReducedChunkPoints));
    w.pointMajor = nc > 0 && L.freePoints > 0 && w.sValues * w.chunkCount <= kPartialValueLimit;
    if (!w.pointMajor)
        return;
    w.chunkStart.resize(static_cast<std::size_t>(w.chunkCount) + 1);
    for (int k = 0; k <= w.chunkCount; ++k)
        w.chunkStart[static_cast<std::size_t>(k)] =
            static_cast<int>(static_cast<long long>(L.freePoints) * k / w.chunkCount);
    w.pairBase.assign(static_cast<std::size_t>(L.freePoints) + 1, 0);
    for (int p = 0; p < L.freePoints; ++p) {
        const std::size_t n = static_cast<std::size_t>(L.linkStart[static_cast<std::size_t>(p) + 1] -
                                                       L.linkStart[static_cast<std::size_t>(p)]);
        w.pairBase[static_cast<std::size_t>(p) + 1] = w.pairBase[static_cast<std::size_t>(p)] + n * (n + 1) / 2;
    }
    w.pairRow.assign(w.pairBase.back(), 0);
    std::vector<int> rowOf(static_cast<std::size_t>(L.blockCount), -1);
    for (int a = 0; a < L.blockCount; ++a) {
        for (int k = L.sStart[static_cast<std::size_t>(a)]; k < L.sStart[static_cast<std::size_t>(a) + 1]; ++k)
            rowOf[static_cast<std::size_t>(L.sBlock[static_cast<std::size_t>(k)])] = L.sRow[static_cast<std::size_t>(k)];
        for (int k = L.blockLinkStart[static_cast<std::size_t>(a)]; k < L.blockLinkStart[static_cast<std::size_t>(a) + 1];
             ++k) {
            const int la = L.blockLinks[static_cast<std::size_t>(k)];
            const int p = L.linkPoint[static_cast<std::size_t>(la)];
            const int first = L.linkStart[static_cast<std::size_t>(p)];
            const std::size_t base =
                w.pairBase[static_cast<std::size_t>(p)] + static_cast<std::size_t>(la - first) * (la - first + 1) / 2;
            for (int lb = first; lb <= la; ++lb)
                w.pairRow[base + static_cast<std::size_t>(lb - first)] =
                    rowOf[static_cast<std::size_t>(L.linkBlock[static_cast<std::size_t>(lb)])];
        }
        for (int k = L.sStart[static_cast<std::size_t>(a)]; k < L.sStart[static_cast<std::size_t>(a) + 1]; ++k)
            rowOf[static_cast<std::size_t>(L.sBlock[static_cast<std::size_t>(k)])] = -1;
    }
    w.partialS.assign(w.sValues * static_cast<std::size_t>(w.chunkCount), 0.0);
    w.partialSide.assign(static_cast<std::size_t>(nc) * w.chunkCount, 0.0);
}

// The reduced system point by point (the point's blocks are read once, in
// memory order): every chunk of points subtracts its points' products from
// zeroed copies of the values and of the right-hand side; then every block
// column gets its camera-side values and the copies' sums in chunk order.
// Shared out over the threads of the enclosing parallel region.
template <int PBS>
void LMOptimizerSparse::buildReducedSystemByPoints(Work& w, double value)
{
    const SparseBlockLayout& L = w.L;
    const int pbs = PBS > 0 ? PBS : pointBlockSize;
    const int nc = L.sideParams;
    const double* links = w.links.data();
    const int* columnStart = w.sideColumn.data();
    int largest = 0, mostLinks = 0;
    for (int size : L.blockSize)
        largest = std::max(largest, size);
    for (int p = 0; p < L.freePoints; ++p)
        mostLinks = std::max(mostLinks, L.linkStart[static_cast<std::size_t>(p) + 1] - L.linkStart[static_cast<std::size_t>(p)]);
    {
        // Every link's block times the inverted point block, by rows.
        std::vector<double> t(static_cast<std::size_t>(largest) * pbs * mostLinks);
        std::vector<double*> columns(static_cast<std::size_t>(largest));
#pragma omp for schedule(dynamic, 1)
        for (int chunk = 0; chunk < w.chunkCount; ++chunk) {
            double* part = w.partialS.data() + w.sValues * static_cast<std::size_t>(chunk);
            double* side = w.partialSide.data() + static_cast<std::size_t>(nc) * chunk;
            std::fill(part, part + w.sValues, 0.0);
            std::fill(side, side + nc, 0.0);
            for (int p = w.chunkStart[static_cast<std::size_t>(chunk)]; p < w.chunkStart[static_cast<std::size_t>(chunk) + 1];
                 ++p) {
                double* vi = w.Vinv.data() + static_cast<std::size_t>(p) * pbs * pbs;
                invertDamped<PBS>(vi, w.V.data(p), value, pbs);
                const double* gp = w.g.data() + nc + p * pbs;
                const int first = L.linkStart[static_cast<std::size_t>(p)];
                const int last = L.linkStart[static_cast<std::size_t>(p) + 1];
                const int* rows = w.pairRow.data() + w.pairBase[static_cast<std::size_t>(p)];
                for (int la = first; la < last; ++la) {
                    const int a = L.linkBlock[static_cast<std::size_t>(la)];
                    const int ra = L.blockSize[static_cast<std::size_t>(a)];
                    const int posA = L.blockPos[static_cast<std::size_t>(a)];
                    const int firstA = L.blockFirst[static_cast<std::size_t>(a)];
                    const double* ba = links + L.linkOffset[static_cast<std::size_t>(la)];
                    double* ta = t.data() + static_cast<std::size_t>(la - first) * largest * pbs;
                    for (int i = 0; i < ra; ++i) {
                        double* ti = ta + static_cast<std::size_t>(i) * pbs;
                        double sum = 0.0;
                        for (int m = 0; m < pbs; ++m) {
                            double tm = 0.0;
                            for (int q = 0; q < pbs; ++q)
                                tm += ba[i + q * ra] * vi[q + m * pbs];
                            ti[m] = tm;
                            sum += tm * gp[m];
                        }
                        side[firstA + i] -= sum;
                        columns[static_cast<std::size_t>(i)] = part + columnStart[posA + i];
                    }
                    const int* pairRows = rows + static_cast<std::size_t>(la - first) * (la - first + 1) / 2;
                    for (int lb = first; lb <= la; ++lb) {
                        const int b = L.linkBlock[static_cast<std::size_t>(lb)];
                        const int rb = L.blockSize[static_cast<std::size_t>(b)];
                        const double* bb = links + L.linkOffset[static_cast<std::size_t>(lb)];
                        subtractBlockOf<PBS>(columns.data(), pairRows[lb - first], ta, bb, ra, rb, pbs, lb == la);
                    }
                }
            }
        }
        // Block column by block column: the camera-side values, then the
        // chunks' sums (in the upper triangle of a dense system) and the
        // right-hand side, in one loop so that the threads meet once.
        double* values = L.dense ? w.denseS.data() : w.S.valuePtr();
        const std::size_t stride = w.sValues;
        const int chunks = w.chunkCount;
#pragma omp for schedule(dynamic, 1)
        for (int a = 0; a < L.blockCount; ++a) {
            const int ra = L.blockSize[static_cast<std::size_t>(a)];
            const int posA = L.blockPos[static_cast<std::size_t>(a)];
            for (int i = 0; i < ra; ++i) {
                const int column = posA + i;
                const std::size_t begin = static_cast<std::size_t>(columnStart[column]);
                const std::size_t end = L.dense ? begin + static_cast<std::size_t>(column) + 1
                                                : static_cast<std::size_t>(L.outer[static_cast<std::size_t>(column) + 1]);
                writeCameraSide(w, a, i, value, values + begin);
                for (std::size_t e = begin; e < end; ++e) {
                    const double* part = w.partialS.data() + e;
                    double sum = 0.0;
                    for (int k = 0; k < chunks; ++k)
                        sum += part[static_cast<std::size_t>(k) * stride];
                    values[e] += sum;
                }
            }
            const int first = L.blockFirst[static_cast<std::size_t>(a)];
            for (int x = first; x < first + ra; ++x) {
                double sum = 0.0;
                for (int k = 0; k < chunks; ++k)
                    sum += w.partialSide[static_cast<std::size_t>(k) * nc + x];
                w.side[x] = w.g[x] + sum;
            }
        }
    }
}

// The reduced camera system S = A - B Vinv Bt and its right-hand side
// g_c - B Vinv g_p, block column by block column, shared out over the
// threads of the enclosing parallel region: the columns of every camera-side
// block are summed by one thread over the points the block links, in point
// order.
template <int PBS>
void LMOptimizerSparse::buildReducedSystem(Work& w, double value)
{
    const SparseBlockLayout& L = w.L;
    const int pbs = pointBlockSize;
    const int nc = L.sideParams;
    const double* links = w.links.data();
    double* values = L.dense ? w.denseS.data() : w.S.valuePtr();
    const int* columnStart = w.sideColumn.data();
    int largest = 0;
    for (int size : L.blockSize)
        largest = std::max(largest, size);

    {
#pragma omp for schedule(dynamic, 64)
        for (int p = 0; p < L.freePoints; ++p)
            invertDamped<PBS>(w.Vinv.data() + static_cast<std::size_t>(p) * pbs * pbs, w.V.data(p), value, pbs);

        // Where every earlier block's rows start in the columns of a; the
        // link's block times the inverted point block; the columns.
        std::vector<int> rowOf(static_cast<std::size_t>(L.blockCount), -1);
        std::vector<double> t(static_cast<std::size_t>(largest) * pbs);
        std::vector<double*> columns(static_cast<std::size_t>(largest));
#pragma omp for schedule(dynamic, 1)
        for (int a = 0; a < L.blockCount; ++a) {
            const int ra = L.blockSize[static_cast<std::size_t>(a)];
            const int posA = L.blockPos[static_cast<std::size_t>(a)];
            const int first = L.blockFirst[static_cast<std::size_t>(a)];
            for (int k = L.sStart[static_cast<std::size_t>(a)]; k < L.sStart[static_cast<std::size_t>(a) + 1]; ++k)
                rowOf[static_cast<std::size_t>(L.sBlock[static_cast<std::size_t>(k)])] = L.sRow[static_cast<std::size_t>(k)];
            for (int i = 0; i < ra; ++i) {
                columns[static_cast<std::size_t>(i)] = values + columnStart[posA + i];
                writeCameraSide(w, a, i, value, columns[static_cast<std::size_t>(i)]);
                w.side[first + i] = w.g[first + i];
            }
            const int linkEnd = L.blockLinkStart[static_cast<std::size_t>(a) + 1];
            for (int k = L.blockLinkStart[static_cast<std::size_t>(a)]; k < linkEnd; ++k) {
                // The points of a block lie far apart: fetch a later one's
                // blocks while this one is summed.
                if (k + kPrefetchAhead < linkEnd)
                    prefetchLink(L, links, w.Vinv.data(), L.blockLinks[static_cast<std::size_t>(k + kPrefetchAhead)], pbs);
                const int la = L.blockLinks[static_cast<std::size_t>(k)];
                const int p = L.linkPoint[static_cast<std::size_t>(la)];
                const double* ba = links + L.linkOffset[static_cast<std::size_t>(la)];
                const double* vi = w.Vinv.data() + static_cast<std::size_t>(p) * pbs * pbs;
                const double* gp = w.g.data() + nc + p * pbs;
                // t = the link's block times the inverted point block, by rows.
                const int P = PBS > 0 ? PBS : pbs;
                for (int i = 0; i < ra; ++i) {
                    double* ti = t.data() + static_cast<std::size_t>(i) * P;
                    double side = 0.0;
                    for (int m = 0; m < P; ++m) {
                        double sum = 0.0;
                        for (int q = 0; q < P; ++q)
                            sum += ba[i + q * ra] * vi[q + m * P];
                        ti[m] = sum;
                        side += sum * gp[m];
                    }
                    w.side[first + i] -= side;
                }
                for (int lb = L.linkStart[static_cast<std::size_t>(p)]; lb <= la; ++lb) {
                    const int b = L.linkBlock[static_cast<std::size_t>(lb)];
                    const int rb = L.blockSize[static_cast<std::size_t>(b)];
                    const double* bb = links + L.linkOffset[static_cast<std::size_t>(lb)];
                    subtractBlockOf<PBS>(columns.data(), rowOf[static_cast<std::size_t>(b)], t.data(), bb, ra, rb, pbs,
                                         lb == la);
                }
            }
            for (int k = L.sStart[static_cast<std::size_t>(a)]; k < L.sStart[static_cast<std::size_t>(a) + 1]; ++k)
                rowOf[static_cast<std::size_t>(L.sBlock[static_cast<std::size_t>(k)])] = -1;
        }
    }
}

// The camera-side step from the reduced system in w.side.
bool LMOptimizerSparse::solveCameraSide(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int nc = L.sideParams;
    if (nc == 0)
        return true;
    w.permuted.resize(nc);
    for (int i = 0; i < nc; ++i)
        w.permuted[L.sidePos[static_cast<std::size_t>(i)]] = w.side[i];
    if (L.dense) {
        if (!w.envelope.factorize(w.denseS))
            return false;
        w.envelope.solveInPlace(w.permuted);
    } else {
        if (!w.analysed) {
            w.solver.analyzeOrdered(w.S);
            w.analysed = true;
        }
        w.solver.factorize(w.S);
        if (w.solver.info() != Eigen::Success)
            return false;
        w.solver._solve_impl(w.permuted, w.permuted);
        if (w.solver.info() != Eigen::Success)
            return false;
    }
    for (int i = 0; i < nc; ++i)
        w.side[i] = w.permuted[L.sidePos[static_cast<std::size_t>(i)]];
    return true;
}

// Point steps: Vinv (g_p - sum over the links of Bt times the camera-side
// step), shared out over the threads of the enclosing parallel region.
template <int PBS>
void LMOptimizerSparse::solvePoints(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int pbs = PBS > 0 ? PBS : pointBlockSize;
    const int nc = L.sideParams;
    const double* links = w.links.data();
    std::vector<double> y(static_cast<std::size_t>(pbs));
#pragma omp for schedule(dynamic, 256)
    for (int p = 0; p < L.freePoints; ++p) {
        for (int k = 0; k < pbs; ++k)
            y[static_cast<std::size_t>(k)] = w.g[nc + p * pbs + k];
        for (int l = L.linkStart[static_cast<std::size_t>(p)]; l < L.linkStart[static_cast<std::size_t>(p) + 1]; ++l) {
            const int b = L.linkBlock[static_cast<std::size_t>(l)];
            const int rb = L.blockSize[static_cast<std::size_t>(b)];
            const double* bb = links + L.linkOffset[static_cast<std::size_t>(l)];
            const double* dc = w.side.data() + L.blockFirst[static_cast<std::size_t>(b)];
            for (int k = 0; k < pbs; ++k) {
                double s = 0.0;
                for (int i = 0; i < rb; ++i)
                    s += bb[i + k * rb] * dc[i];
                y[static_cast<std::size_t>(k)] -= s;
            }
        }
        const double* vi = w.Vinv.data() + static_cast<std::size_t>(p) * pbs * pbs;
        for (int k = 0; k < pbs; ++k) {
            double s = 0.0;
            for (int m = 0; m < pbs; ++m)
                s += vi[k + m * pbs] * y[static_cast<std::size_t>(m)];
            w.delta[nc + p * pbs + k] = s;
        }
    }
}

// One parallel region: the reduced system, its factorisation on one thread
// (a dense factorisation then runs serially inside), the point steps.
bool LMOptimizerSparse::solveReducedSystem(Work& w, double value)
{
    const bool fixedSize = pointBlockSize == 3;
    bool solved = true;
#pragma omp parallel if (threaded())
    {
        if (w.pointMajor) {
            if (fixedSize)
                buildReducedSystemByPoints<3>(w, value);
            else
                buildReducedSystemByPoints<0>(w, value);
        } else if (fixedSize) {
            buildReducedSystem<3>(w, value);
        } else {
            buildReducedSystem<0>(w, value);
        }
#pragma omp single
        {
            solved = solveCameraSide(w);
            if (solved)
                w.delta.head(w.L.sideParams) = w.side;
        }
        if (solved) {
            if (fixedSize)
                solvePoints<3>(w);
            else
                solvePoints<0>(w);
        }
    }
    return solved && w.delta.allFinite();
}

void LMOptimizerSparse::unpackDelta(Work& w)
{
    const SparseBlockLayout& L = w.L;
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int nc = L.cameraParams;
    const int pOff = useSchur ? nc + L.freeIntrinsics : nc;
    const int iOff = useSchur ? nc : nc + L.pointParams;
    w.camDelta.setZero();
    w.ptDelta.setZero();
    w.intrDelta.setZero();
    for (int c = 0; c < L.freeCameras; ++c)
        w.camDelta[c + fixedCameras] = w.delta.segment(c * cbs, cbs);
    for (int p = 0; p < L.freePoints; ++p)
        w.ptDelta[p + fixedPoints] = w.delta.segment(pOff + p * pbs, pbs);
    if (L.freeIntrinsics > 0)
        w.intrDelta.tail(L.freeIntrinsics) = w.delta.segment(iOff, L.freeIntrinsics);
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
    observationCount = static_cast<int>(cameraIndex->size());
    if (weights.size() != observationCount)
        weights = Eigen::VectorXd::Ones(observationCount);

    SparseBlockLayout::Problem problem;
    problem.observationDim = observationDim;
    problem.cameraBlockSize = cameraBlockSize;
    problem.pointBlockSize = pointBlockSize;
    problem.cameraCount = cameraCount;
    problem.pointCount = pointCount;
    problem.intrinsicCount = intrinsicCount;
    problem.fixedCameras = fixedCameras;
    problem.fixedPoints = fixedPoints;
    problem.fixedIntrinsics = fixedIntrinsics;
    problem.cameraIndex = cameraIndex;
    problem.pointIndex = pointIndex;
    problem.schur = useSchur;
    problem.intrinsicRanges.assign(static_cast<std::size_t>(cameraCount), {0, 0});
    if (intrinsicCount > 0)
        for (int c = 0; c < cameraCount; ++c)
            getIntrinsicRange(c, problem.intrinsicRanges[static_cast<std::size_t>(c)].first,
                              problem.intrinsicRanges[static_cast<std::size_t>(c)].second);
    w.L.build(problem, pairs, pairIndex);
    const SparseBlockLayout& L = w.L;

    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int od = observationDim;
    const int nObs = observationCount;
    w.residuals.resize(nObs, od);
    w.trial.resize(nObs, od);
    const int slots = static_cast<int>(L.ptObs.size());
    w.camJ.resize(slots, od, cbs);
    w.ptJ.resize(slots, od, pbs);
    w.intrJ.assign(L.slotIntrOffset.back(), 0.0);
    w.slotResiduals.resize(slots, od);
    w.widestRange = 0;
    for (int count : L.camRangeCount)
        w.widestRange = std::max(w.widestRange, count);
    w.U.resize(L.freeCameras, cbs, cbs);
    w.V.resize(L.freePoints, pbs, pbs);
    w.Q.assign(static_cast<std::size_t>(L.qSize), 0.0);
    w.D.assign(static_cast<std::size_t>(L.dSize), 0.0);
    w.links.assign(L.linkValues, 0.0);
    w.qPartialOffset.assign(static_cast<std::size_t>(cameraCount), 0);
    int partial = 0;
    for (int c = 0; c < cameraCount; ++c) {
        w.qPartialOffset[static_cast<std::size_t>(c)] = partial;
        const int n = L.camSegCount[static_cast<std::size_t>(c)];
        partial += n * n;
    }
    w.qPartial.assign(static_cast<std::size_t>(partial), 0.0);
    w.gPartial.assign(static_cast<std::size_t>(partial), 0.0);
    w.camGrad.resize(L.freeCameras, cbs);
    w.ptGrad.resize(L.freePoints, pbs);
    w.intrGrad = Eigen::VectorXd::Zero(L.freeIntrinsics);
    w.g = Eigen::VectorXd::Zero(L.total);
    w.delta = Eigen::VectorXd::Zero(L.total);
    w.camDelta.resize(cameraCount, cbs);
    w.ptDelta.resize(pointCount, pbs);
    w.intrDelta = Eigen::VectorXd::Zero(intrinsicCount);

    auto compressed = [&L](SpMat& m, int n) {
        m.resize(n, n);
        m.resizeNonZeros(static_cast<Eigen::Index>(L.inner.size()));
        std::copy(L.outer.begin(), L.outer.end(), m.outerIndexPtr());
        std::copy(L.inner.begin(), L.inner.end(), m.innerIndexPtr());
        std::fill(m.valuePtr(), m.valuePtr() + L.inner.size(), 0.0);
    };
    if (!useSchur) {
        compressed(w.H, L.total);
        return;
    }
    const int nc = L.sideParams;
    w.Vinv.assign(static_cast<std::size_t>(L.freePoints) * pbs * pbs, 0.0);
    w.side = Eigen::VectorXd::Zero(nc);
    w.sideColumn.assign(static_cast<std::size_t>(nc), 0);
    if (L.dense) {
        w.denseS = Eigen::MatrixXd::Zero(nc, nc);
        w.envelope.setEnvelope(L.envelopeFirst);
        for (int c = 0; c < nc; ++c)
            w.sideColumn[static_cast<std::size_t>(c)] = c * nc;
    } else {
        compressed(w.S, nc);
        std::copy(L.outer.begin(), L.outer.end() - 1, w.sideColumn.begin());
    }
    preparePointMajor(w);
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
    buildNormalEquations(w);
    w.hFilled = false;
}

double LMOptimizerSparse::gradientMaxNorm() const
{
    return work->g.size() > 0 ? work->g.cwiseAbs().maxCoeff() : 0.0;
}

// In the damping's units: the largest diagonal entry of the normal matrix of
// the scaled Jacobian (see dampingScale), below 1.
double LMOptimizerSparse::largestNormalDiagonal() const
{
    const Work& w = *work;
    double maxDiag = 0.0;
    auto add = [&maxDiag](double d) {
        const double s = 1.0 + std::sqrt(std::max(d, 0.0));
        maxDiag = std::max(maxDiag, d / (s * s));
    };
    for (int c = 0; c < w.U.count(); ++c)
        for (int a = 0; a < cameraBlockSize; ++a)
            add(w.U.data(c)[a + a * cameraBlockSize]);
    for (int p = 0; p < w.V.count(); ++p)
        for (int a = 0; a < pointBlockSize; ++a)
            add(w.V.data(p)[a + a * pointBlockSize]);
    for (const auto& s : w.L.segments)
        for (int a = 0; a < s.count; ++a)
            add(w.Q[static_cast<std::size_t>(s.qOffset + a + a * s.count)]);
    return maxDiag;
}

bool LMOptimizerSparse::solveStep(double value)
{
    Work& w = *work;
    w.damping = value;
    return useSchur ? solveReducedSystem(w, value) : solveWholeSystem(w, value);
}

// |r|^2 - |r + J d|^2 = d.g + lambda d.D d for (JtJ + lambda D) d = g.
double LMOptimizerSparse::predictedDecrease() const
{
    const Work& w = *work;
    const SparseBlockLayout& L = w.L;
    const int cbs = cameraBlockSize;
    const int pbs = pointBlockSize;
    const int nc = L.cameraParams;
    const int pOff = useSchur ? nc + L.freeIntrinsics : nc;
    const int iOff = useSchur ? nc : nc + L.pointParams;
    double damping = 0.0;
    for (int c = 0; c < L.freeCameras; ++c)
        for (int a = 0; a < cbs; ++a)
            damping += dampingScale(w.U.data(c)[a + a * cbs]) * w.delta[c * cbs + a] * w.delta[c * cbs + a];
    for (int p = 0; p < L.freePoints; ++p)
        for (int a = 0; a < pbs; ++a) {
            const double d = w.delta[pOff + p * pbs + a];
            damping += dampingScale(w.V.data(p)[a + a * pbs]) * d * d;
        }
    for (const auto& s : L.segments)
        for (int a = 0; a < s.count; ++a) {
            const double d = w.delta[iOff + s.first + a];
            damping += dampingScale(w.Q[static_cast<std::size_t>(s.qOffset + a + a * s.count)]) * d * d;
        }
    return w.delta.dot(w.g) + w.damping * damping;
}

double LMOptimizerSparse::stepNorm() const
{
    return work->delta.norm();
}

double LMOptimizerSparse::applyStepAndEvaluate()
{
    Work& w = *work;
    unpackDelta(w);
    if (w.L.freeCameras > 0)
        updateCameras(w.camDelta);
    if (w.L.freePoints > 0)
        updatePoints(w.ptDelta);
    if (w.L.freeIntrinsics > 0)
        updateIntrinsics(w.intrDelta);
    constrainTrial();
    double error = 0.0;
    evaluateResiduals(w, w.trial, error);
    return error;
}

void LMOptimizerSparse::scaleStep(double factor)
{
    work->delta *= factor;
}

double LMOptimizerSparse::evaluateTrial()
{
    double error = 0.0;
    evaluateResiduals(*work, work->trial, error);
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
