/*
 * Takes image measurements from several 3 x 4 cameras to 3D points and back to pixel errors, with
 * lens distortion, normalisation, relative pose and inlier selection around that path.
 * Observations are either dense, one 2 x M matrix per camera with NaN marking a missing one, or
 * lists whose elements carry an index, and the conversions here turn one form into the other. Many
 * public functions are thin names over a few shared routines in the unnamed namespaces. Result
 * matrices and vectors are emptied before the input checks, so a refused call leaves them empty.
 */
#include "VeskCore/Math/CvUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#include <omp.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/MathUtils.h"

namespace VeskCore {

namespace {

// Marks a missing observation, a point that could not be determined and the return value of a
// refused error measure. It compares unequal to itself, so it is found with std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN sorts after every number, so the selection always sees a strict weak
// order.
struct NanLastLess {
    const std::vector<double>& values;
    bool operator()(std::uint32_t a, std::uint32_t b) const
    {
        const double va = values[a];
        const double vb = values[b];
        // This test must come first: for two NaN values it answers false both ways round, which
        // makes them equivalent. Testing vb first would make each of two NaNs less than the other,
        // and std::nth_element requires that this cannot happen.
        if (std::isnan(va))
            return false;
        if (std::isnan(vb))
            return true;
        return va < vb;
    }
};

// The decompositions and triangulations take leftCols<3>() and col(3) of the dynamic matrices, so
// this shape check has to pass before they run.
bool isCamera(const Eigen::MatrixXd& P)
{
    return P.rows() == 3 && P.cols() == 4;
}

bool allCameras(const std::vector<Eigen::MatrixXd>& cameras)
{
    for (const Eigen::MatrixXd& P : cameras)
        if (!isCamera(P))
            return false;
    return true;
}

// The distortion model on normalised coordinates.
void applyModel(double x, double y, double k1, double k2, double p1, double p2, double k3, double& xd, double& yd)
{
    const double r2 = x * x + y * y;
    // The radial factor grows with even powers of the distance from the axis. For x = 1, y = 0, k1
    // = 0.1 and the rest zero, r2 is 1, rho is 1.1 and the point moves to (1.1, 0).
    const double rho = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    // p1 goes with 2xy in x and with r2 + 2y^2 in y, and p2 the other way round. The derivatives
    // in newtonStep are worked out by hand from exactly these two lines, so a change here needs
    // the same change there.
    xd = x * rho + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
    yd = y * rho + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
}

void toNormalized(double u, double v, const Eigen::MatrixXd& KinInverse, double& x, double& y)
{
    const double a = KinInverse(0, 0) * u + KinInverse(0, 1) * v + KinInverse(0, 2);
    const double b = KinInverse(1, 0) * u + KinInverse(1, 1) * v + KinInverse(1, 2);
    const double c = KinInverse(2, 0) * u + KinInverse(2, 1) * v + KinInverse(2, 2);
    // Dividing by the third component allows a KinInverse with any scale or last row. A c of zero
    // gives non-finite coordinates.
    x = a / c;
    y = b / c;
}

// Reads only the upper-triangular part of the first two rows of Kout, with no division: Kout(1, 0)
// is ignored and its last row is taken to be (0, 0, 1). This is why distortionArgumentsValid is
// content with two rows.
void toPixel(double x, double y, const Eigen::MatrixXd& Kout, double& u, double& v)
{
    u = Kout(0, 0) * x + Kout(0, 1) * y + Kout(0, 2);
    v = Kout(1, 1) * y + Kout(1, 2);
}

struct Coefficients {
    double k1, k2, p1, p2, k3;
};

// The vector's order is k1, k2, p1, p2, k3, so the third radial term comes last. A shorter vector
// is filled up with zeros and entries past the fifth are ignored: a vector of two gives a purely
// radial model and an empty one no distortion.
Coefficients coefficients(const Eigen::VectorXd& d)
{
    auto at = [&](Eigen::Index i) { return i < d.size() ? d(i) : 0.0; };
    return {at(0), at(1), at(2), at(3), at(4)};
}

// The callers return without a message when this is false and leave the point as it was. Larger
// matrices pass, since only the leading entries are read.
bool distortionArgumentsValid(const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse)
{
    return Kout.rows() >= 2 && Kout.cols() >= 3 && KinInverse.rows() >= 3 && KinInverse.cols() >= 3;
}

// Moves the centroid to the origin and scales so that the mean distance from it is sqrt(D); T is
// the homogeneous matrix doing the same. For (0, 0) and (2, 0) the centroid is (1, 0), the mean
// distance 1 and s = 0.707, so the points become x = -1.414 and 1.414, with T(0, 0) = 1.414 and
// T(0, 2) = -1.414.
void normalizeCoordinates(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T, int D)
{
    normalized.resize(0, 0);
    T.resize(0, 0);
    if (points.rows() != D || points.cols() < 1) {
        VESK_FAIL("Invalid input.");
        return;
    }
    normalized = points;
    T = Eigen::MatrixXd::Identity(D + 1, D + 1);
    const Eigen::Index n = points.cols();
    // A single point has no spread to scale by, so it stays as it is and T stays the identity.
    if (n == 1)
        return;
    const Eigen::VectorXd c = points.rowwise().sum() / static_cast<double>(n);
    normalized.colwise() -= c;
    const double m = normalized.colwise().norm().sum() / static_cast<double>(n);
    // When all points coincide, s is zero and T gets non-finite entries. triangulateIterativeImpl
    // tests T for this, so the division must not be hidden behind a default without changing that
    // test too.
    const double s = m / std::sqrt(static_cast<double>(D));
    normalized /= s;
    for (int i = 0; i < D; ++i) {
        T(i, i) = 1.0 / s;
        T(i, D) = -c(i) / s;
    }
}

// Checks shared by the dense triangulations; false when the call cannot go on.
bool triangulationInputValid(const std::vector<Eigen::MatrixXd>& cameras,
                             const std::vector<Eigen::MatrixXd>& observations, bool needPoints)
{
    // A zero column count is reported when points are needed, but the loop below still checks the
    // shapes before the call is refused. Without needPoints, zero columns are valid and lead to a
    // 3 x 0 result.
    bool ok = true;
    if (cameras.size() < 2 || observations.size() < 2 || cameras.size() != observations.size()) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    const Eigen::Index m = observations[0].cols();
    if (needPoints && m < 1) {
        VESK_FAIL("Invalid input.");
        ok = false;
    }
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        // All observation matrices must have the column count of the first one, because column j
        // means the same point in every camera.
        if (!isCamera(cameras[c]) || observations[c].rows() != 2 || observations[c].cols() != m) {
            VESK_FAIL("Invalid input.");
            return false;
        }
    }
    return ok;
}

// The linear triangulation system of up to eight views, without heap use.
using TriangulationMatrix = SmallSystem4;

// One pass set of the reweighted linear triangulation for one point; rows
// lists the cameras taking part and obs their normalised observations. The
// system matrix type is fixed-capacity for few views (no heap use per pass).
template <class SystemMatrix>
Eigen::Vector4d iterativePointOf(const std::vector<Eigen::Matrix<double, 3, 4>>& normCams,
                                 const std::vector<std::size_t>& cams, const std::vector<Eigen::Vector2d>& obs,
                                 int maxIterations)
{
    using WeightVector =
        std::conditional_t<SystemMatrix::MaxRowsAtCompileTime == Eigen::Dynamic, Eigen::VectorXd,
                           Eigen::Matrix<double, Eigen::Dynamic, 1, 0, SystemMatrix::MaxRowsAtCompileTime / 2, 1>>;
    const std::size_t k = cams.size();
    WeightVector wd = WeightVector::Ones(static_cast<Eigen::Index>(k));
    Eigen::Vector4d X = Eigen::Vector4d::Constant(kNaN);
    // At least one pass is made even for a maxIterations of zero or less, so X is always computed
    // from the data. With all weights at one, that first pass is the plain linear solution.
    const int passes = std::max(1, maxIterations);
    SystemMatrix A(2 * static_cast<Eigen::Index>(k), 4);
    Eigen::JacobiSVD<SystemMatrix> svd(A.rows(), 4, Eigen::ComputeFullV);
    WeightVector wdOld(static_cast<Eigen::Index>(k));
    for (int it = 0; it < passes; ++it) {
        wdOld = wd;
        for (std::size_t i = 0; i < k; ++i) {
            const Eigen::Matrix<double, 3, 4>& P = normCams[cams[i]];
            // Dividing both rows by the depth found in the last pass turns the algebraic residual
            // into a distance in the normalised image. Without it, cameras far from the point
            // would weigh more than near ones.
            const double inv = 1.0 / wd(static_cast<Eigen::Index>(i));
            const Eigen::Index r = 2 * static_cast<Eigen::Index>(i);
            // From u = (P0 X) / (P2 X) follows (u P2 - P0) X = 0, and the next row says the same
            // for v. Each view thus gives two rows, and two views are enough for the four
            // homogeneous unknowns.
            A.row(r) = inv * (obs[i](0) * P.row(2) - P.row(0));
            A.row(r + 1) = inv * (obs[i](1) * P.row(2) - P.row(1));
        }
        svd.compute(A, Eigen::ComputeFullV);
        // Eigen sorts singular values in decreasing order, so the last column of V is the unit
        // vector that makes |A X| smallest.
        const Eigen::Vector4d v = svd.matrixV().col(3);
        // The scale must be fixed before the depths are taken: with X(3) = 1, the product with the
        // third camera row is a real depth, comparable from pass to pass. A point at infinity,
        // with v(3) = 0, gives non-finite values.
        X = v / v(3);
        for (std::size_t i = 0; i < k; ++i)
            wd(static_cast<Eigen::Index>(i)) = normCams[cams[i]].row(2).dot(X);
        // Once the depths stop changing, another pass would build the same system again. A NaN
        // difference never passes this test, and the pass limit ends the loop instead.
        if ((wdOld - wd).norm() < 1e-12)
            break;
    }
    return X;
}

// Picks the matrix type by the number of views: two give exactly a 4 x 4 system, up to eight fit
// the fixed capacity and more go to the heap. The arithmetic is the same in all three, so raising
// the limit of eight requires a larger capacity in SmallSystem4 as well.
Eigen::Vector4d iterativePoint(const std::vector<Eigen::Matrix<double, 3, 4>>& normCams,
                               const std::vector<std::size_t>& cams, const std::vector<Eigen::Vector2d>& obs,
                               int maxIterations)
{
    if (cams.size() == 2)
        return iterativePointOf<Eigen::Matrix4d>(normCams, cams, obs, maxIterations);
    if (cams.size() <= 8)
        return iterativePointOf<TriangulationMatrix>(normCams, cams, obs, maxIterations);
    return iterativePointOf<Eigen::MatrixXd>(normCams, cams, obs, maxIterations);
}

void triangulateIterativeImpl(const std::vector<Eigen::MatrixXd>& cameras,
                              const std::vector<Eigen::MatrixXd>& observations, Eigen::MatrixXd& points,
                              int maxIterations, bool withMissing)
{
    points.resize(0, 0);
    if (!triangulationInputValid(cameras, observations, true))
        return;
    const std::size_t n = cameras.size();
    const Eigen::Index m = observations[0].cols();

    std::vector<Eigen::Matrix<double, 3, 4>> normCams(n);
    std::vector<Eigen::MatrixXd> normObs(n);
    for (std::size_t c = 0; c < n; ++c) {
        Eigen::MatrixXd T;
        if (withMissing)
            CvUtils::normalizeCoordinates2dWithMissing(observations[c], normObs[c], T);
        else
            CvUtils::normalizeCoordinates2d(observations[c], normObs[c], T);
        // A camera whose observations all coincide (one seen point, say) has
        // no normalising scale: it keeps its pixels.
        if (!T.allFinite()) {
            T = Eigen::MatrixXd::Identity(3, 3);
            normObs[c] = observations[c];
        }
        // T has the last row (0, 0, 1) and leaves the camera's third row alone. Dividing by the
        // norm of its first three entries makes the weights in iterativePointOf distances along
        // the viewing axis, on one scale for all cameras, however each P was scaled.
        const double s = cameras[c].block<1, 3>(2, 0).norm();
        normCams[c] = T * cameras[c] / s;
    }

    points = Eigen::MatrixXd::Zero(3, m);
    // The points are independent.
#pragma omp parallel if (m > 1000)
    {
        // Declared inside the parallel region so that each thread has its own lists. They are
        // cleared for each point but keep their memory, which avoids an allocation per point.
        std::vector<std::size_t> cams;
        std::vector<Eigen::Vector2d> obs;
        cams.reserve(n);
        obs.reserve(n);
#pragma omp for schedule(static, 100)
        for (Eigen::Index j = 0; j < m; ++j) {
            cams.clear();
            obs.clear();
            for (std::size_t c = 0; c < n; ++c) {
                // NaN in the first row alone marks the observation as missing. The test reads the
                // caller's observations, and without withMissing it is not made at all.
                if (withMissing && std::isnan(observations[c](0, j)))
                    continue;
                cams.push_back(c);
                obs.emplace_back(normObs[c](0, j), normObs[c](1, j));
            }
            // One view gives two equations for three unknowns, so the point is set to NaN while
            // its column stays in place, keeping column j the same point as in the input.
            if (cams.size() < 2) {
                points.col(j).setConstant(kNaN);
                continue;
            }
            // The fourth component is already one after the division in iterativePointOf, so the
            // first three are the point itself. Threads write to different columns and need no
            // lock.
            points.col(j) = iterativePoint(normCams, cams, obs, maxIterations).head<3>();
        }
    }
}

// Conditioned ray intersection of one point; NaN when it is not determined.
struct RayAccumulator {
    // The normal equations of the point nearest to all rays in the least-squares sense. A sums the
    // projections I - d d^T across each ray, and b sums those projections applied to the ray
    // origins.
    Eigen::Matrix3d A = Eigen::Matrix3d::Zero();
    Eigen::Vector3d b = Eigen::Vector3d::Zero();
    int n = 0;

    void add(const Eigen::Matrix3d& B, const Eigen::Vector3d& o, double u, double v)
    {
        // B is the inverse of the camera's left 3 x 3 block, so this is the viewing direction in
        // world coordinates. Its sign does not matter, because d enters twice in both sums.
        Eigen::Vector3d d = B * Eigen::Vector3d(u, v, 1.0);
        // I - d d^T is a projection only for a unit d. Without this line, rays would get weights
        // that depend on the scale of their camera.
        d /= d.norm();
        A += Eigen::Matrix3d::Identity() - d * d.transpose();
        // This is (I - d d^T) o written without forming the matrix: the part of the origin at
        // right angles to the ray.
        b += o - d.dot(o) * d;
        ++n;
    }

    bool solve(double maxConditionNumber, Eigen::Vector3d& X) const
    {
        if (n < 2)
            return false;
        // Condition number from the singular values, of the fixed-size matrix.
        const Eigen::Vector3d s = Eigen::JacobiSVD<Eigen::Matrix3d>(A).singularValues();
        // Parallel rays leave A singular along their common direction, so s(2) goes to zero and
        // the ratio to infinity. Rays along x and y give A = diag(1, 1, 2) and a ratio of 2, a
        // well determined point.
        const double cond = s(0) / s(2);
        // Written as a negated less-than so that a NaN ratio, from NaN input or 0 / 0, is refused
        // too. A plain >= would let it through.
        if (!(cond < maxConditionNumber))
            return false;
        X = A.fullPivHouseholderQr().solve(b);
        return true;
    }
};

// Prepares what RayAccumulator::add needs once per camera instead of once per observation. For P =
// [M | p] the centre is the point that P maps to zero, -M^-1 p. M must be invertible, which is not
// checked here.
void rayCameras(const std::vector<Eigen::MatrixXd>& cameras, std::vector<Eigen::Matrix3d>& inverses,
                std::vector<Eigen::Vector3d>& centres)
{
    inverses.resize(cameras.size());
    centres.resize(cameras.size());
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        const Eigen::Matrix3d M = cameras[c].leftCols<3>();
        inverses[c] = M.partialPivLu().inverse();
        centres[c] = -inverses[c] * cameras[c].col(3);
    }
}

// Checks shared by the reprojection measures; false when the call cannot go
// on.
template <class Obs>
bool reprojectionInputValid(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Obs>& observations,
                            const Eigen::MatrixXd& points)
{
    // Works for both observation forms because it compares only the number of cameras with the
    // number of entries, so lists must be given per camera here. The shapes of dense matrices are
    // left to denseObservationsValid.
    if (cameras.size() < 2 || points.rows() != 3 || observations.size() < 2 ||
        observations.size() != cameras.size()) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    if (points.cols() < 1) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    if (!allCameras(cameras)) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    return true;
}

// Run after reprojectionInputValid, with m the number of points. denseErrors indexes the matrices
// by point column without further checks and depends on this.
bool denseObservationsValid(const std::vector<Eigen::MatrixXd>& observations, Eigen::Index m)
{
    for (const Eigen::MatrixXd& o : observations) {
        if (o.rows() != 2 || o.cols() != m) {
            VESK_FAIL("Invalid input.");
            return false;
        }
    }
    return true;
}

// The result is in squared pixels, with no root taken. The sign of the depth q(2) is not looked
// at, so a point behind the camera is measured like one in front.
double squaredError(const Eigen::MatrixXd& P, const Eigen::MatrixXd& points, Eigen::Index j, double x, double y)
{
    const Eigen::Vector3d q = P.leftCols<3>() * points.col(j) + P.col(3);
    const double du = x - q(0) / q(2);
    const double dv = y - q(1) / q(2);
    return du * du + dv * dv;
}

// The three per-point rules of the reprojection measures.
enum class ErrorRule { Mean, Max };

// The return value is the mean squared error over observations, not over points. If one point has
// errors 1 and 3 and another only 5, the per-point means are 2 and 5, while the return value is 9
// / 3 = 3. With no observation at all it is NaN.
template <class Out>
double denseErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                   const Eigen::MatrixXd& points, ErrorRule rule, Eigen::VectorXd* perPoint, Out* matrix)
{
    const Eigen::Index m = points.cols();
    double total = 0.0;
    std::int64_t count = 0;
    for (Eigen::Index j = 0; j < m; ++j) {
        double sum = 0.0;
        double maxError = 0.0;
        int seen = 0;
        for (std::size_t c = 0; c < cameras.size(); ++c) {
            const double x = observations[c](0, j);
            // A missing observation is left out of both the sums and the counts, and its matrix
            // entry keeps the value the caller filled in.
            if (std::isnan(x))
                continue;
            const double e = squaredError(cameras[c], points, j, x, observations[c](1, j));
            total += e;
            ++count;
            sum += e;
            ++seen;
            maxError = std::max(maxError, e);
            if (matrix)
                (*matrix)(static_cast<Eigen::Index>(c), j) = e;
        }
        // A point no camera sees gets 0 / 0, which is NaN, under the mean rule, but 0 under the
        // maximum rule.
        if (perPoint)
            (*perPoint)(j) = rule == ErrorRule::Mean ? sum / seen : maxError;
    }
    return total / static_cast<double>(count);
}

// Gives the same measures as denseErrors for lists per camera whose indices name points. The work
// has three steps: projections in parallel per camera, the total in one thread, then per-point
// sums in blocks of points. Floating-point sums depend on their order, so both kinds of sum keep a
// fixed one and do not change with the number of threads.
template <class Out>
double listErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                  const Eigen::MatrixXd& points, ErrorRule rule, Eigen::VectorXd* perPoint, Out* matrix)
{
    const Eigen::Index m = points.cols();
    // The projections side by side, camera by camera, into flat arrays.
    const long cameraCount = static_cast<long>(cameras.size());
    std::size_t observationCount = 0;
    for (std::size_t c = 0; c < cameras.size(); ++c)
        observationCount += observations[c].size();
    // Few observations cost less to project than threads cost to start, and with one camera the
    // first loop has nothing to share out.
    const bool large = cameraCount > 1 && observationCount > 4000;
    std::vector<std::vector<double>> projected(cameras.size());
    std::vector<std::vector<std::uint32_t>> indices(cameras.size());
#pragma omp parallel for schedule(dynamic) if (large)
    for (long c = 0; c < cameraCount; ++c) {
        const std::size_t k = static_cast<std::size_t>(c);
        std::vector<double>& out = projected[k];
        std::vector<std::uint32_t>& index = indices[k];
        out.reserve(observations[k].size());
        index.reserve(observations[k].size());
        for (const Observation& o : observations[k]) {
            // An index past the last point gets a placeholder of 0, so that projected and indices
            // stay in step. The later loops leave such elements out of every sum and count.
            out.push_back(static_cast<Eigen::Index>(o.index) < m
                              ? squaredError(cameras[k], points, static_cast<Eigen::Index>(o.index), o.x, o.y)
                              : 0.0);
            index.push_back(o.index);
        }
    }
    // The total in camera and list order.
    double total = 0.0;
    std::int64_t count = 0;
    // Only noted here and reported once at the end, so one bad list does not fail once per element
    // and the valid observations are still measured.
    bool badIndex = false;
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        const std::size_t size = projected[c].size();
        for (std::size_t i = 0; i < size; ++i) {
            if (static_cast<Eigen::Index>(indices[c][i]) >= m) {
                badIndex = true;
                continue;
            }
            total += projected[c][i];
            ++count;
        }
    }
    // Each point's sum in camera and list order: blocks of points side by
    // side, each scanning every array for its own points.
    Eigen::VectorXd sums = Eigen::VectorXd::Zero(m);
    Eigen::VectorXd counts = Eigen::VectorXd::Zero(m);
    // Inside a parallel region that is already running, one block does all the work. The number of
    // blocks changes the speed but not the result.
    const long blocks = large && !omp_in_parallel() ? std::max(1, omp_get_max_threads()) : 1;
#pragma omp parallel for schedule(static, 1) if (blocks > 1)
    for (long b = 0; b < blocks; ++b) {
        // The blocks cover 0 to m without gaps or overlap: ten points in four blocks give [0, 2),
        // [2, 5), [5, 7) and [7, 10). Each point belongs to one block, so no two threads write to
        // the same sum. The last block ends at m, which also keeps out the indices that are too
        // large.
        const std::uint32_t first = static_cast<std::uint32_t>(m * b / blocks);
        const std::uint32_t end = static_cast<std::uint32_t>(m * (b + 1) / blocks);
        for (std::size_t c = 0; c < cameras.size(); ++c) {
            const double* e = projected[c].data();
            const std::uint32_t* index = indices[c].data();
            const std::size_t size = projected[c].size();
            for (std::size_t i = 0; i < size; ++i) {
                const std::uint32_t j = index[i];
                if (j < first || j >= end)
                    continue;
                // If a camera's list names the same point twice, both errors enter the sum and the
                // count, while the matrix entry below keeps the later one.
                sums(j) += e[i];
                counts(j) += 1.0;
                // Compares with what the vector already holds, so the caller must pass perPoint
                // filled with zeros.
                if (perPoint && rule == ErrorRule::Max)
                    (*perPoint)(j) = std::max((*perPoint)(j), e[i]);
                if (matrix)
                    (*matrix)(static_cast<Eigen::Index>(c), static_cast<Eigen::Index>(j)) = e[i];
            }
        }
    }
    if (badIndex)
        VESK_FAIL("Invalid input.");
    // A point without observations is 0 / 0 here, hence NaN, as in denseErrors.
    if (perPoint && rule == ErrorRule::Mean)
        *perPoint = sums.cwiseQuotient(counts);
    return total / static_cast<double>(count);
}

} // namespace

// --- IndexSelector -------------------------------------------------------

IndexSelector::IndexSelector(const std::vector<double>& values) : mValues(values), mIndices(values.size())
{
    // The indices are reordered instead of the values, so an answer from nthIndex can be used
    // directly in the caller's array.
    std::iota(mIndices.begin(), mIndices.end(), 0u);
}

// Returns the position of the element that would stand at place k in ascending order, in linear
// time on average. For the values 5, NaN, 1 the answers for k = 0, 1, 2 are 2, 0, 1.
std::uint32_t IndexSelector::nthIndex(std::int64_t k)
{
    if (k < 0 || k >= static_cast<std::int64_t>(mIndices.size())) {
        VESK_FAIL("Index error.");
        // Going on with k = 0 gives a bad rank the position of the smallest value. An empty
        // selector always ends up here and returns 0, which is then not a valid position.
        k = 0;
    }
    if (mIndices.empty())
        return 0;
    // Leaves mIndices partly sorted for the next call. It is still a permutation of all positions,
    // so later ranks come out right whatever was asked before, but two threads must not share one
    // selector.
    std::nth_element(mIndices.begin(), mIndices.begin() + k, mIndices.end(), NanLastLess{mValues});
    return mIndices[static_cast<std::size_t>(k)];
}

namespace CvUtils {

// --- projection matrices -------------------------------------------------

void decomposeProjectionMatrix(const Eigen::MatrixXd& P, Eigen::MatrixXd& K, Eigen::MatrixXd& R,
                               Eigen::VectorXd& t)
{
    K.resize(0, 0);
    R.resize(0, 0);
    t.resize(0);
    if (!isCamera(P)) {
        VESK_FAIL("Invalid input.");
        return;
    }
    const Eigen::Matrix3d M = P.leftCols<3>();
    Eigen::Vector3d p = P.col(3);

    // With M = K R, the inverse is R^T K^-1, an orthogonal matrix times an upper-triangular one. A
    // QR decomposition of the inverse therefore gives the factors that M itself has in the
    // opposite order.
    const Eigen::Matrix3d Minv = M.partialPivLu().inverse();
    Eigen::HouseholderQR<Eigen::Matrix3d> qr(Minv);
    Eigen::Matrix3d Q = qr.householderQ();
    Eigen::Matrix3d U = qr.matrixQR().triangularView<Eigen::Upper>();

    // P is defined only up to scale, so its sign may be flipped: negating U and p together stands
    // for using -P. It comes before the two tests below, which must see the signs after this flip.
    if (U(2, 2) < 0) {
        U = -U;
        p = -p;
    }
    if (U(0, 0) < 0) {
        // Negating a column of Q and the matching row of U leaves the product unchanged, so p
        // stays as it is. Together with the first test this makes the diagonal of U, and so that
        // of K, positive.
        Q.col(0) = -Q.col(0);
        U.row(0) = -U.row(0);
    }
    if (U(1, 1) < 0) {
        Q.col(1) = -Q.col(1);
        U.row(1) = -U.row(1);
    }
    // R must be a rotation, not a reflection. Negating the 3 x 3 matrix Q flips its determinant,
    // and p follows because this again means using -P.
    if (Q.partialPivLu().determinant() < 0) {
        Q = -Q;
        p = -p;
    }

    // The inverse of an upper-triangular matrix stays exactly upper triangular.
    Eigen::Matrix3d Kd = U.triangularView<Eigen::Upper>().solve(Eigen::Matrix3d::Identity());
    // Brings K to the usual form with K(2, 2) = 1 and drops the arbitrary scale of P.
    Kd /= Kd(2, 2);
    K = Kd;
    R = Q.transpose();
    // Uses U, the inverse of K before it was scaled, because p carries the same scale and the two
    // cancel. With the normalised K, the translation of 2 P would come out twice as long as that
    // of P.
    t = U * p;
}

void decomposeProjectionMatrix(const Eigen::MatrixXd& P, Eigen::MatrixXd& K, Eigen::MatrixXd& R,
                               Eigen::VectorXd& t, bool)
{
    decomposeProjectionMatrix(P, K, R, t);
}

// Builds K [R | -R eye], with the rows of R being the camera axes in world coordinates. For eye
// (0, 0, -5), target at the origin and up (0, 1, 0), R is the identity and the translation is (0,
// 0, 5).
Eigen::MatrixXd lookAtProjectionMatrix(const Eigen::MatrixXd& K, const Eigen::Vector3d& target,
                                       const Eigen::Vector3d& eye, const Eigen::Vector3d& up)
{
    if (K.rows() != 3 || K.cols() != 3) {
        VESK_FAIL("Invalid input.");
        return Eigen::MatrixXd();
    }
    // The eye must differ from the target, and up must not be parallel to the view direction.
    // Otherwise a norm of zero fills the matrix with NaN, and no message is given.
    const Eigen::Vector3d z = (target - eye) / (target - eye).norm();
    const Eigen::Vector3d xu = up.cross(z);
    const Eigen::Vector3d x = xu / xu.norm();
    // This is the part of up at right angles to z, already of unit length. The camera's y axis
    // thus points along up, and with a positive K(1, 1) a point further up lands at a larger v.
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    Eigen::Matrix<double, 3, 4> Rt;
    Rt.leftCols<3>() = R;
    Rt.col(3) = -R * eye;
    return K * Rt;
}

Eigen::MatrixXd lookAtCamera(const Eigen::MatrixXd& K, const Eigen::Vector3d& target, const Eigen::Vector3d& eye,
                             const Eigen::Vector3d& up)
{
    return lookAtProjectionMatrix(K, target, eye, up);
}

// --- lens distortion -----------------------------------------------------

namespace {

// One Newton step towards the undistorted normalised point of (xt, yt).
void newtonStep(double x, double y, double xt, double yt, const Coefficients& d, double& sx, double& sy)
{
    const double x2 = x * x, y2 = y * y;
    const double r2 = x2 + y2;
    const double x4 = x2 * x2, y4 = y2 * y2;
    // A and B are the derivatives of xd by x and of yd by y. D below is both mixed derivatives at
    // once, since in this model they are equal.
    const double A = 1.0 + d.k1 * (3.0 * x2 + y2) + d.k2 * (5.0 * x4 + 6.0 * x2 * y2 + y4) +
                     d.k3 * (7.0 * x4 * x2 + 15.0 * x4 * y2 + 9.0 * x2 * y4 + y4 * y2) + 2.0 * d.p1 * y +
                     6.0 * d.p2 * x;
    const double B = 1.0 + d.k1 * (x2 + 3.0 * y2) + d.k2 * (x4 + 6.0 * x2 * y2 + 5.0 * y4) +
                     d.k3 * (x4 * x2 + 9.0 * x4 * y2 + 15.0 * x2 * y4 + 7.0 * y4 * y2) + 6.0 * d.p1 * y +
                     2.0 * d.p2 * x;
    const double D = 2.0 * (x * y * (d.k1 + 2.0 * d.k2 * r2 + 3.0 * d.k3 * r2 * r2) + d.p1 * x + d.p2 * y);
    double xd, yd;
    applyModel(x, y, d.k1, d.k2, d.p1, d.p2, d.k3, xd, yd);
    const double ex = xd - xt;
    const double ey = yd - yt;
    const double det = A * B - D * D;
    // Solves the 2 x 2 system J s = -e in closed form, with J = (A D; D B). A determinant of zero
    // gives a non-finite step, which ends the loops in undistortPoint.
    sx = (-B * ex + D * ey) / det;
    sy = (D * ex - A * ey) / det;
}

} // namespace

// The distortion model has no simple inverse, so the point is found by Newton steps that start at
// the distorted position. Kout may belong to other intrinsics than KinInverse, which then changes
// the camera matrix in the same call.
void undistortPoint(double& u, double& v, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                    const Eigen::VectorXd& distortion)
{
    if (!distortionArgumentsValid(Kout, KinInverse))
        return;
    const Coefficients d = coefficients(distortion);
    double xt, yt;
    toNormalized(u, v, KinInverse, xt, yt);
    double x = xt, y = yt;
    // Any step longer than the limit would do here; it only makes the loop run once.
    double sx = 1.0, sy = 1.0;
    int steps = 0;
    // Stops when the step is at most 1e-4 long. A NaN step fails the comparison and also ends the
    // loop, so a NaN point comes out as NaN instead of using up all 500 steps.
    while (sx * sx + sy * sy > 1e-8 && steps < 500) {
        newtonStep(x, y, xt, yt, d, sx, sy);
        x += sx;
        y += sy;
        ++steps;
    }
    // A step of 1e-4 still leaves an error of order 1e-8; once converged, a
    // few more steps while they keep shrinking bring the point to rounding.
    double last = sx * sx + sy * sy;
    // Skipped when the loop above ran out of steps or the last step was exactly zero, as happens
    // without distortion. A step that does not shrink is dropped before it is applied.
    for (int extra = 0; extra < 3 && last <= 1e-8 && last > 0.0; ++extra) {
        newtonStep(x, y, xt, yt, d, sx, sy);
        const double size = sx * sx + sy * sy;
        if (!(size < last))
            break;
        x += sx;
        y += sy;
        last = size;
    }
    toPixel(x, y, Kout, u, v);
}

// The forward direction is evaluated directly, without iteration. With the same matrices and
// coefficients it brings a point from undistortPoint back to where it was, up to rounding,
// provided the steps there converged.
void distortPoint(double& u, double& v, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                  const Eigen::VectorXd& distortion)
{
    if (!distortionArgumentsValid(Kout, KinInverse))
        return;
    const Coefficients d = coefficients(distortion);
    double x, y, xd, yd;
    toNormalized(u, v, KinInverse, x, y);
    applyModel(x, y, d.k1, d.k2, d.p1, d.p2, d.k3, xd, yd);
    toPixel(xd, yd, Kout, u, v);
}

void undistortPoints(Eigen::MatrixXd& points, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                     const Eigen::VectorXd& distortion)
{
    // Any other number of rows leaves the matrix untouched without a message. Columns of NaN stay
    // NaN, so missing observations are still missing afterwards.
    if (points.rows() != 2)
        return;
    for (Eigen::Index j = 0; j < points.cols(); ++j)
        undistortPoint(points(0, j), points(1, j), Kout, KinInverse, distortion);
}

void distortPoints(Eigen::MatrixXd& points, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                   const Eigen::VectorXd& distortion)
{
    if (points.rows() != 2)
        return;
    for (Eigen::Index j = 0; j < points.cols(); ++j)
        distortPoint(points(0, j), points(1, j), Kout, KinInverse, distortion);
}

void undistortPoints(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                     const Eigen::VectorXd& distortion)
{
    for (Observation& o : list)
        undistortPoint(o.x, o.y, Kout, KinInverse, distortion);
}

void distortPoints(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                   const Eigen::VectorXd& distortion)
{
    for (Observation& o : list)
        distortPoint(o.x, o.y, Kout, KinInverse, distortion);
}

void undistortObservations(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                           const Eigen::VectorXd& distortion)
{
    undistortPoints(list, Kout, KinInverse, distortion);
}

void distortObservations(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                         const Eigen::VectorXd& distortion)
{
    distortPoints(list, Kout, KinInverse, distortion);
}

// --- observation sets ----------------------------------------------------

namespace {

// Number of points or cameras the indices of the lists refer to, in 64 bits
// so that the largest 32-bit index does not wrap to an empty set.
Eigen::Index indexCount(const std::vector<ObservationList>& lists)
{
    std::uint32_t m = 0;
    for (const ObservationList& list : lists)
        for (const Observation& o : list)
            m = std::max(m, o.index);
    // The largest index plus one: indices 0 and 4 give 5. Lists without any element still give 1,
    // so the conversions below then return one column of NaN or one empty list.
    return static_cast<Eigen::Index>(m) + 1;
}

} // namespace

// All matrices get the same number of columns, taken from the largest index in any list. If the
// last points are seen by no camera, that is fewer than the number of points, and the dense error
// measures then refuse the matrices.
std::vector<Eigen::MatrixXd> observationListsToMatrices(const std::vector<ObservationList>& lists)
{
    const Eigen::Index cols = indexCount(lists);
    std::vector<Eigen::MatrixXd> result;
    result.reserve(lists.size());
    for (const ObservationList& list : lists) {
        Eigen::MatrixXd m = Eigen::MatrixXd::Constant(2, cols, kNaN);
        for (const Observation& o : list) {
            // If an index appears twice in one list, the later element wins.
            m(0, o.index) = o.x;
            m(1, o.index) = o.y;
        }
        result.push_back(std::move(m));
    }
    return result;
}

std::vector<Eigen::MatrixXd> observationsToMatrices(const std::vector<ObservationList>& lists)
{
    return observationListsToMatrices(lists);
}

// The reverse of observationListsToMatrices: column j becomes the index and columns with NaN in
// the first row are dropped. The result has one list per matrix, and a matrix with fewer than two
// rows gives an empty list so that the camera numbers do not shift.
std::vector<ObservationList> observationMatricesToLists(const std::vector<Eigen::MatrixXd>& matrices)
{
    std::vector<ObservationList> result(matrices.size());
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        const Eigen::MatrixXd& m = matrices[i];
        if (m.rows() < 2)
            continue;
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            if (!std::isnan(m(0, j)))
                result[i].push_back({m(0, j), m(1, j), static_cast<std::uint32_t>(j)});
    }
    return result;
}

std::vector<ObservationList> matricesToObservations(const std::vector<Eigen::MatrixXd>& matrices)
{
    return observationMatricesToLists(matrices);
}

std::vector<ObservationList> makeObservations(const std::vector<Eigen::MatrixXd>& matrices)
{
    return observationMatricesToLists(matrices);
}

std::vector<ObservationList> toObservationLists(const std::vector<Eigen::MatrixXd>& matrices)
{
    return observationMatricesToLists(matrices);
}

// Swaps the two roles: the element {x, y, 5} in list 2 becomes {x, y, 2} in list 5. This turns
// lists per camera into the lists per point that triangulateRays takes, and back again. The new
// lists are ordered by the old list number.
std::vector<ObservationList> transposeObservationLists(const std::vector<ObservationList>& lists)
{
    std::vector<ObservationList> result(static_cast<std::size_t>(indexCount(lists)));
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (const Observation& o : lists[i])
            result[o.index].push_back({o.x, o.y, static_cast<std::uint32_t>(i)});
    return result;
}

std::vector<ObservationList> transposeObservations(const std::vector<ObservationList>& lists)
{
    return transposeObservationLists(lists);
}

// --- normalisation -------------------------------------------------------

void normalizeCoordinates2d(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T)
{
    normalizeCoordinates(points, normalized, T, 2);
}

void normalizeCoordinates3d(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T)
{
    normalizeCoordinates(points, normalized, T, 3);
}

void normalize2DPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T)
{
    normalizeCoordinates(points, normalized, T, 2);
}

void normalize3DPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T)
{
    normalizeCoordinates(points, normalized, T, 3);
}

void normalizeCoordinates2dWithMissing(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized,
                                       Eigen::MatrixXd& T)
{
    normalized.resize(0, 0);
    T.resize(0, 0);
    if (points.rows() != 2 || points.cols() < 1) {
        VESK_FAIL("Invalid input.");
        return;
    }
    normalized = points;
    T = Eigen::MatrixXd::Identity(3, 3);
    const Eigen::Index n = points.cols();
    if (n == 1)
        return;
    // A column counts only if both coordinates are numbers. The others stay as they are in the
    // output, so their NaN remains.
    auto valid = [&](Eigen::Index j) { return !std::isnan(points(0, j)) && !std::isnan(points(1, j)); };
    Eigen::Vector2d c = Eigen::Vector2d::Zero();
    int a = 0;
    for (Eigen::Index j = 0; j < n; ++j) {
        if (valid(j)) {
            c += points.col(j);
            ++a;
        }
    }
    // With no valid column, this is 0 / 0 and T becomes NaN, which triangulateIterativeImpl
    // catches together with the case of coinciding points.
    c /= static_cast<double>(a);
    double L = 0.0;
    for (Eigen::Index j = 0; j < n; ++j) {
        if (valid(j)) {
            normalized.col(j) -= c;
            L += normalized.col(j).norm();
        }
    }
    // The mean distance divided by sqrt(2), the same scale as in normalizeCoordinates for D = 2,
    // but counting only the valid columns.
    const double s = L / (static_cast<double>(a) / std::sqrt(2.0));
    for (Eigen::Index j = 0; j < n; ++j)
        if (valid(j))
            normalized.col(j) /= s;
    T(0, 0) = 1.0 / s;
    T(1, 1) = 1.0 / s;
    T(0, 2) = -c(0) / s;
    T(1, 2) = -c(1) / s;
}

// --- triangulation -------------------------------------------------------

void triangulateIterative(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                          Eigen::MatrixXd& points, int maxIterations)
{
    triangulateIterativeImpl(cameras, observations, points, maxIterations, false);
}

void triangulateIterativeWithMissing(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<Eigen::MatrixXd>& observations, Eigen::MatrixXd& points,
                                     int maxIterations)
{
    triangulateIterativeImpl(cameras, observations, points, maxIterations, true);
}

void triangulate(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                 Eigen::MatrixXd& points, int maxIterations)
{
    triangulateIterative(cameras, observations, points, maxIterations);
}

// Insists on one column per camera, which the general routine would not. The cameras and the
// number of views are checked there.
void triangulatePoint(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                      Eigen::MatrixXd& point, int maxIterations)
{
    point.resize(0, 0);
    for (const Eigen::MatrixXd& o : observations) {
        if (o.rows() != 2 || o.cols() != 1) {
            VESK_FAIL("Invalid input.");
            return;
        }
    }
    triangulateIterative(cameras, observations, point, maxIterations);
}

// Finds the point nearest to the viewing rays in space instead of the one with the smallest image
// error, so it needs no iterations. Points with fewer than two usable views or too large a
// condition number stay NaN in their column.
void triangulateRays(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                     Eigen::MatrixXd& points, double maxConditionNumber)
{
    points.resize(0, 0);
    if (!triangulationInputValid(cameras, observations, false))
        return;
    const Eigen::Index m = observations[0].cols();
    points = Eigen::MatrixXd::Constant(3, m, kNaN);
    std::vector<Eigen::Matrix3d> inverses;
    std::vector<Eigen::Vector3d> centres;
    rayCameras(cameras, inverses, centres);
    const std::size_t n = cameras.size();

// Threads only pay off for many points.
#pragma omp parallel for schedule(static, 200) if (m > 2000)
    for (Eigen::Index j = 0; j < m; ++j) {
        RayAccumulator acc;
        for (std::size_t c = 0; c < n; ++c) {
            const double u = observations[c](0, j);
            const double v = observations[c](1, j);
            // Here either coordinate being NaN removes the view, because one NaN would spoil both
            // sums.
            if (std::isnan(u) || std::isnan(v))
                continue;
            acc.add(inverses[c], centres[c], u, v);
        }
        Eigen::Vector3d X;
        if (acc.solve(maxConditionNumber, X))
            points.col(j) = X;
    }
}

// These lists are per point and their indices name cameras, the opposite of the lists in the error
// measures. Lists per camera must go through transposeObservationLists first.
void triangulateRays(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                     Eigen::MatrixXd& points, double maxConditionNumber)
{
    points.resize(0, 0);
    if (cameras.size() < 2 || observations.empty() || !allCameras(cameras)) {
        VESK_FAIL("Invalid input.");
        return;
    }
    const std::size_t n = cameras.size();
    // Camera indices come from files: an element naming a camera that does
    // not exist is left out.
    bool badIndex = false;
    for (const ObservationList& list : observations)
        for (const Observation& o : list)
            if (o.index >= n)
                badIndex = true;
    // Reported once before the parallel loop, not inside it. The call goes on, and the loop skips
    // the same elements before they could index past the inverses.
    if (badIndex)
        VESK_FAIL("Invalid input.");

    const Eigen::Index m = static_cast<Eigen::Index>(observations.size());
    points = Eigen::MatrixXd::Constant(3, m, kNaN);
    std::vector<Eigen::Matrix3d> inverses;
    std::vector<Eigen::Vector3d> centres;
    rayCameras(cameras, inverses, centres);

// Threads only pay off for many points.
#pragma omp parallel for schedule(static, 200) if (m > 2000)
    for (Eigen::Index j = 0; j < m; ++j) {
        RayAccumulator acc;
        for (const Observation& o : observations[static_cast<std::size_t>(j)]) {
            if (o.index >= n)
                continue;
            acc.add(inverses[o.index], centres[o.index], o.x, o.y);
        }
        Eigen::Vector3d X;
        if (acc.solve(maxConditionNumber, X))
            points.col(j) = X;
    }
}

void triangulatePoints(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                       Eigen::MatrixXd& points, double maxConditionNumber)
{
    triangulateRays(cameras, observations, points, maxConditionNumber);
}

void triangulateViews(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                      Eigen::MatrixXd& points, double maxConditionNumber)
{
    triangulateRays(cameras, observations, points, maxConditionNumber);
}

void triangulateTracks(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                       Eigen::MatrixXd& points, double maxConditionNumber)
{
    triangulateRays(cameras, observations, points, maxConditionNumber);
}

// --- reprojection errors -------------------------------------------------

namespace {
// Per-point errors under the rule, and their summary over all points.
double perPointErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                      const Eigen::MatrixXd& points, ErrorRule rule, Eigen::VectorXd& errors)
{
    errors.resize(0);
    if (!reprojectionInputValid(cameras, observations, points) || !denseObservationsValid(observations, points.cols()))
        return kNaN;
    // The zeros matter: listErrors takes the maximum with what is already there. The rule only
    // affects this vector, and the value returned is the mean over all observations for both
    // rules.
    errors = Eigen::VectorXd::Zero(points.cols());
    return denseErrors<Eigen::MatrixXd>(cameras, observations, points, rule, &errors, nullptr);
}

double perPointErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                      const Eigen::MatrixXd& points, ErrorRule rule, Eigen::VectorXd& errors)
{
    errors.resize(0);
    if (!reprojectionInputValid(cameras, observations, points))
        return kNaN;
    errors = Eigen::VectorXd::Zero(points.cols());
    return listErrors<Eigen::MatrixXd>(cameras, observations, points, rule, &errors, nullptr);
}
} // namespace

double computeMeanReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                     Eigen::VectorXd& errors)
{
    return perPointErrors(cameras, observations, points, ErrorRule::Mean, errors);
}

double computeMeanReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                     Eigen::VectorXd& errors)
{
    return perPointErrors(cameras, observations, points, ErrorRule::Mean, errors);
}

double computeMaxReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors)
{
    return perPointErrors(cameras, observations, points, ErrorRule::Max, errors);
}

double computeMaxReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors)
{
    return perPointErrors(cameras, observations, points, ErrorRule::Max, errors);
}

double computeReprojectionErrorMatrix(const std::vector<Eigen::MatrixXd>& cameras,
                                      const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                      Eigen::MatrixXd& errors)
{
    errors.resize(0, 0);
    if (!reprojectionInputValid(cameras, observations, points) || !denseObservationsValid(observations, points.cols()))
        return kNaN;
    // One row per camera and one column per point. An entry stays 0 where the camera does not see
    // the point, so a zero alone does not tell a perfect fit from a missing observation.
    errors = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(cameras.size()), points.cols());
    return denseErrors(cameras, observations, points, ErrorRule::Mean, nullptr, &errors);
}

double computeReprojectionErrorMatrix(const std::vector<Eigen::MatrixXd>& cameras,
                                      const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                      Eigen::MatrixXd& errors)
{
    errors.resize(0, 0);
    if (!reprojectionInputValid(cameras, observations, points))
        return kNaN;
    errors = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(cameras.size()), points.cols());
    return listErrors(cameras, observations, points, ErrorRule::Mean, nullptr, &errors);
}

double computeReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                 const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                 Eigen::VectorXd& errors)
{
    return computeMeanReprojectionErrors(cameras, observations, points, errors);
}

double computeReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                 const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                 Eigen::VectorXd& errors)
{
    return computeMeanReprojectionErrors(cameras, observations, points, errors);
}

double reprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                          const Eigen::MatrixXd& points, Eigen::VectorXd& errors)
{
    return computeMeanReprojectionErrors(cameras, observations, points, errors);
}

double reprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                          const Eigen::MatrixXd& points, Eigen::VectorXd& errors)
{
    return computeMeanReprojectionErrors(cameras, observations, points, errors);
}

double meanSquaredReprojectionError(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors)
{
    return computeMeanReprojectionErrors(cameras, observations, points, errors);
}

double viewErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                  const Eigen::MatrixXd& points, Eigen::MatrixXd& errors)
{
    return computeReprojectionErrorMatrix(cameras, observations, points, errors);
}

// --- relative pose -------------------------------------------------------

bool relativePoseFromFundamental(const std::vector<Eigen::MatrixXd>& K, const std::vector<Eigen::MatrixXd>& points,
                                 const Eigen::MatrixXd& F, Eigen::MatrixXd& R, Eigen::VectorXd& t, bool useRays)
{
    R.resize(0, 0);
    t.resize(0);
    bool ok = K.size() == 2 && points.size() == 2;
    if (!ok) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    const std::int64_t n = points[0].cols();
    if (n <= 0 || n > std::numeric_limits<std::int32_t>::max()) {
        VESK_FAIL("Invalid input.");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (K[i].rows() != 3 || K[i].cols() != 3 || points[i].rows() != 2 || points[i].cols() != n) {
            VESK_FAIL("Invalid input.");
            return false;
        }
    }
    if (F.rows() != 3 || F.cols() != 3) {
        VESK_FAIL("Invalid input.");
        return false;
    }

    // The order of the factors fixes the convention: F must satisfy x1^T F x0 = 0 for pixels x0 of
    // points[0] and x1 of points[1]. Swapped images need the transposed F.
    const Eigen::Matrix3d E = K[1].transpose() * F * K[0];
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(E, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d U = svd.matrixU();
    const Eigen::Matrix3d V = svd.matrixV();
    Eigen::Matrix3d W;
    W << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    Eigen::Matrix3d Z;
    Z << 0, -1, 0, 1, 0, 0, 0, 0, 0;

    Eigen::MatrixXd P0 = Eigen::MatrixXd::Zero(3, 4);
    P0.leftCols<3>() = K[0];
    // U and V come from the decomposition with determinants of either sign. The product d is 1 or
    // -1, and multiplying by it makes each candidate Rc a rotation with determinant 1.
    const double d = (U * V.transpose()).partialPivLu().determinant();
    const std::int64_t half = n / 2;

    for (int c = 1; c <= 4; ++c) {
        // The four candidates are both signs of the translation with W^T, then both with W. They
        // all fit F equally well, and only the depths of the points can tell them apart.
        const double s = (c == 1 || c == 3) ? -1.0 : 1.0;
        const Eigen::Matrix3d T = s * U * Z * U.transpose();
        // T is the matrix of the cross product with the translation, so these three entries are
        // its x, y and z. F does not give the distance between the cameras, and the translation is
        // therefore scaled to length one.
        Eigen::Vector3d tc(T(2, 1), T(0, 2), T(1, 0));
        tc /= tc.norm();
        const Eigen::Matrix3d Rc = c <= 2 ? Eigen::Matrix3d(d * U * W.transpose() * V.transpose())
                                          : Eigen::Matrix3d(d * U * W * V.transpose());
        // Written for each candidate before it is tested. After a false return from valid input
        // they hold the fourth candidate, so a caller must look at the return value first.
        R = Rc;
        t = tc;

        Eigen::MatrixXd P1(3, 4);
        P1.leftCols<3>() = K[1] * Rc;
        P1.col(3) = K[1] * tc;
        const std::vector<Eigen::MatrixXd> cams{P0, P1};
        Eigen::MatrixXd X;
        if (useRays)
            triangulateRays(cams, points, X, 100000.0);
        else
            triangulateIterative(cams, points, X, 20);
        // The triangulation gives no columns when it refuses its input, and the depth test below
        // would then read past the matrix.
        if (X.cols() != n)
            continue;

        std::int64_t m0 = 0, m1 = 0;
        for (Eigen::Index j = 0; j < n; ++j) {
            // Points that could not be triangulated are NaN, fail the comparison and so count
            // against the candidate.
            if (X(2, j) >= 0)
                ++m0;
            const Eigen::Vector3d Y = Rc * X.col(j) + tc;
            if (Y(2) >= 0)
                ++m1;
        }
        // More than half of the points must lie in front of each camera: three of four, or three
        // of five. A majority is enough, so a few wrong matches do not rule out the right pose,
        // and the first candidate to pass is taken.
        if (m0 > half && m1 > half)
            return true;
    }
    return false;
}

// --- robust inlier selection ---------------------------------------------

std::vector<std::uint32_t> selectInliersByMad(const std::vector<double>& values, double factor,
                                              std::vector<std::uint32_t>* outliers, double epsilon)
{
    // Keeps the values within factor times the median absolute deviation of the median. For 1, 2,
    // 3, 4, 100 with factor 3 and epsilon 0, the median is 3, the deviations are 2, 1, 0, 1, 97,
    // their median is 1 and the limit 3, so only the last value is an outlier.
    std::vector<std::uint32_t> inliers;
    const std::size_t n = values.size();
    if (n == 0)
        return inliers;
    std::vector<double> a = values;
    IndexSelector selector(a);
    // For an even count this is the upper of the two middle elements, not their average: rank 2 of
    // four values.
    const std::int64_t k = static_cast<std::int64_t>(n / 2);
    const double m = a[selector.nthIndex(k)];
    // Each deviation replaces its value in the same position, so a[i] still belongs to values[i]
    // in the loop below.
    for (double& v : a)
        v = std::fabs(v - m);
    // This selection has to rank the deviations just written, so it depends on the selector
    // reading a itself and not a copy from its construction.
    const double mad = a[selector.nthIndex(k)];
    // When more than half of the values are equal, mad is 0 and epsilon alone sets the tolerance.
    const double tau = mad * factor + epsilon;
    for (std::size_t i = 0; i < n; ++i) {
        // A NaN value fails this comparison and goes to the outliers. Both lists hold ascending
        // positions, and outliers is appended to without being cleared first.
        if (a[i] <= tau)
            inliers.push_back(static_cast<std::uint32_t>(i));
        else if (outliers)
            outliers->push_back(static_cast<std::uint32_t>(i));
    }
    return inliers;
}

std::vector<std::uint32_t> x84Inliers(const std::vector<double>& values, double factor,
                                      std::vector<std::uint32_t>* outliers, double epsilon)
{
    return selectInliersByMad(values, factor, outliers, epsilon);
}

// Returns the inliers, just as selectInliersByMad does; the outliers are available only through
// the pointer.
std::vector<std::uint32_t> madOutliers(const std::vector<double>& values, double factor,
                                       std::vector<std::uint32_t>* outliers, double epsilon)
{
    return selectInliersByMad(values, factor, outliers, epsilon);
}

std::vector<std::uint32_t> rejectOutliers(const std::vector<double>& values, double factor, double epsilon)
{
    return selectInliersByMad(values, factor, nullptr, epsilon);
}

} // namespace CvUtils
} // namespace VeskCore
