#include "VeskCore/Math/Pnp.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/internal/DlsSolver.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/Math/PoseParameters.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/SVD>

namespace VeskCore {

Pnp::Pnp(const Eigen::MatrixXd& K) : mP(Eigen::MatrixXd::Identity(3, 4)), mK(K)
{
    if (K.rows() == K.cols())
        mKinv = K.inverse();
}

void Pnp::compute(const Eigen::MatrixXd& data)
{
    const bool kOk = mK.rows() == 3 && mK.cols() == 3;
    VESK_ASSERT(kOk, "Invalid matrix.");
    VESK_ASSERT(data.rows() == 5, "Invalid input.");
    VESK_ASSERT(data.cols() >= 3, "Invalid number of points.");
    if (!kOk || data.rows() != 5 || data.cols() < 3)
        return;

    // The Cayley parameters of a rotation grow without bound near a half turn,
    // where the roots of the cubics are lost. The estimate is solved once, in
    // a world frame turned by a rough rotation from the data (the offsets of
    // the points from their centroid onto those of the rays, as if every
    // point were at one depth, then at the depths that rotation predicts),
    // where the camera's rotation is small. Should
    // that rotation still be more than 120 degrees (or no pose be found; for
    // three correspondences, none that is exact), the
    // four frames of the identity and the half turns about x, y and z are
    // solved: their quaternions are orthonormal, so in one of them the
    // rotation is at most 120 degrees. The candidate of smallest cost wins.
    const Eigen::Index n = data.cols();
    const Eigen::Matrix3d Kinv = mKinv;
    std::vector<Eigen::Matrix3d> B(n);
    std::vector<Eigen::Vector3d> rays(n);
    Eigen::Matrix3d sumB = Eigen::Matrix3d::Zero();
    Eigen::Vector3d meanRay = Eigen::Vector3d::Zero(), meanPoint = Eigen::Vector3d::Zero();
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d b = (Kinv * Eigen::Vector3d(data(3, i), data(4, i), 1.0)).normalized();
        rays[i] = b;
        B[i] = b * b.transpose();
        sumB += B[i];
        meanRay += b;
        meanPoint += data.block<3, 1>(0, i);
    }
    meanRay /= static_cast<double>(n);
    meanPoint /= static_cast<double>(n);
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d H = (static_cast<double>(n) * I - sumB).inverse();

    // Kabsch's rotation of the world offsets onto camera-frame offsets; then
    // twice the depths along the rays that the rotation predicts (the
    // centroid at the distance the spreads give), and the rotation again.
    const auto kabsch = [&](const std::vector<Eigen::Vector3d>& camera) {
        Eigen::Vector3d mean = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& c : camera)
            mean += c;
        mean /= static_cast<double>(n);
        Eigen::Matrix3d cross = Eigen::Matrix3d::Zero();
        for (Eigen::Index i = 0; i < n; ++i)
            cross += (camera[i] - mean) * (data.block<3, 1>(0, i) - meanPoint).transpose();
        const Eigen::JacobiSVD<Eigen::Matrix3d> svd(cross, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Matrix3d D = I;
        D(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
        return Eigen::Matrix3d(svd.matrixU() * D * svd.matrixV().transpose());
    };
    Eigen::Matrix3d rough = kabsch(rays);
    {
        double pointSpread = 0.0, raySpread = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            pointSpread += (data.block<3, 1>(0, i) - meanPoint).squaredNorm();
            raySpread += (rays[i] - meanRay).squaredNorm();
        }
        const Eigen::Vector3d centre = std::sqrt(pointSpread / raySpread) * meanRay.normalized();
        std::vector<Eigen::Vector3d> camera(n);
        for (int step = 0; step < 2 && rough.allFinite(); ++step) {
            for (Eigen::Index i = 0; i < n; ++i)
                camera[i] = rays[i].dot(rough * (data.block<3, 1>(0, i) - meanPoint) + centre) * rays[i];
            const Eigen::Matrix3d next = kabsch(camera);
            if (next.allFinite())
                rough = next;
        }
    }
    if (!rough.allFinite())
        rough = I;

    std::vector<Eigen::Vector3d> X(n);
    double best = std::numeric_limits<double>::max();
    Eigen::VectorXd errors;
    // The best pose found in the frame Q (X' = Q X; a rotation R' found there
    // is R' Q); returns the largest Cayley norm of the candidates it kept.
    const auto solveIn = [&](const Eigen::Matrix3d& Q) {
        for (Eigen::Index i = 0; i < n; ++i)
            X[i] = Q * data.block<3, 1>(0, i);

        // T = H sum (B_i - I) A(X_i): the columns 3m..3m+2 of (B_i - I) A(X_i)
        // are column m of B_i - I times X_i^T.
        Eigen::Matrix<double, 3, 9> T = Eigen::Matrix<double, 3, 9>::Zero();
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Matrix3d W = B[i] - I;
            for (int m = 0; m < 3; ++m)
                T.middleCols<3>(3 * m).noalias() += W.col(m) * X[i].transpose();
        }
        T = H * T;

        Eigen::Matrix<double, 9, 9> G = Eigen::Matrix<double, 9, 9>::Zero();
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Matrix<double, 3, 9> E = Math::leftMultiplyMatrix(X[i]) + T;
            G += E.transpose() * (I - B[i]) * E;
        }

        const double u[4] = {0.0, 0.1, 0.2, 0.3};
        Eigen::Vector3d roots[27];
        const int count = Math::dlsRealRoots(G.data(), u, roots);

        double keptNorm = -1.0;
        for (int k = 0; k < count; ++k) {
            const Eigen::Matrix3d Rf = Math::dlsRotationFromCayley(roots[k]);
            Eigen::Matrix<double, 9, 1> r;
            r << Rf.row(0).transpose(), Rf.row(1).transpose(), Rf.row(2).transpose();
            const Eigen::Vector3d t = T * r;
            bool inFront = true;
            for (Eigen::Index j = 0; j < n && inFront; ++j)
                inFront = (Rf * X[j] + t)(2) >= 0.0;
            if (!inFront)
                continue;
            const Eigen::MatrixXd previous = mP;
            Eigen::MatrixXd Rt(3, 4);
            Rt << Rf * Q, t;
            mP = mK * Rt;
            computeErrors(data, errors);
            const double cost = errors.sum() / static_cast<double>(n);
            if (best > cost) {
                best = cost;
                keptNorm = roots[k].norm();
            } else {
                mP = previous;
            }
        }
        return keptNorm;
    };
    // A Cayley norm of sqrt(3) is a rotation of 120 degrees. Three
    // correspondences have up to four exact poses, any of which serves: none
    // exact means the rough rotation was too far for them.
    const double kept = solveIn(rough);
    if (kept >= 0.0 && (n > 3 ? kept <= std::sqrt(3.0) : best < 1e-6))
        return;
    for (int frame = 0; frame < 4; ++frame) {
        Eigen::Matrix3d Q = I;
        if (frame > 0)
            Q = 2.0 * I.col(frame - 1) * I.col(frame - 1).transpose() - I;
        solveIn(Q);
    }
}

void Pnp::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(data.rows() == 5 && data.cols() >= 6, "Invalid input.");
    if (data.rows() != 5 || data.cols() < 6 || mK.rows() != 3 || mK.cols() != 3)
        return;
    Math::refinePose(mK, mP, data);
}

void Pnp::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
{
    VESK_ASSERT(mK.rows() == 3 && mK.cols() == 3, "Invalid matrix.");
    VESK_ASSERT(data.rows() == 5, "Invalid input.");
    Math::squaredPixelErrors(mP, data, errors);
}

} // namespace VeskCore
