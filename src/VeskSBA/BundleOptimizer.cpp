#include "VeskSBA/BundleOptimizer.h"

#include <Eigen/LU>

#include <omp.h>

#include <algorithm>
#include <cmath>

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

void BundleOptimizer::computeJacobian(BlockMap cb, BlockMap pb, BlockMap ib, int camera, int point, int)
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

    double* c = cb.data();
    if (cam.fixed) {
        std::fill(c, c + 12, 0.0);
    } else {
        if (adjustPositions) {
            c[0] = a00; c[1] = a10;
            c[2] = a01; c[3] = a11;
            c[4] = a02; c[5] = a12;
        } else {
            std::fill(c, c + 6, 0.0);
        }
        if (adjustRotations) {
            // A times -[RX]x.
            const double vx = rx.x(), vy = rx.y(), vz = rx.z();
            c[6] = -a01 * vz + a02 * vy;
            c[7] = -a11 * vz + a12 * vy;
            c[8] = a00 * vz - a02 * vx;
            c[9] = a10 * vz - a12 * vx;
            c[10] = -a00 * vy + a01 * vx;
            c[11] = -a10 * vy + a11 * vx;
        } else {
            std::fill(c + 6, c + 12, 0.0);
        }
    }

    const Eigen::Matrix3d& R = cam.R;
    double* p = pb.data();
    for (int j = 0; j < 3; ++j) {
        p[2 * j] = a00 * R(0, j) + a01 * R(1, j) + a02 * R(2, j);
        p[2 * j + 1] = a10 * R(0, j) + a11 * R(1, j) + a12 * R(2, j);
    }

    if (cam.fixed || ib.cols() == 0)
        return;
    double* q = ib.data();
    int k = 0;
    auto column = [&](double u, double v) {
        q[2 * k] = u;
        q[2 * k + 1] = v;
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
