/*
 * Searches for the 4x4 homography that turns projective cameras into ones with plausible
 * intrinsics. run expresses the cameras in units of the image diagonal, moves the first to [I |
 * 0], sweeps focal multipliers with trialHomography and refines the best candidate with seven
 * parameters. calibrationResiduals scores the cameras in both stages, so sweep and refinement
 * share the same weights. The inputs are kept apart from the upgraded cameras, so a repeated run
 * starts from the same data.
 */
#include "VeskCore/Math/SelfCalibration.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {
// Larger than any usable error, so a caller that picks the smallest result passes over a failed
// run.
constexpr double kFailed = std::numeric_limits<double>::max();

struct RefineData {
    SelfCalibration* object;
    Eigen::Vector3d weights;
    std::vector<Eigen::MatrixXd> cameras;
};

bool isCamera(const Eigen::MatrixXd& P) { return P.rows() == 3 && P.cols() == 4; }

// A projective camera has no scale of its own; a unit third row makes the cameras comparable. The
// sign is kept.
Eigen::MatrixXd normaliseCamera(const Eigen::MatrixXd& P) { return P / P.block(2, 0, 1, 3).norm(); }

// The four weighted residuals of a camera: aspect, skew, principal point.
void calibrationResiduals(const Eigen::MatrixXd& Q, const Eigen::Vector3d& w, double* r)
{
    // With weights (5, 100, 10), focals 1.02 and 0.98, skew 0.001 and principal point (0.01,
    // -0.02), the residuals are 0.2, 0.1, 0.1 and 0.2. The target for the principal point is zero
    // because the cameras were already shifted to the image centre.
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    CvUtils::decomposeProjectionMatrix(Q, K, R, t);
    if (K.rows() != 3) {
        r[0] = r[1] = r[2] = r[3] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    r[0] = std::abs(w(0) * (K(0, 0) - K(1, 1)));
    r[1] = std::abs(w(1) * K(0, 1));
    r[2] = std::abs(w(2) * K(0, 2));
    r[3] = std::abs(w(2) * K(1, 2));
}

// The NaN of a failed decomposition carries through the sum, and the sweep's less-than test then
// skips that candidate.
double calibrationCost(const Eigen::MatrixXd& Q, const Eigen::Vector3d& w)
{
    double r[4];
    calibrationResiduals(Q, w, r);
    return r[0] + r[1] + r[2] + r[3];
}

// H with which the first normalised camera becomes [Ka | 0] and the second a
// multiple of Kb times a rotation when the trial focals are right.
Eigen::Matrix4d trialHomography(const Eigen::MatrixXd& second, double fa, double fb)
{
    const Eigen::Matrix3d Ka = Eigen::Vector3d(fa, fa, 1.0).asDiagonal();
    const Eigen::Matrix3d KbInv = Eigen::Vector3d(1.0 / fb, 1.0 / fb, 1.0).asDiagonal();
    const Eigen::Matrix<double, 3, 4> B = KbInv * second;
    const Eigen::Vector3d e = B.col(3);
    const Eigen::Vector3d z(0, 0, 1);
    Eigen::Matrix3d E;
    // E is a frame whose first axis lies along e, so adding e w^T to the left block changes just
    // the first row of E^T times that block. Rows 1 and 2 depend on the trial focals alone.
    E.col(0) = e / e.norm();
    E.col(1) = e.cross(z).normalized();
    E.col(2) = e.cross(e.cross(z)).normalized();
    Eigen::Matrix3d O = E.transpose() * B.leftCols<3>() * Ka;
    const double tau = O.row(2).norm();
    O /= tau;
    const Eigen::Vector3d r1 = O.row(1).transpose(), r2 = O.row(2).transpose(), r0 = O.row(0).transpose();
    // Chooses w so that the first row becomes the cross product of the other two, as in a
    // rotation. Dividing by tau made row 2 a unit vector, so tau returns here, and |e| is the
    // length of e along its own axis.
    const Eigen::Vector3d w = (r1.cross(r2) - r0) * tau / e.norm();
    Eigen::Matrix4d H = Eigen::Matrix4d::Zero();
    H.topLeftCorner<3, 3>() = Ka;
    H.block<1, 3>(3, 0) = w.transpose();
    H(3, 3) = 1.0;
    return H;
}

// The start x = (1, 0, 0, 0, 0, 0, 1) gives the identity. x[0] scales the focal length, x[1] and
// x[2] move the principal point and the rest form the bottom row.
Eigen::Matrix4d refinementHomography(const double* x)
{
    Eigen::Matrix4d H = Eigen::Matrix4d::Identity();
    H(0, 0) = H(1, 1) = x[0];
    H(0, 2) = x[1];
    H(1, 2) = x[2];
    H.row(3) << x[3], x[4], x[5], x[6];
    return H;
}

} // namespace

SelfCalibration::SelfCalibration(const std::vector<Eigen::MatrixXd>& projections, const Eigen::MatrixXd& sizes,
                                 bool sameFocal)
    : mMode(1), mFocalCount(70), mSameFocal(sameFocal), mUpgradedProjections(projections),
      mInputProjections(projections), mCalibrations(projections.size(), Eigen::MatrixXd::Identity(3, 3)),
      mWeights(5.0, 100.0, 10.0)
{
    const Eigen::Index n = static_cast<Eigen::Index>(projections.size());
    VESK_CHECK(sizes.rows() == 2 && sizes.cols() == n, , "Invalid Sizes");
    // One multiplier stands for one focal length only if the image diagonals agree, so differing
    // sizes switch to the two-focal sweep.
    if (mSameFocal && n >= 2)
        for (Eigen::Index i = 1; i < n; ++i)
            if (sizes(0, i) != sizes(0, 0) || sizes(1, i) != sizes(1, 0)) {
                VESK_ASSERT(false, "Not same focals");
                mSameFocal = false;
                break;
            }
    for (Eigen::Index i = 0; i < n; ++i) {
        const double w = sizes(0, i), h = sizes(1, i);
        // The diagonal serves as the unit of focal length: a 4000 x 3000 image gives f = 5000 and
        // centre (2000, 1500), so a multiplier of 0.8 means 4000 pixels.
        const double f = std::sqrt(w * w + h * h);
        Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
        K(0, 0) = K(1, 1) = f;
        K(0, 2) = w / 2.0;
        K(1, 2) = h / 2.0;
        mCalibrations[i] = K;
    }
}

SelfCalibration::~SelfCalibration() = default;

void SelfCalibration::setFocalRange(int mode, int count)
{
    mMode = mode;
    mFocalCount = count;
}

void SelfCalibration::makeFocalRange(Eigen::VectorXd& p)
{
    // Every spacing below divides by a term in N - 1 or N, so at least two samples are needed; the
    // replacement count is stored for later calls too.
    if (mFocalCount < 2) {
        VESK_ASSERT(false, "Invalid focal range sizes");
        mFocalCount = 50;
    }
    const int N = mFocalCount;
    p.resize(N);
    if (mMode == 0) {
        for (int i = 0; i < N; ++i)
            p(i) = 0.3 + 2.7 * i / (N - 1.0);
    } else if (mMode == 2) {
        // Samples crowd around 1 and thin out towards 0.3 and 3. N = 10 gives 0.3 up to 0.972,
        // then 1 up to 3.
        const int h = N / 2;
        const double half = N * 0.5;
        for (int i = 0; i < h; ++i)
            p(i) = 1.0 - 0.7 * std::pow((half - i) / half, 2);
        for (int i = 0; i < h; ++i)
            p(h + i) = 1.0 + 2.0 * std::pow(i / (half - 1.0), 2);
        // For odd N the two halves leave the last entry unset. For N = 2 the second half computes
        // 0 / 0 in it, which this replaces.
        p(N - 1) = 3.0;
    } else {
        // Equal ratios between neighbours: N = 3 gives 0.3, 0.949 and 3.
        for (int i = 0; i < N; ++i)
            p(i) = 3.0 * std::pow(10.0, i / (N - 1.0) - 1.0);
    }
}

double SelfCalibration::compute() { return mSameFocal ? computeSharedFocal() : computeVaryingFocals(); }

double SelfCalibration::computeSharedFocal() { return run(true); }

double SelfCalibration::computeVaryingFocals() { return run(false); }

double SelfCalibration::run(bool shared)
{
    const std::size_t n = mInputProjections.size();
    bool ok = n >= 2;
    for (const Eigen::MatrixXd& P : mInputProjections)
        ok = ok && isCamera(P);
    VESK_CHECK(ok, kFailed, "Invalid input.");

    // H0 stacks the first calibrated camera on (0, 0, 0, 1), so multiplying by its inverse turns
    // that camera into [I | 0], the form trialHomography relies on.
    Eigen::Matrix4d H0 = Eigen::Matrix4d::Identity();
    H0.topRows<3>() = mCalibrations[0].inverse() * mInputProjections[0];
    const Eigen::Matrix4d H0inv = H0.partialPivLu().inverse();
    std::vector<Eigen::MatrixXd> normalised(n);
    for (std::size_t i = 0; i < n; ++i)
        normalised[i] = normaliseCamera(mCalibrations[i].inverse() * mInputProjections[i] * H0inv);

    Eigen::VectorXd p;
    makeFocalRange(p);
    const int N = static_cast<int>(p.size());

    auto trialCost = [&](double fa, double fb) {
        const Eigen::Matrix4d H = trialHomography(normalised[1], fa, fb);
        double cost = 0.0;
        // Camera 0 is left out: it becomes [Ka | 0], whose residuals are zero for any trial focal.
        for (std::size_t k = 1; k < n; ++k)
            cost += calibrationCost(normalised[k] * H, mWeights);
        return cost;
    };

    double best = std::numeric_limits<double>::infinity();
    double fa = p(0), fb = p(0);
    // One shared focal needs N trials, two independent ones N * N: 70 against 4900 at the default
    // count. Ties keep the earlier candidate.
    if (shared) {
        for (int j = 0; j < N; ++j) {
            const double c = trialCost(p(j), p(j));
            if (c < best) {
                best = c;
                fa = fb = p(j);
            }
        }
    } else {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const double cost = trialCost(p(r), p(c));
                if (cost < best) {
                    best = cost;
                    fa = p(r);
                    fb = p(c);
                }
            }
    }

    const Eigen::Matrix4d Hstar = trialHomography(normalised[1], fa, fb);
    std::vector<Eigen::MatrixXd> upgraded(n);
    for (std::size_t i = 0; i < n; ++i)
        upgraded[i] = normaliseCamera(normalised[i] * Hstar);

    double x[7] = {1, 0, 0, 0, 0, 0, 1};
    RefineData data{this, mWeights, upgraded};
    // Two cameras give 8 residuals for the 7 parameters, which is why run demands at least two.
    const int m = static_cast<int>(4 * n);
    LevenbergMarquardt lm;
    lm.minimize(&SelfCalibration::refineResiduals, &data, m, 7, x, LevenbergMarquardt::defaultTolerance());

    std::vector<double> residuals(static_cast<std::size_t>(m));
    // Evaluates the residuals once more at the final x. They are absolute values, so the plain sum
    // below cannot cancel.
    refineResiduals(&data, m, 7, x, residuals.data(), nullptr, 1);
    double error = 0.0;
    for (double r : residuals)
        error += r;
    error /= static_cast<double>(n);

    const Eigen::Matrix4d Hx = refinementHomography(x);
    auto inRange = [](double f) { return f >= 0.3 && f <= 3.0; };
    // For the first camera this entry is fa * x[0]: a sweep result of 2.5 scaled by 1.3 gives
    // 3.25, outside the range, and the run counts as failed.
    bool focalOk = inRange((upgraded[0] * Hx)(0, 0));
    if (!shared)
        focalOk = focalOk && inRange((upgraded[1] * Hx)(0, 0));
    if (!focalOk || std::isnan(error))
        error = kFailed;

    // Multiplying by the calibration returns the cameras to pixels. This also happens after a
    // failed run, so the returned error must be checked before the cameras are used.
    for (std::size_t i = 0; i < n; ++i)
        mUpgradedProjections[i] = normaliseCamera(mCalibrations[i] * upgraded[i] * Hx);
    return error;
}

int SelfCalibration::refineResiduals(void* userData, int, int, const double* x, double* fvec, double*, int)
{
    const RefineData* data = static_cast<const RefineData*>(userData);
    const Eigen::Matrix4d H = refinementHomography(x);
    // Camera i owns entries 4i to 4i + 3, so fvec must hold four values per camera. No Jacobian is
    // filled in.
    for (std::size_t i = 0; i < data->cameras.size(); ++i)
        calibrationResiduals(data->cameras[i] * H, data->weights, fvec + 4 * i);
    return 0;
}

} // namespace VeskCore
