/*
 * Takes one pair of photographs from raw keypoint matches to linked keypoints. run() hands a
 * scratch list to matchAndVerify(), which picks a matcher, keeps the matches whose score reaches a
 * threshold and, when geometry is to be checked, passes them to verify(). That fits a homography
 * and a fundamental matrix, lets the lower gric() score decide between them and returns indices
 * into the full match list. Those indices drive the final linking of keypoints, which happens
 * under one mutex shared by all workers, while counts, models and scores go into the ViewMatch
 * record.
 */
#include "DozuViD/MultiMatch/ViewMatchWorker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/Homography2D.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

// One process-wide mutex rather than one per pair, because a photograph can belong to several
// pairs and two workers may then add conjugates to the same keypoint.
VeskCore::Mutex& ViewMatchWorker::linkMutex()
{
    static VeskCore::Mutex m;
    return m;
}

namespace {
// Created during start-up, before workers run on several threads.
[[maybe_unused]] VeskCore::Mutex& gLinkMutex = ViewMatchWorker::linkMutex();
} // namespace

ViewMatchWorker::ViewMatchWorker(ViewMatch* match, bool verifyGeometry, bool guided, const VeskCore::Settings* settings,
                                 const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
    : mMatch(match), mSettings(settings), mProgress(progress), mVerifyGeometry(verifyGeometry), mGuided(guided),
      mAbortFlag(abortFlag), mPauseFlag(pauseFlag)
{
    VESK_ASSERT(match && match->firstCamera() && match->secondCamera(), "Invalid input.");
    setDeleteWhenDone(true);
}

ViewMatchWorker::~ViewMatchWorker() = default;

unsigned ViewMatchWorker::run()
{
    // The list is dropped on return; what lasts is the links between keypoints and the ViewMatch
    // record.
    Matches matches;
    return matchAndVerify(matches);
}

// A lower score is better. Each residual is divided by sigma squared, so it is expected to be a
// squared distance, and capped so that outliers cost a fixed amount. The rest penalises the model:
// d is the dimension of its manifold, k its parameter count and r the dimension of one match.
double ViewMatchWorker::gric(const Eigen::VectorXd& residuals, double sigma, int r, int d, int k)
{
    // With r = 4 the cap is 4 for a homography (d = 2) and 2 for a fundamental matrix (d = 3).
    const double cap = 2.0 * (r - d);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < residuals.size(); ++i)
        sum += std::min(residuals[i] / (sigma * sigma), cap);
    const long long n = residuals.size();
    // For 100 matches the penalty is about 325.2 for a homography and 457.8 for a fundamental
    // matrix, so the latter wins only if its capped residual sum is lower by more than about
    // 132.6.
    return sum + std::log(static_cast<double>(r)) * static_cast<double>(d * n) +
           std::log(static_cast<double>(r * n)) * k;
}

ViewMatchWorker::Verification ViewMatchWorker::verify(const Eigen::MatrixXd& E, const Eigen::MatrixXd& V,
                                                      unsigned int width, unsigned int height)
{
    const int maxIterations = MiravelDefaults::getInt(mSettings, "RansacMaxIterations");
    const double pInlier = MiravelDefaults::getDouble(mSettings, "PInlier");
    const double sigma = MiravelDefaults::getDouble(mSettings, "SigmaNoise");
    const double minRatio = MiravelDefaults::getDouble(mSettings, "MinInliersRatio");
    const int bucketsPerWidth = MiravelDefaults::getInt(mSettings, "NBucketsPerWidth");
    // More buckets than pixels across: buckets of one pixel.
    const std::uint32_t perWidth = bucketsPerWidth > 0 ? static_cast<std::uint32_t>(bucketsPerWidth) : 1u;
    // Integer division: a width of 4000 with 25 buckets gives 160 pixels, while a width of 20 with
    // 50 gives 0, which the maximum raises to 1.
    const std::uint32_t bucket = std::max<std::uint32_t>(1u, width / perWidth);
    const std::vector<std::int32_t> buckets = E.cols() > 0 ?
        VeskCore::buildBuckets(E, {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}, bucket) :
        std::vector<std::int32_t>();

    Verification out;
    // Returned indices are column numbers of the matrix the errors came from. The comparison is
    // strict, and a NaN error is never accepted.
    auto below = [](const Eigen::VectorXd& errors, double threshold) {
        std::vector<std::int32_t> in;
        for (Eigen::Index i = 0; i < errors.size(); ++i)
            if (errors[i] < threshold)
                in.push_back(static_cast<std::int32_t>(i));
        return in;
    };

    VeskCore::MobSac<VeskCore::Homography2D> h;
    // Two inlier sets come from each model: mH counts what estimate() returns for the distinctive
    // matches in E and serves the rejection test, while inliersH is gathered over all matches in V
    // and serves the linking.
    const std::size_t mH = h.estimate(E, pInlier, sigma, 4, maxIterations, true, true, &buckets).size();
    const VeskCore::Homography2D homography = h.getModel();
    Eigen::VectorXd errors;
    if (V.cols() > 0)
        homography.computeResiduals(V, errors);
    const std::vector<std::int32_t> inliersH = below(errors, h.getThreshold());

    VeskCore::MobSac<VeskCore::Fundamental> f;
    const std::size_t mF = f.estimate(E, pInlier, sigma, 4, maxIterations, true, true, &buckets).size();
    const VeskCore::Fundamental fundamental = f.getModel();
    if (V.cols() > 0)
        fundamental.computeResiduals(V, errors);
    else
        errors.resize(0);
    const std::vector<std::int32_t> inliersF = below(errors, f.getThreshold());

    // Both models are stored before the decision, so the record holds them even for a pair that
    // ends up rejected.
    mMatch->setFundamentalMatrix(fundamental.getMatrix());
    mMatch->setHomography(homography.getMatrix());
    Eigen::VectorXd eH, eF;
    if (E.cols() > 0) {
        homography.computeResiduals(E, eH);
        fundamental.computeResiduals(E, eF);
    }
    // Both scores use the residuals of the same columns of E; they are comparable only because n
    // is equal.
    out.homographyGric = gric(eH, sigma, 4, 2, 8);
    out.fundamentalGric = gric(eF, sigma, 4, 3, 7);
    mMatch->setHomographyGric(out.homographyGric);
    mMatch->setFundamentalGric(out.fundamentalGric);

    const double c = static_cast<double>(E.cols());
    if (out.homographyGric > out.fundamentalGric) {
        out.preferred = Model::Fundamental;
        out.inliers = inliersF;
        // The support needed grows with the number of distinctive matches plus a constant: with c
        // = 40 and a ratio of 0.25 the bound is 15.9, so 15 inliers reject the pair and 16 keep
        // it.
        out.rejected = c * minRatio + 5.9 > static_cast<double>(mF);
    } else if (out.fundamentalGric > out.homographyGric) {
        out.preferred = Model::Homography;
        out.inliers = inliersH;
        out.rejected = c * minRatio + 5.9 > static_cast<double>(mH);
    } else {
        // On equal scores no model is preferred, the homography's inliers are used and the ratio
        // test is not applied.
        out.inliers = inliersH;
    }
    return out;
}

// A rejected pair returns 0 just like a linked one, so callers must read the outcome from the
// record. After a successful matching step the list keeps every candidate, including those below
// the threshold or outside the model.
unsigned ViewMatchWorker::matchAndVerify(Matches& matches)
{
    if (mAbortFlag && *mAbortFlag)
        return Aborted;
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
    if (!mMatch || !mMatch->firstCamera() || !mMatch->secondCamera())
        return 0u;
    const bool symmetric = MiravelDefaults::getBool(mSettings, "UseSymmetricMatches");
    const double threshold = MiravelDefaults::getDouble(mSettings, "KeypointDiscriminativeThreshold");
    const int minimumMatches = MiravelDefaults::getInt(mSettings, "MinimumMatches");
    const int preselected = MiravelDefaults::getInt(mSettings, "MatchingPreemptiveNeighborFeatures");
    // The device matchers compare exhaustively, so any nonzero preselection goes to the CPU.
    // Guided matching is tested first and ignores this flag.
    const bool gpu = deviceId() >= 0 && preselected == 0;

    matches.clear();
    std::vector<float> scores;
    if (mGuided) {
        if (symmetric)
            matchSymmetricGuided(matches, scores);
        else
            matchGuided(matches, scores);
    } else if (gpu) {
        const bool ok = symmetric ? matchSymmetricCuda(matches, scores) : matchCuda(matches, scores);
        if (!ok) {
            logLine("Computation on Cuda Device failed.");
            // Callers get an empty list instead of partial results, and the record is left
            // untouched.
            matches.clear();
            return GpuFailed;
        }
    } else if (symmetric) {
        matchSymmetricCpu(matches, scores, preselected);
    } else {
        matchCpu(matches, scores, preselected);
    }

    const std::string& a = mMatch->firstCamera()->getName();
    const std::string& b = mMatch->secondCamera()->getName();
    // Indices are kept instead of copies because verification still needs the full list. This
    // relies on scores[i] belonging to matches[i].
    std::vector<std::size_t> distinctive;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (static_cast<double>(scores[i]) >= threshold)
            distinctive.push_back(i);
    const int c = static_cast<int>(distinctive.size());
    logLine("Found ", c, " matches (Pair ", a, " <-> ", b, ")");
    if (c < minimumMatches) {
        logLine("Pair ", a, " <-> ", b, " rejected : Too few Matches ( ", c, ")");
        mMatch->setMatchCount(c);
        return 0u;
    }
    // Links go both ways, so each keypoint can reach its partner from either photograph. Callers
    // must hold linkMutex().
    auto link = [&](std::size_t i) {
        matches[i].first->addConjugate(matches[i].second);
        matches[i].second->addConjugate(matches[i].first);
    };
    if (!mVerifyGeometry) {
        VeskCore::MutexLocker lock(linkMutex());
        for (std::size_t i : distinctive)
            link(i);
        mMatch->setMatchCount(static_cast<std::int32_t>(matches.size()));
        mMatch->clearRejected();
        return 0u;
    }

    // Column i of V is matches[i] as (x, y) in the first photograph, then (x, y) in the second.
    // Keeping that order is what lets inlier indices be used directly on the match list; E holds
    // just the distinctive columns.
    Eigen::MatrixXd E(4, c), V(4, static_cast<Eigen::Index>(matches.size()));
    for (std::size_t i = 0; i < matches.size(); ++i)
        V.col(static_cast<Eigen::Index>(i)) << matches[i].first->getX(), matches[i].first->getY(),
            matches[i].second->getX(), matches[i].second->getY();
    for (int j = 0; j < c; ++j)
        E.col(j) = V.col(static_cast<Eigen::Index>(distinctive[static_cast<std::size_t>(j)]));
    const Verification v = verify(E, V, mMatch->firstCamera()->getWidth(), mMatch->firstCamera()->getHeight());
    if (mProgress)
        mProgress->update((a + " <-> " + b).c_str());
    // Counted over all matches, so n can include weakly scored ones that fit the model and can
    // exceed the number of distinctive matches.
    const int n = static_cast<int>(v.inliers.size());
    if (v.rejected) {
        logLine("Pair ", a, " <-> ", b, " rejected (Too few inliers ", n, " ) ");
        mMatch->setRejected();
        mMatch->setMatchCount(n);
        return 0u;
    }
    {
        VeskCore::MutexLocker lock(linkMutex());
        if (v.preferred == Model::Fundamental)
            logLine("Found ", n, " Inliers (Fundamental/Gric: ", v.fundamentalGric, ") between ", a, " and ", b);
        else
            logLine("Found ", n, " Inliers (Homography/Gric: ", v.homographyGric, ") between ", a, " and ", b);
        for (std::int32_t i : v.inliers)
            link(static_cast<std::size_t>(i));
        mMatch->setMatchCount(n);
    }
    mMatch->clearRejected();
    return 0u;
}

} // namespace DozuViD
