#include "VeskSBA/BundleOptimizer.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskSBA {

void BundleCamera::setK(const Eigen::Matrix3d& k)
{
    K = k;
    updateDerived(true, false);
}

void BundleCamera::setRotation(const Eigen::Matrix3d& r)
{
    R = r;
    updateDerived(false, true);
}

void BundleCamera::setTranslation(const Eigen::Vector3d& translation)
{
    t = translation;
    updateDerived(false, true);
}

void BundleCamera::updateDerived(bool inverseK, bool pose)
{
    if (inverseK)
        Kinv = K.inverse();
    if (pose) {
        Rt = R.transpose();
        center = -Rt * t;
    }
}

namespace {

constexpr int kChunk = 4096;

int countCameras(const std::vector<BundleCamera>& cameras)
{
    return static_cast<int>(cameras.size());
}

// Rotation by the vector w (angle |w|). Small angles take the series of
// the two coefficients, so a tiny step still turns the camera.
Eigen::Matrix3d rotationOf(double w0, double w1, double w2)
{
    const double theta2 = w0 * w0 + w1 * w1 + w2 * w2;
    Eigen::Matrix3d x;
    x << 0.0, -w2, w1, w2, 0.0, -w0, -w1, w0, 0.0;
    double a = 1.0, b = 0.5;
    if (theta2 > 1e-8) {
        const double theta = std::sqrt(theta2);
        a = std::sin(theta) / theta;
        b = (1.0 - std::cos(theta)) / theta2;
    } else {
        a = 1.0 - theta2 / 6.0;
        b = 0.5 - theta2 / 24.0;
    }
    return Eigen::Matrix3d::Identity() + a * x + b * (x * x);
}

} // namespace

BundleOptimizer::BundleOptimizer(std::vector<LensDistortion>& distortions_, std::vector<BundleCamera>& cameras_,
                                 std::vector<Eigen::Vector3d>& points_, int fixedPointCount,
                                 const std::vector<Eigen::Vector2d>& observations_,
                                 const std::vector<int>& cameraIndex_, const std::vector<int>& pointIndex_,
                                 const std::vector<int>& groups_, int groupCount_)
    : LMOptimizerSparse(2, countCameras(cameras_), 6, static_cast<int>(points_.size()), 3, 0, &cameraIndex_,
                        &pointIndex_),
      distortions(&distortions_),
      groups(groups_),
      cameras(&cameras_),
      points(&points_),
      observations(&observations_),
      parameterNorm(0.0),
      groupCount(std::max(groupCount_, 0)),
      adjustPositions(true),
      adjustRotations(true),
      adjustFocal(false),
      adjustPrincipalPoint(false),
      adjustRadial(false),
      adjustK3(false),
      adjustTangential(false)
{
    // A start left by an incremental reconstruction or a perturbed guess is
    // rough: lightly damped first steps land in a shallow basin beside the
    // minimum, where the run then stalls for many iterations.
    setTau(kFirstDamping);
    savedK.resize(cameras_.size());
    savedR.resize(cameras_.size());
    savedT.resize(cameras_.size());
    savedDistortions.resize(distortions_.size());
    savedPoints.resize(points_.size());
    updateIntrinsicCount();

    bool allFixed = true;
    for (const auto& c : cameras_)
        allFixed = allFixed && c.fixed;
    int fixedCams = 0;
    int fixedIntr = 0;
    if (allFixed) {
        fixedCams = cameraCount;
        fixedIntr = intrinsicCount;
    }
    setFixedCounts(fixedCams, fixedPointCount, fixedIntr);

    double sum = 0.0;
    for (int c = fixedCams; c < cameraCount; ++c)
        sum += cameras_[static_cast<std::size_t>(c)].t.squaredNorm() + 3.0;
    for (int p = std::max(fixedPointCount, 0); p < pointCount; ++p)
        sum += points_[static_cast<std::size_t>(p)].squaredNorm();
    parameterNorm = std::sqrt(sum);
}

BundleOptimizer::~BundleOptimizer() = default;

int BundleOptimizer::getIntrinsicsPerGroup() const
{
    int n = 0;
    if (adjustFocal)
        n += 1;
    if (adjustPrincipalPoint)
        n += 2;
    if (adjustRadial || adjustK3)
        n += 3;
    if (adjustTangential)
        n += 2;
    return n;
}

void BundleOptimizer::updateIntrinsicCount()
{
    setIntrinsicCount(getIntrinsicsPerGroup() * groupCount);
}

void BundleOptimizer::setAdjustPositions(bool value)
{
    adjustPositions = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustRotations(bool value)
{
    adjustRotations = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustFocal(bool value)
{
    adjustFocal = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustPrincipalPoint(bool value)
{
    adjustPrincipalPoint = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustRadialDistortion(bool value)
{
    adjustRadial = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustK3(bool value)
{
    adjustK3 = value;
    updateIntrinsicCount();
}

void BundleOptimizer::setAdjustTangentialDistortion(bool value)
{
    adjustTangential = value;
    updateIntrinsicCount();
}

Eigen::Vector2d BundleOptimizer::project(const BundleCamera& camera, const LensDistortion& d, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d xc = camera.R * X + camera.t;
    const double x = xc.x() / xc.z();
    const double y = xc.y() / xc.z();
    const double r2 = x * x + y * y;
    const double radial = 1.0 + d[0] * r2 + d[1] * r2 * r2 + d[2] * r2 * r2 * r2;
    const double xd = x * radial + 2.0 * d[3] * x * y + d[4] * (r2 + 2.0 * x * x);
    const double yd = y * radial + d[3] * (r2 + 2.0 * y * y) + 2.0 * d[4] * x * y;
    const Eigen::Matrix3d& K = camera.K;
    return Eigen::Vector2d(K(0, 0) * xd + K(0, 1) * yd + K(0, 2), K(1, 1) * yd + K(1, 2));
}

void BundleOptimizer::residualRange(VectorBlockArray& residuals, int begin, int end) const
{
    const std::vector<int>& cams = *cameraIndex;
    const std::vector<int>& pts = *pointIndex;
    for (int i = begin; i < end; ++i) {
        const int c = cams[static_cast<std::size_t>(i)];
        const int p = pts[static_cast<std::size_t>(i)];
        const Eigen::Vector2d r = project((*cameras)[static_cast<std::size_t>(c)],
                                          (*distortions)[static_cast<std::size_t>(c)],
                                          (*points)[static_cast<std::size_t>(p)]) -
                                  (*observations)[static_cast<std::size_t>(i)];
        double* out = residuals.data(i);
        out[0] = r[0];
        out[1] = r[1];
    }
}

void BundleOptimizer::computeResidualsParallel(VectorBlockArray& residuals)
{
    const int n = observationCount;
    const int chunks = (n + kChunk - 1) / kChunk;
#pragma omp parallel for schedule(static) if (chunks > 1 && threaded())
    for (int ch = 0; ch < chunks; ++ch)
        residualRange(residuals, ch * kChunk, std::min(n, (ch + 1) * kChunk));
}

void BundleOptimizer::computeResiduals(VectorBlockArray& residuals)
{
    residualRange(residuals, 0, observationCount);
}

void BundleOptimizer::computeWeights(const VectorBlockArray& residuals, Eigen::VectorXd& multipliers)
{
    const int n = observationCount;
    multipliers.resize(n);
#pragma omp parallel for schedule(static) if (threaded())
    for (int i = 0; i < n; ++i) {
        const double* r = residuals.data(i);
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1]);
        const double d = weights[i];
        multipliers[i] = length < d ? 1.0 : std::sqrt(d / length);
    }
}

// Beyond its threshold d an observation's Huber cost is 2 d |r| - d^2 and its
// weighted square d |r|.
double BundleOptimizer::errorOffset(const VectorBlockArray& residuals, const Eigen::VectorXd& multipliers)
{
    double sum = 0.0;
    for (int i = 0; i < observationCount; ++i) {
        if (multipliers[i] >= 1.0)
            continue;
        const double* r = residuals.data(i);
        const double d = weights[i];
        sum += d * std::sqrt(r[0] * r[0] + r[1] * r[1]) - d * d;
    }
    return sum;
}

void BundleOptimizer::getIntrinsicRange(int camera, int& first, int& count) const
{
    const BundleCamera& cam = (*cameras)[static_cast<std::size_t>(camera)];
    const int perGroup = getIntrinsicsPerGroup();
    if (cam.fixed || perGroup == 0) {
        first = 0;
        count = 0;
        return;
    }
    first = groups[static_cast<std::size_t>(camera)] * perGroup;
    count = perGroup;
}

void BundleOptimizer::computeJacobian(BlockMap cb, BlockMap pb, BlockMap ib, int camera, int point, int observation)
{
    computeWeightedJacobian(cb, pb, ib, camera, point, observation, 1.0);
}

// Every derivative is multiplied by the weight as it is stored.
void BundleOptimizer::computeWeightedJacobian(BlockMap cb, BlockMap pb, BlockMap ib, int camera, int point, int,
                                              double weight)
{
    const BundleCamera& cam = (*cameras)[static_cast<std::size_t>(camera)];
    const LensDistortion& d = (*distortions)[static_cast<std::size_t>(camera)];
    const Eigen::Vector3d& X = (*points)[static_cast<std::size_t>(point)];
    const Eigen::Vector3d rx = cam.R * X;
    const Eigen::Vector3d xc = rx + cam.t;
    const double iz = 1.0 / xc.z();
    const double x = xc.x() * iz;
    const double y = xc.y() * iz;
    const double x2 = x * x, y2 = y * y, xy = x * y;
    const double r2 = x2 + y2;
    const double k1 = d[0], k2 = d[1], k3 = d[2], p1 = d[3], p2 = d[4];
    const double radial = 1.0 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
    const double xd = x * radial + 2.0 * p1 * xy + p2 * (r2 + 2.0 * x2);
    const double yd = y * radial + p1 * (r2 + 2.0 * y2) + 2.0 * p2 * xy;

    const double x4 = x2 * x2, y4 = y2 * y2;
    const double dxdx = 1.0 + k1 * (3.0 * x2 + y2) + k2 * (5.0 * x4 + 6.0 * x2 * y2 + y4) +
                        k3 * (7.0 * x4 * x2 + 15.0 * x4 * y2 + 9.0 * x2 * y4 + y4 * y2) + 2.0 * p1 * y + 6.0 * p2 * x;
    const double dydy = 1.0 + k1 * (x2 + 3.0 * y2) + k2 * (x4 + 6.0 * x2 * y2 + 5.0 * y4) +
                        k3 * (x4 * x2 + 9.0 * x4 * y2 + 15.0 * x2 * y4 + 7.0 * y4 * y2) + 6.0 * p1 * y + 2.0 * p2 * x;
    const double dxdy = 2.0 * xy * (k1 + 2.0 * k2 * r2 + 3.0 * k3 * r2 * r2) + 2.0 * p1 * x + 2.0 * p2 * y;

    const double fx = cam.K(0, 0);
    const double fy = cam.K(1, 1);
    // A = diag(fx, fy) Ddist P, P = [iz 0 -x iz; 0 iz -y iz].
    const double a00 = fx * dxdx * iz, a01 = fx * dxdy * iz, a02 = -fx * (dxdx * x + dxdy * y) * iz;
    const double a10 = fy * dxdy * iz, a11 = fy * dydy * iz, a12 = -fy * (dxdy * x + dydy * y) * iz;
    const double m = weight;

    double* c = cb.data();
    if (cam.fixed) {
        std::fill(c, c + 12, 0.0);
    } else {
        if (adjustPositions) {
            c[0] = a00 * m; c[1] = a10 * m;
            c[2] = a01 * m; c[3] = a11 * m;
            c[4] = a02 * m; c[5] = a12 * m;
        } else {
            std::fill(c, c + 6, 0.0);
        }
        if (adjustRotations) {
            // A times -[RX]x.
            const double vx = rx.x(), vy = rx.y(), vz = rx.z();
            c[6] = (-a01 * vz + a02 * vy) * m;
            c[7] = (-a11 * vz + a12 * vy) * m;
            c[8] = (a00 * vz - a02 * vx) * m;
            c[9] = (a10 * vz - a12 * vx) * m;
            c[10] = (-a00 * vy + a01 * vx) * m;
            c[11] = (-a10 * vy + a11 * vx) * m;
        } else {
            std::fill(c + 6, c + 12, 0.0);
        }
    }

    const Eigen::Matrix3d& R = cam.R;
    double* p = pb.data();
    for (int j = 0; j < 3; ++j) {
        p[2 * j] = (a00 * R(0, j) + a01 * R(1, j) + a02 * R(2, j)) * m;
        p[2 * j + 1] = (a10 * R(0, j) + a11 * R(1, j) + a12 * R(2, j)) * m;
    }

    if (cam.fixed || ib.cols() == 0)
        return;
    double* q = ib.data();
    int k = 0;
    auto column = [&](double u, double v) {
        q[2 * k] = u * m;
        q[2 * k + 1] = v * m;
        ++k;
    };
    if (adjustFocal)
        column(xd, yd);
    if (adjustPrincipalPoint) {
        column(1.0, 0.0);
        column(0.0, 1.0);
    }
    if (adjustRadial || adjustK3) {
        const double r4 = r2 * r2, r6 = r4 * r2;
        if (adjustRadial) {
            column(fx * x * r2, fy * y * r2);
            column(fx * x * r4, fy * y * r4);
        } else {
            column(0.0, 0.0);
            column(0.0, 0.0);
        }
        if (adjustK3)
            column(fx * x * r6, fy * y * r6);
        else
            column(0.0, 0.0);
    }
    if (adjustTangential) {
        column(fx * 2.0 * xy, fy * (r2 + 2.0 * y2));
        column(fx * (r2 + 2.0 * x2), fy * 2.0 * xy);
    }
}

// The system the intrinsics' deviations come from: which cameras count,
// where each parameter sits in the reduced normal matrix, the observations
// by point and the weighted residuals' sum of squares.
struct BundleOptimizer::DeviationSystem {
    // Cameras whose observations count, and the first of the 6 pose columns
    // of each used free camera (-1 for the others).
    std::vector<char> taken;
    std::vector<int> poseColumn;
    int poses = 0;
    int freeIntrinsics = 0;
    int size = 0;
    // Per point the observations that count.
    std::vector<std::vector<int>> byPoint;
    Eigen::VectorXd multipliers;
    bool weighted = false;
    double squares = 0.0;
    int residualCount = 0;
    int freePoints = 0;
    // Per observation its weighted residual (0 for those that do not count).
    std::vector<Eigen::Vector2d> residuals;
    // Per camera the columns of its observations' rows: its pose's, then its
    // group's free intrinsics, with where each intrinsic one sits in the
    // intrinsic block; widest is the most columns of any camera.
    std::vector<std::vector<int>> rowColumns;
    std::vector<std::vector<int>> rowIntrinsics;
    int widest = 1;

    double multiplier(int observation) const { return weighted ? multipliers[observation] : 1.0; }
};

// What one point gives S and the meat: per observation of the point its
// camera, its weighted derivatives J (2 per column) and J^T Jp (3 per
// column), the point's block V = Jp^T Jp, and its score.
struct BundleOptimizer::DeviationRows {
    std::vector<int> rowCamera;
    std::vector<double> J, JP;
    // Per observation its weighted point derivatives (2 x 3, column-major).
    std::vector<double> point;
    Eigen::Matrix3d V;
    Eigen::MatrixXd ib;
    // The point's score: (column, value), summed per column; empty when
    // the point adds none.
    std::vector<std::pair<int, double>> score;
};

void BundleOptimizer::chooseDeviationCameras(int maxCameras, DeviationSystem& system) const
{
    // The free cameras used, evenly spread when there are too many, and the
    // columns of their poses; then the free intrinsic parameters.
    std::vector<int> used;
    for (int c = fixedCameras; c < cameraCount; ++c)
        if (!(*cameras)[static_cast<std::size_t>(c)].fixed)
            used.push_back(c);
    system.taken.assign(static_cast<std::size_t>(cameraCount), 0);
    system.poseColumn.assign(static_cast<std::size_t>(cameraCount), -1);
    const int free = static_cast<int>(used.size());
    const int kept = std::min(free, std::max(maxCameras, 1));
    for (int j = 0; j < kept; ++j) {
        const int c = used[static_cast<std::size_t>((static_cast<long long>(j) * free) / kept)];
        system.taken[static_cast<std::size_t>(c)] = 1;
        system.poseColumn[static_cast<std::size_t>(c)] = 6 * j;
    }
    // Cameras with a held pose still see the points.
    for (int c = 0; c < cameraCount; ++c)
        if (c < fixedCameras || (*cameras)[static_cast<std::size_t>(c)].fixed)
            system.taken[static_cast<std::size_t>(c)] = 1;
    system.poses = 6 * kept;
    system.freeIntrinsics = intrinsicCount - fixedIntrinsics;
    system.size = system.poses + system.freeIntrinsics;
}

void BundleOptimizer::collectDeviationObservations(DeviationSystem& system)
{
    VectorBlockArray residuals(observationCount, 2);
    residualRange(residuals, 0, observationCount);
    computeWeights(residuals, system.multipliers);
    system.weighted = system.multipliers.size() == observationCount;

    system.byPoint.assign(static_cast<std::size_t>(pointCount), {});
    system.residuals.assign(static_cast<std::size_t>(observationCount), Eigen::Vector2d::Zero());
    const std::vector<int>& cams = *cameraIndex;
    const std::vector<int>& pts = *pointIndex;
    for (int i = 0; i < observationCount; ++i) {
        if (!system.taken[static_cast<std::size_t>(cams[static_cast<std::size_t>(i)])])
            continue;
        system.byPoint[static_cast<std::size_t>(pts[static_cast<std::size_t>(i)])].push_back(i);
        const double m = system.multiplier(i);
        system.residuals[static_cast<std::size_t>(i)] = m * Eigen::Vector2d(residuals[i][0], residuals[i][1]);
        system.squares += m * m * (residuals[i][0] * residuals[i][0] + residuals[i][1] * residuals[i][1]);
        system.residualCount += 2;
    }
    for (int p = fixedPoints; p < pointCount; ++p)
        system.freePoints += system.byPoint[static_cast<std::size_t>(p)].empty() ? 0 : 1;
}

void BundleOptimizer::layOutDeviationRows(DeviationSystem& system) const
{
    const auto intrinsicColumn = [&](int parameter) {
        return parameter < fixedIntrinsics ? -1 : system.poses + parameter - fixedIntrinsics;
    };
    system.rowColumns.assign(static_cast<std::size_t>(cameraCount), {});
    system.rowIntrinsics.assign(static_cast<std::size_t>(cameraCount), {});
    for (int c = 0; c < cameraCount; ++c) {
        std::vector<int>& columns = system.rowColumns[static_cast<std::size_t>(c)];
        const int pose = system.poseColumn[static_cast<std::size_t>(c)];
        if (pose >= 0)
            for (int a = 0; a < 6; ++a)
                columns.push_back(pose + a);
        int first = 0, count = 0;
        getIntrinsicRange(c, first, count);
        for (int a = 0; a < count; ++a) {
            const int col = intrinsicColumn(first + a);
            if (col < 0)
                continue;
            columns.push_back(col);
            system.rowIntrinsics[static_cast<std::size_t>(c)].push_back(a);
        }
    }
    for (const std::vector<int>& columns : system.rowColumns)
        system.widest = std::max(system.widest, static_cast<int>(columns.size()));
}

void BundleOptimizer::computePointRows(int p, const DeviationSystem& system, DeviationRows& rows)
{
    const std::vector<int>& list = system.byPoint[static_cast<std::size_t>(p)];
    const std::size_t widest = static_cast<std::size_t>(system.widest);
    const int perGroup = getIntrinsicsPerGroup();
    if (rows.ib.rows() != 2 || rows.ib.cols() != perGroup)
        rows.ib.resize(2, perGroup);
    Eigen::MatrixXd& ib = rows.ib;
    Eigen::Matrix<double, 2, 6> cb;
    Eigen::Matrix<double, 2, 3> pb;
    rows.rowCamera.resize(list.size());
    rows.J.resize(list.size() * 2 * widest);
    rows.JP.resize(list.size() * 3 * widest);
    rows.point.resize(list.size() * 6);
    rows.V.setZero();
    for (std::size_t t = 0; t < list.size(); ++t) {
        const int i = list[t];
        const int c = (*cameraIndex)[static_cast<std::size_t>(i)];
        BlockMap cm(cb.data(), 2, 6), pm(pb.data(), 2, 3), im(ib.data(), 2, perGroup);
        computeJacobian(cm, pm, im, c, p, i);
        const double m = system.multiplier(i);
        rows.rowCamera[t] = c;
        const std::vector<int>& columns = system.rowColumns[static_cast<std::size_t>(c)];
        const std::vector<int>& intrinsics = system.rowIntrinsics[static_cast<std::size_t>(c)];
        const int width = static_cast<int>(columns.size());
        const int poseColumns = width - static_cast<int>(intrinsics.size());
        double* j = rows.J.data() + t * 2 * widest;
        for (int a = 0; a < poseColumns; ++a) {
            j[2 * a] = m * cb(0, a);
            j[2 * a + 1] = m * cb(1, a);
        }
        for (std::size_t a = 0; a < intrinsics.size(); ++a) {
            const int x = poseColumns + static_cast<int>(a);
            j[2 * x] = m * ib(0, intrinsics[a]);
            j[2 * x + 1] = m * ib(1, intrinsics[a]);
        }
        const Eigen::Matrix<double, 2, 3> jp = m * pb;
        Eigen::Map<Eigen::Matrix<double, 2, 3>>(rows.point.data() + t * 6) = jp;
        rows.V += jp.transpose() * jp;
        double* q = rows.JP.data() + t * 3 * widest;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < 3; ++y)
                q[3 * x + y] = j[2 * x] * jp(0, y) + j[2 * x + 1] * jp(1, y);
    }
}

void BundleOptimizer::computePointScore(int p, const DeviationSystem& system, DeviationRows& rows) const
{
    // The residuals left once the point takes its own least-squares
    // correction (none for a held point): the part of the noise the poses
    // and intrinsics see.
    const std::vector<int>& list = system.byPoint[static_cast<std::size_t>(p)];
    rows.score.clear();
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
    if (p >= fixedPoints) {
        Eigen::Vector3d b = Eigen::Vector3d::Zero();
        for (std::size_t t = 0; t < list.size(); ++t)
            b += Eigen::Map<const Eigen::Matrix<double, 2, 3>>(rows.point.data() + t * 6).transpose() *
                 system.residuals[static_cast<std::size_t>(list[t])];
        Eigen::Matrix3d V = rows.V;
        V.diagonal().array() += 1e-9 * std::max(V.trace(), 1e-300);
        shift = V.ldlt().solve(b);
        if (!shift.allFinite())
            return;
    }
    const std::size_t widest = static_cast<std::size_t>(system.widest);
    for (std::size_t t = 0; t < list.size(); ++t) {
        const Eigen::Vector2d r = system.residuals[static_cast<std::size_t>(list[t])] -
                                  Eigen::Map<const Eigen::Matrix<double, 2, 3>>(rows.point.data() + t * 6) * shift;
        const std::vector<int>& columns = system.rowColumns[static_cast<std::size_t>(rows.rowCamera[t])];
        const double* j = rows.J.data() + t * 2 * widest;
        for (std::size_t x = 0; x < columns.size(); ++x)
            rows.score.emplace_back(columns[x], j[2 * x] * r[0] + j[2 * x + 1] * r[1]);
    }
    std::stable_sort(rows.score.begin(), rows.score.end(),
                     [](const std::pair<int, double>& a, const std::pair<int, double>& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < rows.score.size(); ++k) {
        if (kept > 0 && rows.score[kept - 1].first == rows.score[k].first)
            rows.score[kept - 1].second += rows.score[k].second;
        else
            rows.score[kept++] = rows.score[k];
    }
    rows.score.resize(kept);
}

namespace {

// Adds the point's J^T J to this thread's columns of S: per observation, the
// positions of its row in ownRows.
void addRowsToS(const std::vector<std::vector<int>>& rowColumns, int widest, int size,
                const std::vector<int>& rowCamera, const std::vector<std::vector<int>>& ownRows,
                const std::vector<double>& J, double* s)
{
    for (std::size_t t = 0; t < rowCamera.size(); ++t) {
        const int c = rowCamera[t];
        const std::vector<int>& columns = rowColumns[static_cast<std::size_t>(c)];
        const int width = static_cast<int>(columns.size());
        const double* j = J.data() + t * 2 * static_cast<std::size_t>(widest);
        // A camera's columns ascend: from z on, the rows at or below the
        // diagonal.
        for (int z : ownRows[static_cast<std::size_t>(c)]) {
            double* col = s + static_cast<std::size_t>(columns[static_cast<std::size_t>(z)]) * size;
            for (int x = z; x < width; ++x)
                col[columns[static_cast<std::size_t>(x)]] += j[2 * x] * j[2 * z] + j[2 * x + 1] * j[2 * z + 1];
        }
    }
}

// Adds the outer product of the point's score to this thread's columns of
// the meat.
void addScoreToMeat(const std::vector<std::pair<int, double>>& score, int size, int threads, int thread,
                    double* meat)
{
    // The score ascends by column: from a on, the rows at or below the
    // diagonal.
    for (std::size_t a = 0; a < score.size(); ++a) {
        if (score[a].first % threads != thread)
            continue;
        double* col = meat + static_cast<std::size_t>(score[a].first) * size;
        for (std::size_t b = a; b < score.size(); ++b)
            col[score[b].first] += score[a].second * score[b].second;
    }
}

// Subtracts the point's share (J^T Jp) V^-1 (Jp^T J) from this thread's
// columns of S; a point its rays hardly fix adds nothing.
void eliminatePoint(const std::vector<int>& list, const std::vector<std::vector<int>>& rowColumns, int widest,
                    int size, std::vector<int>& rowCamera, const std::vector<std::vector<int>>& ownRows,
                    const std::vector<double>& JP, Eigen::Matrix3d V, std::vector<double>& left, double* s)
{
    V.diagonal().array() += 1e-9 * std::max(V.trace(), 1e-300);
    const Eigen::Matrix3d Vinv = V.inverse();
    if (!Vinv.allFinite())
        return;
    for (std::size_t ta = 0; ta < list.size(); ++ta) {
        const std::vector<int>& columnsA = rowColumns[static_cast<std::size_t>(rowCamera[ta])];
        const int widthA = static_cast<int>(columnsA.size());
        const double* qa = JP.data() + ta * 3 * static_cast<std::size_t>(widest);
        for (int x = 0; x < widthA; ++x)
            for (int k = 0; k < 3; ++k)
                left[static_cast<std::size_t>(3 * x + k)] =
                    qa[3 * x] * Vinv(0, k) + qa[3 * x + 1] * Vinv(1, k) + qa[3 * x + 2] * Vinv(2, k);
        for (std::size_t tb = 0; tb < list.size(); ++tb) {
            const std::vector<int>& columnsB = rowColumns[static_cast<std::size_t>(rowCamera[tb])];
            const double* qb = JP.data() + tb * 3 * static_cast<std::size_t>(widest);
            for (int z : ownRows[static_cast<std::size_t>(rowCamera[tb])]) {
                const int target = columnsB[static_cast<std::size_t>(z)];
                double* col = s + static_cast<std::size_t>(target) * size;
                const double b0 = qb[3 * z], b1 = qb[3 * z + 1], b2 = qb[3 * z + 2];
                // The rows at or below the diagonal (a camera's columns ascend).
                const int from = static_cast<int>(std::lower_bound(columnsA.begin(), columnsA.end(), target) -
                                                  columnsA.begin());
                for (int x = from; x < widthA; ++x) {
                    const double* l = left.data() + 3 * x;
                    col[columnsA[static_cast<std::size_t>(x)]] -= l[0] * b0 + l[1] * b1 + l[2] * b2;
                }
            }
        }
    }
}

// The meat's scores leave out what each point's own correction takes;
// scaled for what the poses and intrinsics (parameters) take as well.
double meatFactor(int parameters, int freedom)
{
    return static_cast<double>(freedom + parameters) / freedom;
}

// The deviations of the free intrinsics from the normal matrix S (poses
// first, then the free intrinsics), the residuals' variance and the meat
// (times meatFactor), into deviations from position first on: per
// parameter the larger of the model's deviation and the one its scores'
// spread gives (robust).
void deviationsFromNormalMatrix(const Eigen::MatrixXd& S, const Eigen::MatrixXd& meat, int poses, double variance,
                                double meatFactor, int first, Eigen::VectorXd& deviations)
{
    const int size = static_cast<int>(S.rows());
    const int freeIntrinsics = size - poses;
    // Scaled to a unit diagonal; the poses' gauge (the scene's similarity)
    // held by a tiny damping, which leaves the intrinsics' block as it is.
    Eigen::VectorXd scale(size);
    for (int a = 0; a < size; ++a)
        scale[a] = S(a, a) > 0.0 ? 1.0 / std::sqrt(S(a, a)) : 0.0;
    const Eigen::MatrixXd scaled = scale.asDiagonal() * S * scale.asDiagonal();
    Eigen::MatrixXd A = scaled.topLeftCorner(poses, poses);
    A.diagonal().array() += 1e-10;
    const Eigen::MatrixXd B = scaled.topRightCorner(poses, freeIntrinsics);
    Eigen::MatrixXd M = scaled.bottomRightCorner(freeIntrinsics, freeIntrinsics);
    // A^-1 B: how the poses follow the intrinsics.
    Eigen::MatrixXd follow = Eigen::MatrixXd::Zero(poses, freeIntrinsics);
    if (poses > 0) {
        Eigen::LLT<Eigen::MatrixXd> llt(A);
        if (llt.info() == Eigen::Success) {
            follow = llt.solve(B);
            M -= B.transpose() * follow;
        }
    }
    // A parameter no observation moves (k3 beside k1 and k2 when only they
    // are refined) is held; the others are undetermined where they reach a
    // null direction of their block.
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<int> moved;
    for (int a = 0; a < freeIntrinsics; ++a)
        if (scale[poses + a] > 0.0)
            moved.push_back(a);
    const Eigen::Index m = static_cast<Eigen::Index>(moved.size());
    Eigen::MatrixXd N(m, m);
    for (Eigen::Index a = 0; a < m; ++a)
        for (Eigen::Index b = 0; b < m; ++b)
            N(a, b) = M(moved[static_cast<std::size_t>(a)], moved[static_cast<std::size_t>(b)]);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(N);
    if (m == 0 || eigen.info() != Eigen::Success)
        return;
    const Eigen::VectorXd& values = eigen.eigenvalues();
    const double tolerance = 1e-12 * std::max(values.cwiseAbs().maxCoeff(), 1e-300);
    Eigen::VectorXd inverted = Eigen::VectorXd::Zero(m);
    for (Eigen::Index e = 0; e < m; ++e)
        if (values[e] > tolerance)
            inverted[e] = 1.0 / values[e];
    const Eigen::MatrixXd Ninv = eigen.eigenvectors() * inverted.asDiagonal() * eigen.eigenvectors().transpose();
    // The moved intrinsics' rows of the inverse of the scaled S, and from
    // them their covariance from the scaled meat.
    Eigen::MatrixXd rows = Eigen::MatrixXd::Zero(m, size);
    for (Eigen::Index b = 0; b < m; ++b) {
        const int column = moved[static_cast<std::size_t>(b)];
        rows.col(poses + column) = Ninv.col(b);
        rows.leftCols(poses) -= Ninv.col(b) * follow.col(column).transpose();
    }
    const Eigen::MatrixXd robust =
        meatFactor * rows * (scale.asDiagonal() * meat * scale.asDiagonal()) * rows.transpose();
    for (Eigen::Index a = 0; a < m; ++a) {
        double c = 0.0, null = 0.0;
        for (Eigen::Index e = 0; e < m; ++e) {
            const double v = eigen.eigenvectors()(a, e);
            if (values[e] > tolerance)
                c += v * v / values[e];
            else
                null += v * v;
        }
        const int parameter = moved[static_cast<std::size_t>(a)];
        deviations[first + parameter] =
            null > 1e-6 ? infinity
                        : std::sqrt(std::max(variance * c, std::max(robust(a, a), 0.0))) * scale[poses + parameter];
    }
}

} // namespace

Eigen::MatrixXd BundleOptimizer::buildDeviationSystem(int maxCameras, DeviationSystem& system, Eigen::MatrixXd& meat)
{
    chooseDeviationCameras(maxCameras, system);
    collectDeviationObservations(system);
    layOutDeviationRows(system);
    return deviationNormalMatrix(system, meat);
}

Eigen::MatrixXd BundleOptimizer::deviationNormalMatrix(const DeviationSystem& system, Eigen::MatrixXd& meat)
{
    // Every sum below runs over its terms in order from the first, as the
    // matrix products of the normal equations did. The points are taken in
    // blocks: the threads share out the block's rows and scores, then every
    // thread walks the block's points in order but sums only into its own
    // columns of S and of the meat (their lower triangles), so each entry
    // gets its terms in the same order whatever the threads.
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(system.size, system.size);
    meat = Eigen::MatrixXd::Zero(system.size, system.size);
    double* s = S.data();
    double* m = meat.data();
    constexpr int kBlockPoints = 1024;
    std::vector<DeviationRows> block(static_cast<std::size_t>(std::min(pointCount, kBlockPoints)));
#pragma omp parallel if (threaded())
    {
        const int threads = omp_get_num_threads(), thread = omp_get_thread_num();
        // Per camera the positions in its row whose columns are this thread's.
        std::vector<std::vector<int>> ownRows(static_cast<std::size_t>(cameraCount));
        for (int c = 0; c < cameraCount; ++c) {
            const std::vector<int>& columns = system.rowColumns[static_cast<std::size_t>(c)];
            for (std::size_t z = 0; z < columns.size(); ++z)
                if (columns[z] % threads == thread)
                    ownRows[static_cast<std::size_t>(c)].push_back(static_cast<int>(z));
        }
        std::vector<double> left(static_cast<std::size_t>(3 * system.widest));
        for (int first = 0; first < pointCount; first += kBlockPoints) {
            const int end = std::min(pointCount, first + kBlockPoints);
#pragma omp for schedule(dynamic, 16)
            for (int p = first; p < end; ++p) {
                if (system.byPoint[static_cast<std::size_t>(p)].empty())
                    continue;
                DeviationRows& rows = block[static_cast<std::size_t>(p - first)];
                computePointRows(p, system, rows);
                computePointScore(p, system, rows);
            }
            for (int p = first; p < end; ++p) {
                const std::vector<int>& list = system.byPoint[static_cast<std::size_t>(p)];
                if (list.empty())
                    continue;
                DeviationRows& rows = block[static_cast<std::size_t>(p - first)];
                addRowsToS(system.rowColumns, system.widest, system.size, rows.rowCamera, ownRows, rows.J, s);
                addScoreToMeat(rows.score, system.size, threads, thread, m);
                if (p >= fixedPoints)
                    eliminatePoint(list, system.rowColumns, system.widest, system.size, rows.rowCamera, ownRows,
                                   rows.JP, rows.V, left, s);
            }
            // The block's rows stay until every thread has summed them.
#pragma omp barrier
        }
    }
    // Only the lower triangles were summed: both matrices are symmetric.
    for (int b = 1; b < system.size; ++b)
        for (int a = 0; a < b; ++a) {
            S(a, b) = S(b, a);
            meat(a, b) = meat(b, a);
        }
    return S;
}

Eigen::VectorXd BundleOptimizer::intrinsicStandardDeviations(int maxCameras)
{
    Eigen::VectorXd deviations = Eigen::VectorXd::Zero(intrinsicCount);
    if (intrinsicCount <= fixedIntrinsics || observationCount == 0)
        return deviations;
    DeviationSystem system;
    Eigen::MatrixXd meat;
    const Eigen::MatrixXd S = buildDeviationSystem(maxCameras, system, meat);
    const int parameters = system.size + 3 * system.freePoints;
    const int freedom = std::max(system.residualCount - parameters, 1);
    const double variance = system.squares / freedom;
    deviationsFromNormalMatrix(S, meat, system.poses, variance, meatFactor(system.size, freedom),
                               fixedIntrinsics, deviations);
    return deviations;
}

namespace {

// The covariance of the poses (the first poses parameters) from the normal
// matrix S of poses and intrinsics and the residuals' variance, and the
// robust one from the meat (times meatFactor). G holds the similarity's
// seven directions in the parameters; scaled like S to a unit diagonal and
// made orthonormal, S + G G^T is regular and its inverse differs from a
// generalised inverse of S only along the similarity. Empty when that
// matrix is singular all the same.
Eigen::MatrixXd poseCovariance(const Eigen::MatrixXd& S, const Eigen::MatrixXd& meat, Eigen::MatrixXd G, int poses,
                               double variance, double meatFactor, Eigen::MatrixXd& robust)
{
    const Eigen::Index size = S.rows();
    Eigen::VectorXd scale(size);
    for (Eigen::Index a = 0; a < size; ++a)
        scale[a] = S(a, a) > 0.0 ? 1.0 / std::sqrt(S(a, a)) : 0.0;
    for (Eigen::Index a = 0; a < size; ++a)
        G.row(a) *= scale[a] > 0.0 ? 1.0 / scale[a] : 0.0;
    const Eigen::MatrixXd Q =
        Eigen::HouseholderQR<Eigen::MatrixXd>(G).householderQ() * Eigen::MatrixXd::Identity(size, G.cols());
    Eigen::MatrixXd regular = scale.asDiagonal() * S * scale.asDiagonal();
    regular += Q * Q.transpose();
    const Eigen::LDLT<Eigen::MatrixXd> ldlt(regular);
    if (ldlt.info() != Eigen::Success || !(ldlt.rcond() > 1e-14))
        return Eigen::MatrixXd();
    const Eigen::MatrixXd inverse = ldlt.solve(Eigen::MatrixXd::Identity(size, size)).leftCols(poses);
    const Eigen::VectorXd poseScale = scale.head(poses);
    const Eigen::MatrixXd scaledMeat = scale.asDiagonal() * meat * scale.asDiagonal();
    robust = meatFactor * poseScale.asDiagonal() * (inverse.transpose() * scaledMeat * inverse) *
             poseScale.asDiagonal();
    return variance * poseScale.asDiagonal() * inverse.topRows(poses) * poseScale.asDiagonal();
}

// -[c]x: the column j is e_j x c, the motion of c under a turn about axis j.
Eigen::Matrix3d turnOf(const Eigen::Vector3d& c)
{
    Eigen::Matrix3d m;
    m << 0.0, c.z(), -c.y(), -c.z(), 0.0, c.x(), c.y(), -c.x(), 0.0;
    return m;
}

} // namespace

Eigen::VectorXd BundleOptimizer::centreStandardDeviations(int maxCameras)
{
    Eigen::VectorXd deviations = Eigen::VectorXd::Constant(cameraCount, std::numeric_limits<double>::quiet_NaN());
    if (observationCount == 0 || fixedCameras > 0)
        return deviations;
    for (const BundleCamera& cam : *cameras)
        if (cam.fixed)
            return deviations;
    const int k = cameraCount;
    if (k < 3 || k > maxCameras)
        return deviations;
    DeviationSystem system;
    Eigen::MatrixXd meat;
    const Eigen::MatrixXd S = buildDeviationSystem(k, system, meat);
    const int poses = system.poses;
    const int freedom = std::max(system.residualCount - (system.size + 3 * system.freePoints), 1);
    const double variance = system.squares / freedom;

    // Per camera (pose columns 6 j ..): the similarity's directions (a world
    // shift d: dt = -R d; a world turn w: dr = -R w; a scale s: dt = s t),
    // the centre's derivatives (C = -R^T t moves by -R^T dt - R^T [t]x dr)
    // and the centre's motion under the similarity.
    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(system.size, 7);
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(3 * k, poses);
    Eigen::MatrixXd motion(3 * k, 7);
    for (int j = 0; j < k; ++j) {
        const BundleCamera& cam = (*cameras)[static_cast<std::size_t>(j)];
        const int row = system.poseColumn[static_cast<std::size_t>(j)];
        if (adjustPositions) {
            G.block<3, 3>(row, 0) = -cam.R;
            G.block<3, 1>(row, 6) = cam.t;
        }
        if (adjustRotations)
            G.block<3, 3>(row + 3, 3) = -cam.R;
        J.block<3, 3>(3 * j, row) = -cam.Rt;
        J.block<3, 3>(3 * j, row + 3) = cam.Rt * turnOf(cam.t);
        motion.block<3, 3>(3 * j, 0).setIdentity();
        motion.block<3, 3>(3 * j, 3) = turnOf(cam.center);
        motion.block<3, 1>(3 * j, 6) = cam.center;
    }
    Eigen::MatrixXd robust;
    const Eigen::MatrixXd covariance =
        poseCovariance(S, meat, G, poses, variance, meatFactor(system.size, freedom), robust);
    if (covariance.size() == 0)
        return deviations;
    // Without the part of the centres' covariance a similarity explains.
    const Eigen::MatrixXd U =
        Eigen::HouseholderQR<Eigen::MatrixXd>(motion).householderQ() * Eigen::MatrixXd::Identity(3 * k, 7);
    const Eigen::MatrixXd project = Eigen::MatrixXd::Identity(3 * k, 3 * k) - U * U.transpose();
    const Eigen::MatrixXd centres = project * (J * covariance * J.transpose()) * project;
    const Eigen::MatrixXd robustCentres = project * (J * robust * J.transpose()) * project;
    for (int j = 0; j < k; ++j) {
        deviations[j] = std::sqrt(std::max(
            {centres.block<3, 3>(3 * j, 3 * j).trace(), robustCentres.block<3, 3>(3 * j, 3 * j).trace(), 0.0}));
    }
    return deviations;
}

double BundleOptimizer::getParameterNorm()
{
    return parameterNorm;
}

void BundleOptimizer::updateCameras(const VectorBlockArray& deltas)
{
    for (int c = fixedCameras; c < cameraCount; ++c) {
        BundleCamera& cam = (*cameras)[static_cast<std::size_t>(c)];
        if (cam.fixed)
            continue;
        const double* d = deltas.data(c);
        if (adjustPositions)
            cam.setTranslation(cam.t + Eigen::Vector3d(d[0], d[1], d[2]));
        if (adjustRotations)
            cam.setRotation(rotationOf(d[3], d[4], d[5]) * cam.R);
    }
}

void BundleOptimizer::updatePoints(const VectorBlockArray& deltas)
{
    for (int p = fixedPoints; p < pointCount; ++p) {
        const double* d = deltas.data(p);
        (*points)[static_cast<std::size_t>(p)] += Eigen::Vector3d(d[0], d[1], d[2]);
    }
}

void BundleOptimizer::updateIntrinsics(const Eigen::VectorXd& delta)
{
    const int perGroup = getIntrinsicsPerGroup();
    for (int c = 0; c < cameraCount; ++c) {
        BundleCamera& cam = (*cameras)[static_cast<std::size_t>(c)];
        LensDistortion& dist = (*distortions)[static_cast<std::size_t>(c)];
        int k = groups[static_cast<std::size_t>(c)] * perGroup;
        Eigen::Matrix3d K = cam.K;
        if (adjustFocal) {
            const double fx = K(0, 0) + delta[k++];
            K(1, 1) = K(1, 1) / K(0, 0) * fx;
            K(0, 0) = fx;
        }
        if (adjustPrincipalPoint) {
            K(0, 2) += delta[k++];
            K(1, 2) += delta[k++];
        }
        if (adjustRadial || adjustK3) {
            dist[0] += delta[k++];
            dist[1] += delta[k++];
            dist[2] += delta[k++];
        }
        if (adjustTangential) {
            dist[3] += delta[k++];
            dist[4] += delta[k++];
        }
        cam.setK(K);
    }
}

// Everything an update may change; K of every camera, since the intrinsic
// update reaches held cameras too.
void BundleOptimizer::saveState()
{
    const std::vector<BundleCamera>& cams = *cameras;
    for (std::size_t c = 0; c < cams.size(); ++c) {
        savedK[c] = cams[c].K;
        savedT[c] = cams[c].t;
        savedR[c] = cams[c].R;
    }
    savedPoints = *points;
    savedDistortions = *distortions;
}

// A point stays on its side of every camera that sees it: a point whose
// step turns the sign of an observation's depth (carried through the
// camera's plane, or past infinity onto the far side, where it projects to
// the same pixel) keeps its position for this trial. Lightly damped steps
// throw the points that their rays hardly fix past infinity; left there,
// behind their cameras, the solution settled above the cost of the side
// they came from.
void BundleOptimizer::constrainTrial()
{
    const std::vector<int>& cams = *cameraIndex;
    const std::vector<int>& pts = *pointIndex;
    const std::vector<BundleCamera>& cameraList = *cameras;
    std::vector<Eigen::Vector3d>& pointList = *points;
    for (int i = 0; i < observationCount; ++i) {
        const std::size_t c = static_cast<std::size_t>(cams[static_cast<std::size_t>(i)]);
        const std::size_t p = static_cast<std::size_t>(pts[static_cast<std::size_t>(i)]);
        const BundleCamera& cam = cameraList[c];
        const double now = cam.R.row(2).dot(pointList[p]) + cam.t.z();
        const double before = savedR[c].row(2).dot(savedPoints[p]) + savedT[c].z();
        if ((now > 0.0) != (before > 0.0))
            pointList[p] = savedPoints[p];
    }
}

void BundleOptimizer::endIteration()
{
    if (iterationHook)
        iterationHook();
}

void BundleOptimizer::restoreState()
{
    std::vector<BundleCamera>& cams = *cameras;
    for (std::size_t c = 0; c < cams.size(); ++c) {
        cams[c].setTranslation(savedT[c]);
        cams[c].setRotation(savedR[c]);
        cams[c].setK(savedK[c]);
    }
    *points = savedPoints;
    *distortions = savedDistortions;
}

} // namespace VeskSBA
