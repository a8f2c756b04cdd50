/*
 * Estimates the pose of the last camera from correspondences given by index, as the model of the
 * robust estimator instantiated at the end. Fitting and scoring gather their columns in one
 * scratch matrix and pass a copy to the solver. A refinement starts from the solver's current
 * model, so a fit must come first, and it stores the adjusted pose there for later residuals.
 * Copies of the object write to the same scratch matrix, so their calls must not overlap.
 */
#include "DozuViD/Clusterization/PnpBA.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DozuViD/Clusterization/BundleAdjust.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/MobSacImpl.h"

namespace DozuViD {

namespace {

int roundIndex(double v) { return static_cast<int>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

} // namespace

PnpBA::PnpBA(const std::vector<Eigen::MatrixXd>& K, const std::vector<Eigen::MatrixXd>& P,
             const ObservationLists& observations, const Eigen::MatrixXd& points)
    : mSolver(K.empty() ? Eigen::MatrixXd::Identity(3, 3) : K.back()), mShared(std::make_shared<Shared>())
{
    Shared& s = *mShared;
    s.K = K;
    s.observations = observations;
    s.points = points;
    s.P = P;
    s.work = Eigen::MatrixXd::Zero(5, points.cols());
    s.observed = VeskCore::CvUtils::observationsToMatrices(observations);
    // One index addresses both a point and the last view's observation, so both need the same
    // number of columns.
    VESK_ASSERT(!s.observed.empty() && s.observed.back().cols() == points.cols(), "Wrong input");
    s.distortion.assign(K.size(), Eigen::VectorXd::Zero(5));
    s.fixed.assign(K.size(), 1);
    if (!s.fixed.empty())
        s.fixed.back() = 0;
}

// The result can be wider than the request and is overwritten by the next call, so callers copy
// its first k columns. Growing discards the old contents, which is harmless because those k
// columns are rewritten.
const Eigen::MatrixXd& PnpBA::columns(const Eigen::MatrixXd& indices)
{
    Shared& s = *mShared;
    const Eigen::Index k = indices.cols();
    if (s.work.cols() < k)
        s.work.resize(5, k);
    const Eigen::MatrixXd& view = s.observed.back();
    for (Eigen::Index i = 0; i < k; ++i) {
        const int a = roundIndex(indices(0, i));
        VESK_THROW_CHECK(a >= 0 && a < s.points.cols() && a < view.cols(), "Correspondence index out of range.");
        s.work.block<3, 1>(0, i) = s.points.col(a);
        s.work.block<2, 1>(3, i) = view.col(a);
    }
    return s.work;
}

void PnpBA::fit(const Eigen::MatrixXd& indices)
{
    const Eigen::MatrixXd data = columns(indices).leftCols(indices.cols());
    mSolver.compute(data);
}

void PnpBA::computeResiduals(const Eigen::MatrixXd& indices, Eigen::VectorXd& residuals)
{
    const Eigen::MatrixXd data = columns(indices).leftCols(indices.cols());
    mSolver.computeResiduals(data, residuals);
}

void PnpBA::refine(const Eigen::MatrixXd& indices)
{
    // The cluster's cameras and the points are held, so only the new view's
    // observations move the adjustment: it runs on that camera alone.
    Shared& s = *mShared;
    std::vector<int> sorted(static_cast<std::size_t>(indices.cols()));
    for (Eigen::Index i = 0; i < indices.cols(); ++i)
        sorted[static_cast<std::size_t>(i)] = roundIndex(indices(0, i));
    // Makes the adjustment's input order independent of the order of the indices: 7, 2, 5 become
    // columns 0, 1, 2 of X, holding points 2, 5, 7.
    std::sort(sorted.begin(), sorted.end());
    const std::size_t k = sorted.size();
    const Eigen::MatrixXd& view = s.observed.back();
    ObservationLists lists(1);
    Eigen::MatrixXd X(3, static_cast<Eigen::Index>(k));
    for (std::size_t j = 0; j < k; ++j) {
        const int a = sorted[j];
        VESK_THROW_CHECK(a >= 0 && a < s.points.cols() && a < view.cols(), "Correspondence index out of range.");
        X.col(static_cast<Eigen::Index>(j)) = s.points.col(a);
        // A point whose x is NaN adds no observation but keeps its column, so j still matches X.
        if (!std::isnan(view(0, a)))
            lists[0].push_back({view(0, a), view(1, a), static_cast<std::uint32_t>(j)});
    }
    std::vector<Eigen::MatrixXd> K = {s.K.back()};
    std::vector<Eigen::MatrixXd> P = {mSolver.getModel()};
    std::vector<Eigen::VectorXd> distortion = {Eigen::VectorXd::Zero(5)};
    BundleAdjustmentOptions options;
    options.minIterations = 1;
    options.maxIterations = 50;
    options.fixAllPoints = true;
    options.robustThreshold = std::numeric_limits<double>::max();
    options.multithreaded = false;
    bundleAdjust(options, K, distortion, P, {0}, {1}, {0}, lists, X);
    s.P.back() = P[0];
    // Scoring and getModel read the solver, not the shared pose, so the result must be stored here
    // too.
    mSolver.setModel(P[0]);
}

} // namespace DozuViD

template class VeskCore::MobSac<DozuViD::PnpBA>;
