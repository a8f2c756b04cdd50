#include "VeskCore/Math/Homography2D.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/PointPairs.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

// Centres rows 0-1 and scales them to a mean distance of sqrt(2); returns
// the similarity that does it.
Eigen::Matrix3d normalise(Eigen::MatrixXd& P)
{
    const double n = static_cast<double>(P.cols());
    const double mx = P.row(0).sum() / n;
    const double my = P.row(1).sum() / n;
    P.row(0).array() -= mx;
    P.row(1).array() -= my;
    const double d = P.topRows(2).colwise().norm().sum() / n;
    const double s = std::sqrt(2.0) / d;
    P.topRows(2) *= s;
    Eigen::Matrix3d T;
    T << s, 0, -s * mx, 0, s, -s * my, 0, 0, 1;
    return T;
}

// Normalised system of the estimate (3N x 9).
Eigen::MatrixXd buildSystem(const Eigen::MatrixXd& data, Eigen::Matrix3d& T1, Eigen::Matrix3d& T2)
{
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data, P, Q);
    T1 = normalise(P);
    T2 = normalise(Q);
    const Eigen::Index n = data.cols();
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * n, 9);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d p = P.col(i);
        const double u = Q(0, i), v = Q(1, i);
        A.block<1, 3>(3 * i, 3) = -p.transpose();
        A.block<1, 3>(3 * i, 6) = v * p.transpose();
        A.block<1, 3>(3 * i + 1, 0) = p.transpose();
        A.block<1, 3>(3 * i + 1, 6) = -u * p.transpose();
        A.block<1, 3>(3 * i + 2, 0) = -v * p.transpose();
        A.block<1, 3>(3 * i + 2, 3) = u * p.transpose();
    }
    return A;
}

// H = T2^-1 Hn T1 scaled so that H(2,2) = 1.
Eigen::MatrixXd denormalise(const Eigen::VectorXd& h, const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2)
{
    Eigen::Matrix3d Hn;
    Hn << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8);
    Eigen::MatrixXd H = T2.partialPivLu().inverse() * Hn * T1;
    const double h22 = H(2, 2);
    H /= h22;
    return H;
}

struct RefineData {
    Eigen::MatrixXd* H;
    Eigen::MatrixXd data;
    Eigen::Matrix3d T1;
    Eigen::Matrix3d T2;
};

} // namespace

Homography2D::Homography2D() : mH(Eigen::MatrixXd::Identity(3, 3)) {}

void Homography2D::compute(const Eigen::MatrixXd& data, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2)
{
    VESK_ASSERT(Math::validPairRows(data) && data.cols() >= 4, "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() == 0)
        return;
    Eigen::Matrix3d t1, t2;
    const Eigen::MatrixXd A = buildSystem(data, t1, t2);
    if (!A.allFinite())
        return; // coinciding points
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    const Eigen::MatrixXd H = denormalise(svd.matrixV().col(8), t1, t2);
    if (!H.allFinite())
        return;
    mH = H;
    T1 = t1;
    T2 = t2;
}

void Homography2D::compute(const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd T1, T2;
    compute(data, T1, T2);
}

Eigen::MatrixXd Homography2D::computeHomography(const Eigen::MatrixXd& data)
{
    Homography2D local;
    local.compute(data);
    return local.mH;
}

void Homography2D::computeExact(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(Math::validPairRows(data) && data.cols() >= 4, "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() == 0)
        return;
    Eigen::Matrix3d t1, t2;
    const Eigen::MatrixXd A = buildSystem(data, t1, t2);
    if (!A.allFinite())
        return;
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
    const Eigen::MatrixXd kernel = lu.kernel();
    const Eigen::MatrixXd H = denormalise(kernel.col(0), t1, t2);
    if (H.allFinite())
        mH = H;
}

void Homography2D::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() < 9)
        return;
    Eigen::MatrixXd T1, T2;
    compute(data, T1, T2);

    RefineData rd{&mH, data, T1, T2};
    const Eigen::Matrix3d start = T2 * mH * T1.partialPivLu().inverse();
    double x[9];
    Eigen::Map<Eigen::Matrix3d>{x} = start;
    LevenbergMarquardt lm;
    lm.minimize(&Homography2D::refineResiduals, &rd, static_cast<int>(data.cols()), 9, x,
                LevenbergMarquardt::defaultTolerance());
    const Eigen::Matrix3d X = Eigen::Map<const Eigen::Matrix3d>(x);
    mH = T2.partialPivLu().inverse() * X * T1;
}

int Homography2D::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    RefineData* rd = static_cast<RefineData*>(userData);
    const Eigen::Matrix3d X = Eigen::Map<const Eigen::Matrix3d>(x);
    *rd->H = rd->T2.partialPivLu().inverse() * X * rd->T1;
    Eigen::VectorXd errors;
    computeErrors(*rd->H, rd->data, errors);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}

bool Homography2D::isDegenerate(const Eigen::MatrixXd& data) const
{
    VESK_CHECK(Math::validPairRows(data) && data.cols() >= 4, true, "Invalid input.");
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data.leftCols(4), P, Q);
    static const int triples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const Eigen::MatrixXd* M : {&P, &Q})
        for (const auto& t : triples) {
            const Eigen::Vector3d a = M->col(t[0]), b = M->col(t[1]), c = M->col(t[2]);
            if ((a - b).cross(c - b).norm() < 1e-6)
                return true;
        }
    return false;
}

void Homography2D::computeErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    const Eigen::Index n = data.cols();
    VESK_ASSERT((data.rows() == 4 || data.rows() == 6) && n > 0, "Invalid input.");
    if (errors.size() != n)
        errors.resize(n);
    if (!Math::validPairRows(data) || H.rows() != 3 || H.cols() != 3) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const bool homogeneous = data.rows() == 6;
    for (Eigen::Index i = 0; i < n; ++i) {
        double x, y, xp, yp;
        if (homogeneous) {
            x = data(0, i) / data(2, i);
            y = data(1, i) / data(2, i);
            xp = data(3, i) / data(5, i);
            yp = data(4, i) / data(5, i);
        } else {
            x = data(0, i);
            y = data(1, i);
            xp = data(2, i);
            yp = data(3, i);
        }
        const double w = H(2, 0) * x + H(2, 1) * y + H(2, 2);
        const double r1 = H(0, 0) * x + H(0, 1) * y + H(0, 2) - xp * w;
        const double r2 = H(1, 0) * x + H(1, 1) * y + H(1, 2) - yp * w;
        const double a1 = H(0, 0) - xp * H(2, 0), b1 = H(0, 1) - xp * H(2, 1);
        const double a2 = H(1, 0) - yp * H(2, 0), b2 = H(1, 1) - yp * H(2, 1);
        const double g1 = std::sqrt(a1 * a1 + b1 * b1 + w * w);
        const double g2 = std::sqrt(a2 * a2 + b2 * b2 + w * w);
        const double c = (a1 * a2 + b1 * b2) / (g1 * g2);
        const double e1 = r1 / g1, e2 = r2 / g2;
        errors(i) = (e1 * e1 + e2 * e2 - 2.0 * c * e1 * e2) / std::sqrt(1.0 - c * c);
    }
}

void Homography2D::computeSymmetricTransferErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data,
                                                  Eigen::VectorXd& errors)
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    const Eigen::Index n = data.cols();
    errors.resize(n);
    if (!Math::validPairRows(data) || H.rows() != 3 || H.cols() != 3) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data, P, Q);
    const Eigen::Matrix3d Hf = H;
    const Eigen::Matrix3d Hinv = Hf.partialPivLu().inverse();
    for (Eigen::Index i = 0; i < n; ++i) {
        Eigen::Vector3d a = Hf * P.col(i);
        Eigen::Vector3d b = Hinv * Q.col(i);
        a.head<2>() /= a(2);
        a(2) = 1.0;
        b.head<2>() /= b(2);
        b(2) = 1.0;
        errors(i) = (P.col(i) - b).squaredNorm() + (Q.col(i) - a).squaredNorm();
    }
}

} // namespace VeskCore
