/*
 * Estimates the rotation, translation and scale that place a rig of cameras in the frame of known
 * 3-D points, from what several cameras observe. Samples and data are single rows of point column
 * numbers, not coordinates. compute solves a least-squares problem over viewing rays and keeps the
 * root with the lowest pixel error; refine then polishes that pose over more points. Both go
 * through computeErrors, which reads the current mMatrix, so a candidate must be stored there
 * before it can be scored. mMatrix maps rig coordinates to point coordinates, and its inverse is
 * what the projections need.
 */
#include "VeskCore/Math/gDLSPPM.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/internal/DlsSolver.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/Math/PoseParameters.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

struct Triple {
    Eigen::Vector3d c; // ray origin (camera centre)
    Eigen::Vector3d r; // unit ray direction
    Eigen::Vector3d X; // the point in the point frame
};

struct RefineData {
    gDLSPPM* model;
    Eigen::MatrixXd data;
};

// Builds scale * [R | t] from x = (rotation vector, t, scale). The scale multiplies the
// translation as well, which refine must undo when it fills x.
Eigen::Matrix4d transformOf(const double* x)
{
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    T.topLeftCorner<3, 3>() = Math::rotationFromVector(Eigen::Vector3d(x[0], x[1], x[2]));
    T.block<3, 1>(0, 3) = Eigen::Vector3d(x[3], x[4], x[5]);
    T.topRows<3>() *= x[6];
    return T;
}

} // namespace

gDLSPPM::gDLSPPM(const std::vector<Eigen::MatrixXd>& projections, int nOfFixedCameras, Eigen::MatrixXd points,
                 const std::vector<Eigen::MatrixXd>& observations, std::uint32_t seed)
    : mMatrix(Eigen::MatrixXd::Identity(4, 4)), mPoints(std::move(points)), mProjections(projections),
      mTransformedProjections(projections), mObservations(observations), mNOfFixedCameras(nOfFixedCameras),
      mCameraCount(static_cast<std::int32_t>(projections.size())), mRandom(seed)
{
    for (const Eigen::MatrixXd& P : mProjections) {
        if (P.rows() != 3 || P.cols() != 4) {
            // NaN entries keep both lists aligned with the camera indices when a projection has
            // the wrong shape.
            mCentres.push_back(Eigen::VectorXd::Constant(3, std::numeric_limits<double>::quiet_NaN()));
            mInverseBlocks.push_back(Eigen::MatrixXd::Constant(3, 3, std::numeric_limits<double>::quiet_NaN()));
            continue;
        }
        const Eigen::Matrix3d Minv = P.leftCols<3>().partialPivLu().inverse();
        mInverseBlocks.push_back(Minv);
        // The centre is the point that P maps to zero: M C + p4 = 0, where M is the left 3 x 3
        // block.
        mCentres.push_back(-Minv * P.col(3));
    }
}

// Cameras before this index are left out of the estimation; a negative count acts as 0.
int gDLSPPM::firstRigCamera() const { return std::max(0, static_cast<int>(mNOfFixedCameras)); }

int gDLSPPM::rigEnd() const
{
    // Either list may be the shorter one, and only cameras with both a projection and observations
    // can be used.
    return static_cast<int>(std::min(mObservations.size(), mProjections.size()));
}

int gDLSPPM::pointIndex(double value) const
{
    // The negated test also catches NaN. Fractions are cut off, so 3.7 means column 3.
    if (!(value >= 0.0) || value >= static_cast<double>(mPoints.cols()))
        return -1;
    return static_cast<int>(value);
}

// Gives each point its mean squared pixel error over the rig cameras that see it, and rewrites
// their transformed projections on the way.
void gDLSPPM::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    VESK_ASSERT(data.rows() == 1, "Invalid input.");
    const Eigen::Index S = data.cols();
    errors.setZero(S);
    if (data.rows() < 1)
        return;

    const Eigen::Matrix4d Tinv = Eigen::Matrix4d(mMatrix).partialPivLu().inverse();
    const int begin = firstRigCamera();
    for (int j = begin; j < mCameraCount; ++j) {
        if (mProjections[j].rows() != 3 || mProjections[j].cols() != 4)
            continue;
        Eigen::MatrixXd W = mProjections[j] * Tinv;
        // This scale cancels in the division by p(2) below, so it does not alter the errors.
        W /= W.block<1, 3>(2, 0).norm();
        mTransformedProjections[j] = W;
    }

    const int end = rigEnd();
    for (Eigen::Index i = 0; i < S; ++i) {
        const int k = pointIndex(data(0, i));
        int count = 0;
        double sum = 0.0;
        if (k >= 0) {
            const Eigen::Vector4d X = mPoints.col(k).homogeneous();
            for (int j = begin; j < end; ++j) {
                const Eigen::MatrixXd& obs = mObservations[j];
                // A NaN in the first row marks a point that this camera did not see.
                if (obs.rows() < 2 || k >= obs.cols() || std::isnan(obs(0, k)))
                    continue;
                const Eigen::MatrixXd& W = mTransformedProjections[j];
                if (W.rows() != 3 || W.cols() != 4)
                    continue;
                const Eigen::Vector3d p = W * X;
                const double du = p(0) / p(2) - obs(0, k);
                const double dv = p(1) / p(2) - obs(1, k);
                sum += du * du + dv * dv;
                ++count;
            }
        }
        // Offsets of (3, 4) in one camera and (0, 0) in another give 25 / 2 = 12.5. A point seen
        // by no camera gets NaN rather than a perfect 0.
        errors(i) = count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
    }
}

// Rays that all start at one camera centre cannot fix the scale, because moving and scaling the
// rig about that centre leaves them unchanged. The sample is usable as soon as a second camera
// appears; one without observations is degenerate too.
bool gDLSPPM::isDegenerate(const Eigen::MatrixXd& sample) const
{
    if (sample.rows() < 1)
        return true;
    const int begin = firstRigCamera();
    const int end = rigEnd();
    int first = -1;
    for (Eigen::Index i = 0; i < sample.cols(); ++i) {
        const int k = pointIndex(sample(0, i));
        if (k < 0)
            continue;
        for (int j = begin; j < end; ++j) {
            const Eigen::MatrixXd& obs = mObservations[j];
            if (obs.rows() < 2 || k >= obs.cols() || std::isnan(obs(0, k)))
                continue;
            if (first < 0)
                first = j;
            else if (j != first)
                return false;
        }
    }
    return true;
}

// Models each observation as s * c + depth * r = R * X + t. Scale and translation are first
// eliminated as linear functions of the rotation, which leaves a polynomial problem in the
// rotation alone. If no root passes the tests, mMatrix keeps its earlier value.
void gDLSPPM::compute(const Eigen::MatrixXd& sample)
{
    VESK_ASSERT(sample.rows() == 1, "Invalid input.");
    VESK_ASSERT(sample.cols() >= 4, "Invalid input.");
    if (sample.rows() < 1 || sample.cols() < 4)
        return;

    std::vector<Triple> triples;
    const int begin = firstRigCamera();
    const int end = rigEnd();
    for (Eigen::Index i = 0; i < sample.cols(); ++i) {
        const int k = pointIndex(sample(0, i));
        if (k < 0)
            continue;
        for (int j = begin; j < end; ++j) {
            const Eigen::MatrixXd& obs = mObservations[j];
            if (obs.rows() < 2 || k >= obs.cols() || std::isnan(obs(0, k)))
                continue;
            Triple t;
            t.c = mCentres[j];
            // Back-projects the pixel through the inverse of the left block; unit length is needed
            // for the projector I - r r^T used below.
            t.r = (mInverseBlocks[j] * Eigen::Vector3d(obs(0, k), obs(1, k), 1.0)).normalized();
            t.X = mPoints.col(k);
            triples.push_back(t);
        }
    }

    // Normal matrix of scale and translation.
    Eigen::Matrix4d A = Eigen::Matrix4d::Zero();
    // With V = I - r r^T, which removes the part along the ray and so the unknown depth, the sums
    // are c^T V c, -V c and V. If all centres are equal, s = 1 and t = c solve the system with
    // zero on the right, so A is singular.
    for (const Triple& t : triples) {
        const double rc = t.r.dot(t.c);
        A(0, 0) += t.c.squaredNorm() - rc * rc;
        const Eigen::Vector3d off = rc * t.r - t.c;
        A.block<1, 3>(0, 1) += off.transpose();
        A.block<3, 1>(1, 0) += off;
        A.block<3, 3>(1, 1) += Eigen::Matrix3d::Identity() - t.r * t.r.transpose();
    }
    const Eigen::Matrix4d Ainv = A.inverse();

    Eigen::Matrix<double, 4, 9> B = Eigen::Matrix<double, 4, 9>::Zero();
    // K applied to the nine entries of R, taken row by row, gives R * X. B is therefore the
    // right-hand side of the normal equations as a linear map of those entries.
    for (const Triple& t : triples) {
        const Eigen::Matrix3d V = Eigen::Matrix3d::Identity() - t.r * t.r.transpose();
        const Eigen::Matrix<double, 3, 9> K = Math::leftMultiplyMatrix(t.X);
        B.row(0) += (V * t.c).transpose() * K;
        B.bottomRows<3>() -= V * K;
    }
    const Eigen::Matrix<double, 4, 9> U = Ainv * B;
    // Row 0 of U yields the scale and the other three rows the translation, once the rotation
    // entries are known.
    const Eigen::Matrix<double, 1, 9> us = U.row(0);
    const Eigen::Matrix<double, 3, 9> Ut = U.bottomRows<3>();

    Eigen::Matrix<double, 9, 9> G = Eigen::Matrix<double, 9, 9>::Zero();
    for (const Triple& t : triples) {
        const Eigen::Matrix3d V = Eigen::Matrix3d::Identity() - t.r * t.r.transpose();
        // E maps the rotation entries to R * X - s * c + t, with the best s and t already put in.
        // G sums the squared parts across the rays, so the cost is quadratic in the nine entries.
        const Eigen::Matrix<double, 3, 9> E = Math::leftMultiplyMatrix(t.X) - t.c * us + Ut;
        G += E.transpose() * V * E;
    }

    // The solver coefficients come from the seeded generator, so repeatable results need the same
    // seed and the same sequence of calls.
    double u[4];
    for (double& v : u)
        v = static_cast<double>(mRandom.next()) * 100.0 / 32767.0;

    Eigen::Vector3d roots[27];
    // G is symmetric, so it makes no difference whether its data is read by rows or by columns.
    const int count = Math::dlsRealRoots(G.data(), u, roots);

    double best = std::numeric_limits<double>::max();
    Eigen::VectorXd errors;
    for (int k = 0; k < count; ++k) {
        const Eigen::Matrix3d R = Math::dlsRotationFromCayley(roots[k]);
        Eigen::Matrix<double, 9, 1> rho;
        // The order must match the row-by-row layout assumed by us and Ut.
        rho << R.row(0).transpose(), R.row(1).transpose(), R.row(2).transpose();
        const double s = us * rho;
        const Eigen::Vector3d t = Ut * rho;

        bool inFront = true;
        // The squared cost cannot tell a point ahead from one behind the camera, so one point
        // against its ray rejects the root.
        for (const Triple& tr : triples)
            if (tr.r.dot(R * tr.X + t - s * tr.c) < 0.0) {
                inFront = false;
                break;
            }
        if (!inFront)
            continue;

        // computeErrors scores whatever mMatrix holds, so the candidate goes in first and the old
        // value is kept for going back.
        const Eigen::MatrixXd previous = mMatrix;
        Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
        // Dividing by s turns the ray equation into a map from points to the rig frame; the stored
        // matrix is its inverse.
        M.topLeftCorner<3, 3>() = R / s;
        M.block<3, 1>(0, 3) = t / s;
        mMatrix = M.inverse();
        computeErrors(sample, errors);
        const double cost = errors.sum() / static_cast<double>(sample.cols());
        // A NaN cost fails this test, so such a candidate is undone as well.
        if (best > cost)
            best = cost;
        else
            mMatrix = previous;
    }
}

void gDLSPPM::refine(const Eigen::MatrixXd& data)
{
    VESK_CHECK(data.rows() == 1 && data.cols() >= 7, , "Invalid input.");

    const Eigen::Matrix3d block = mMatrix.topLeftCorner(3, 3);
    const Eigen::Vector3d lengths = block.colwise().norm().transpose();
    // The columns of the block are a rotation times the scale, so their mean length gives the
    // scale, and dividing by the lengths restores unit columns.
    const double sigma = lengths.mean();
    Eigen::Matrix3d R0 = block;
    for (int c = 0; c < 3; ++c)
        R0.col(c) /= lengths(c);
    // transformOf multiplies the translation by the scale again: with sigma = 2, a translation of
    // (4, 0, 0) is passed as (2, 0, 0).
    const Eigen::Vector3d tau = mMatrix.block(0, 3, 3, 1) / sigma;
    const Eigen::Vector3d omega = Math::rotationVector(R0);
    double x[7] = {omega(0), omega(1), omega(2), tau(0), tau(1), tau(2), sigma};

    RefineData rd{this, data};
    LevenbergMarquardt lm;
    lm.minimize(&gDLSPPM::refineResiduals, &rd, static_cast<int>(data.cols()), 7, x,
                LevenbergMarquardt::defaultTolerance());
    // The residual function overwrites mMatrix at every trial, and the last trial need not be the
    // accepted one, so the pose is rebuilt from the final x.
    mMatrix = transformOf(x);
}

int gDLSPPM::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    RefineData* rd = static_cast<RefineData*>(userData);
    rd->model->mMatrix = transformOf(x);
    Eigen::VectorXd errors;
    rd->model->computeErrors(rd->data, errors);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}

} // namespace VeskCore
