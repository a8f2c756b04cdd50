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
    // where the roots of the cubics are lost. The estimate is solved in four
    // world frames, the identity and the half turns about x, y and z: their
    // quaternions are orthonormal, so in one of them the camera's rotation is
    // at most 120 degrees. The candidate with the smallest cost in any wins.
    const Eigen::Index n = data.cols();
    const Eigen::Matrix3d Kinv = mKinv;
    std::vector<Eigen::Matrix3d> B(n);
    Eigen::Matrix3d sumB = Eigen::Matrix3d::Zero();
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d b = (Kinv * Eigen::Vector3d(data(3, i), data(4, i), 1.0)).normalized();
        B[i] = b * b.transpose();
        sumB += B[i];
    }
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d H = (static_cast<double>(n) * I - sumB).inverse();

    std::vector<Eigen::Vector3d> X(n);
    double best = std::numeric_limits<double>::max();
    Eigen::VectorXd errors;
    for (int frame = 0; frame < 4; ++frame) {
        // Q: world to solving frame, X' = Q X; a rotation R' found there is R' Q.
        Eigen::Matrix3d Q = I;
        if (frame > 0)
            Q = 2.0 * I.col(frame - 1) * I.col(frame - 1).transpose() - I;
        for (Eigen::Index i = 0; i < n; ++i)
            X[i] = Q * data.block<3, 1>(0, i);

        Eigen::Matrix<double, 3, 9> T = Eigen::Matrix<double, 3, 9>::Zero();
        for (Eigen::Index i = 0; i < n; ++i)
            T += (B[i] - I) * Math::leftMultiplyMatrix(X[i]);
        T = H * T;

        Eigen::Matrix<double, 9, 9> G = Eigen::Matrix<double, 9, 9>::Zero();
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Matrix<double, 3, 9> E = Math::leftMultiplyMatrix(X[i]) + T;
            G += E.transpose() * (I - B[i]) * E;
        }

        const double u[4] = {0.0, 0.1, 0.2, 0.3};
        Eigen::Vector3d roots[27];
        const int count = Math::dlsRealRoots(G.data(), u, roots);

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
            if (best > cost)
                best = cost;
            else
                mP = previous;
        }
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
