/*
 * Estimates a 4 x 4 projective transform between two 3-D point sets, first linearly and then
 * iteratively. compute solves a conditioned least-squares system and stores the result in mH;
 * refine starts from the current mH, so it needs a usable estimate beforehand. Both work in the
 * coordinates made by conditioning and map the matrix back at the end. isDegenerate screens a
 * five-point sample, while computeErrors scores a matrix and also supplies the cost behind
 * refineResiduals.
 */
#include "VeskCore/Math/Homography3D.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/PCA.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>

namespace VeskCore {

namespace {

// Travels through the minimiser's void pointer. H is not owned: it points at the mH of the object
// being refined, so each evaluation overwrites that matrix. data keeps the caller's unconditioned
// coordinates.
struct RefineContext {
    Eigen::MatrixXd* H;
    Eigen::MatrixXd data;
    Eigen::Matrix4d Ts;
    Eigen::Matrix4d Tt;
};

// True for six Euclidean rows as well as for eight homogeneous ones.
bool homogeneousRows(const Eigen::MatrixXd& data) { return data.rows() == 6 || data.rows() == 8; }

// Source and target points as 4 x N homogeneous matrices.
void split(const Eigen::MatrixXd& data, Eigen::MatrixXd& S, Eigen::MatrixXd& T)
{
    const Eigen::Index n = data.cols();
    if (data.rows() == 8) {
        S = data.topRows(4);
        T = data.bottomRows(4);
        return;
    }
    S.resize(4, n);
    T.resize(4, n);
    S << data.topRows(3), Eigen::RowVectorXd::Ones(n);
    T << data.bottomRows(3), Eigen::RowVectorXd::Ones(n);
}

// The conditioning similarities of the source and target points.
bool conditioning(const Eigen::MatrixXd& data, Eigen::MatrixXd& s, Eigen::MatrixXd& Ts, Eigen::MatrixXd& t,
                  Eigen::MatrixXd& Tt)
{
    // The first and last three rows are the two point sets only in the six-row layout, so refine
    // converts its data before calling this.
    CvUtils::normalize3DPoints(data.topRows(3), s, Ts);
    CvUtils::normalize3DPoints(data.bottomRows(3), t, Tt);
    return Ts.rows() == 4 && Tt.rows() == 4;
}

} // namespace

Homography3D::Homography3D() : mH(Eigen::MatrixXd::Identity(4, 4)) {}

void Homography3D::compute(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(data.rows() == 6 && data.cols() >= 5, "Invalid input.");
    if (data.rows() != 6 || data.cols() == 0)
        return;
    const Eigen::Index n = data.cols();
    Eigen::MatrixXd s, t, Ts, Tt;
    if (!conditioning(data, s, Ts, t, Tt))
        return;

    // The sixteenth entry is fixed at 1, which leaves 15 unknowns; with three rows per point, five
    // points give a square system. Multiplying out tk = (hk . (X, Y, Z, 1)) / (h12 X + h13 Y + h14
    // Z + 1) gives the row filled below. Point i = 2 with k = 1 fills row 7, columns 4 to 7 and 12
    // to 14.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * n, 15);
    Eigen::VectorXd b(3 * n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double X = s(0, i), Y = s(1, i), Z = s(2, i);
        for (int k = 0; k < 3; ++k) {
            const Eigen::Index j = 3 * i + k;
            const double tk = t(k, i);
            A.block<1, 4>(j, 4 * k) << X, Y, Z, 1.0;
            A.block<1, 3>(j, 12) << -tk * X, -tk * Y, -tk * Z;
            b(j) = tk;
        }
    }
    if (!A.allFinite())
        return;
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Index k = svd.singularValues().size();
    // No singular value is cut off. A zero one becomes infinite, ends in a non-finite H and is
    // rejected by the last test, which leaves mH as it was.
    const Eigen::VectorXd inv = svd.singularValues().cwiseInverse();
    const Eigen::VectorXd h =
        svd.matrixV().leftCols(k) * (inv.asDiagonal() * (svd.matrixU().leftCols(k).transpose() * b));

    Eigen::Matrix4d Hn;
    Hn << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8), h(9), h(10), h(11), h(12), h(13), h(14), 1.0;
    // Hn relates conditioned points, so Ts is applied first and Tt is undone last.
    Eigen::MatrixXd H = Eigen::Matrix4d(Tt).partialPivLu().inverse() * Hn * Ts;
    H /= H(3, 3);
    if (H.allFinite())
        mH = H;
}

bool Homography3D::isCoplanar(const Eigen::MatrixXd& points, int a, int b, int c, int d, Eigen::MatrixXd& work)
{
    work.resize(points.rows(), 4);
    work.col(0) = points.col(a);
    work.col(1) = points.col(b);
    work.col(2) = points.col(c);
    work.col(3) = points.col(d);
    const PCA pca(work.topRows(3));
    const Eigen::VectorXd& l = pca.getEigenvalues();
    // A vanishing smallest eigenvalue is an exact plane; returning here also keeps it out of the
    // division below.
    if (l.size() < 3 || std::abs(l(2)) < 2.220446049250313e-16)
        return true;
    // Eigenvalues grow with squared length, so the limit of 1000 means a thickness of about 1/32
    // of the longest extent. Eigenvalues 4, 1 and 0.002 give 2000, which counts as coplanar.
    return l(0) / l(2) > 1000.0;
}

bool Homography3D::isDegenerate(const Eigen::MatrixXd& sample) const
{
    const bool rowsOk = homogeneousRows(sample);
    VESK_ASSERT(rowsOk && sample.cols() == 5, "Invalid input.");
    if (!rowsOk)
        return true;
    if (sample.cols() != 5)
        return false;
    Eigen::MatrixXd S, T, work;
    split(sample, S, T);
    // Each row leaves out one of the five points, so the loops test every four-point subset of
    // both sets.
    static const int quads[5][4] = {{0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0, 2, 3, 4}, {1, 2, 3, 4}};
    for (const Eigen::MatrixXd* M : {&S, &T})
        for (const auto& q : quads)
            if (isCoplanar(*M, q[0], q[1], q[2], q[3], work))
                return true;
    return false;
}

void Homography3D::computeErrors(const Eigen::MatrixXd& model, const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    const bool ok = homogeneousRows(data) && data.cols() >= 1;
    VESK_ASSERT(ok, "Invalid input.");
    if (!ok || model.rows() != 4 || model.cols() != 4)
        return;
    const Eigen::Index n = data.cols();
    if (errors.size() != n)
        errors.resize(n);
    Eigen::MatrixXd S, T;
    split(data, S, T);
    const Eigen::Matrix4d H = model;
    for (Eigen::Index i = 0; i < n; ++i) {
        Eigen::Vector4d y = H * S.col(i);
        // Both sides end up with a fourth coordinate of 1, which cancels in the difference. For
        // example, y = (2, 4, 6, 2) becomes (1, 2, 3, 1), and against the target (1, 2, 5, 1) the
        // error is 4.
        y /= y(3);
        // Homogeneous targets are compared in Euclidean form as well.
        errors(i) = (y - T.col(i) / T(3, i)).squaredNorm();
    }
}

void Homography3D::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(homogeneousRows(data) && data.cols() >= 5, "Invalid input.");
    if (!homogeneousRows(data) || data.cols() == 0)
        return;
    // The conditioning works on Euclidean points.
    Eigen::MatrixXd S, T;
    split(data, S, T);
    Eigen::MatrixXd euclidean(6, data.cols());
    euclidean << S.topRows(3).array().rowwise() / S.row(3).array(), T.topRows(3).array().rowwise() / T.row(3).array();
    Eigen::MatrixXd s, t, Ts, Tt;
    if (!conditioning(euclidean, s, Ts, t, Tt))
        return;

    RefineContext context{&mH, data, Ts, Tt};
    // Expresses mH between conditioned points, the inverse of the mapping applied after the
    // minimisation.
    const Eigen::Matrix4d start = context.Tt * Eigen::Matrix4d(mH) * context.Ts.partialPivLu().inverse();
    double x[16];
    Eigen::Map<Eigen::Matrix4d>{x} = start;
    LevenbergMarquardt lm;
    lm.minimize(&Homography3D::refineResiduals, &context, static_cast<int>(data.cols()), 16, x,
                LevenbergMarquardt::defaultTolerance());
    const Eigen::Matrix4d X = Eigen::Map<const Eigen::Matrix4d>(x);
    // The evaluations leave mH at the last matrix tried, which need not be the accepted one, so
    // the result is rebuilt from x.
    Eigen::MatrixXd H = context.Tt.partialPivLu().inverse() * X * context.Ts;
    H /= H(3, 3);
    mH = H;
}

int Homography3D::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    RefineContext* context = static_cast<RefineContext*>(userData);
    const Eigen::Matrix4d X = Eigen::Map<const Eigen::Matrix4d>(x);
    *context->H = context->Tt.partialPivLu().inverse() * X * context->Ts;
    // The minimiser squares and sums its residuals, so the root makes the total equal the sum of
    // computeErrors. The parameters are conditioned, but the distances are in the units of the
    // data.
    Eigen::VectorXd errors;
    computeErrors(*context->H, context->data, errors);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}

} // namespace VeskCore
