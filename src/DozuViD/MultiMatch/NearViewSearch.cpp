/*
 * Measures how alike the cameras' photographs are by three routes over their descriptors. The
 * default route lists each pair of cameras once, counts its mutual best matches in scorePair and
 * spreads the pairs over threads. The other two pool the keypoints of all cameras and let each
 * descriptor vote for the cameras its nearest neighbours come from, one with a k-d tree, one by
 * comparing everything. All three clear, fill and return a copy of the same member matrix, so two
 * of them must not run at once on one object. Matches are shares from 0 to 1 while votes are
 * weighted sums, so scores of different routes are not comparable.
 */
#include "DozuViD/MultiMatch/NearViewSearch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LabelBucketMatching.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/MultiMatch/LoweMatch.h"
#include "VeskCore/Assert.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

NearViewSearch::NearViewSearch(Miravel* engine, std::vector<VeskCore::Pointer0<Camera>> cameras,
                               const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                               VeskCore::ProgressBar* progress)
    : mCameras(std::move(cameras)), mProgress(progress), mSettings(settings), mEngine(engine), mAbortFlag(abortFlag),
      mPauseFlag(pauseFlag)
{
    // Looks at the member because the parameter has already been moved from.
    VESK_ASSERT(mCameras.size() >= 2, "Invalid input.");
    const Eigen::Index n = static_cast<Eigen::Index>(mCameras.size());
    mScores = Eigen::MatrixXd::Zero(n, n);
}

NearViewSearch::~NearViewSearch() = default;

Eigen::MatrixXd NearViewSearch::findCandidatePairs()
{
    logLine("Finding candidate pairs.");
    return fastMatching();
}

// Works on local records and changes no member, which lets fastMatching call it from several
// threads. The share is taken of the requested number of features, not of the keypoints present:
// 30 mutual matches for 100 features give 0.3 even if both photographs hold only 60 keypoints.
double NearViewSearch::scorePair(int ia, int ib, int features, int preselected) const
{
    const std::vector<FeaturePointFrame*>& A = mCameras[static_cast<std::size_t>(ia)]->getFeaturePoints();
    const std::vector<FeaturePointFrame*>& B = mCameras[static_cast<std::size_t>(ib)]->getFeaturePoints();
    // The test on features also keeps the division at the end away from zero.
    if (A.size() < 2 || B.size() < 2 || features <= 0)
        return 0.0;
    const int n = std::min(static_cast<int>(A.size()), features);
    const int m = std::min(static_cast<int>(B.size()), features);
    std::vector<LoweMatch> ra(static_cast<std::size_t>(n)), rb(static_cast<std::size_t>(m));
    if (preselected > 0) {
        // Each side's keypoints preselect their nearest signatures on the
        // other side; every pair preselected by either side is compared once.
        std::vector<char> compared(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0);
        // Runs the preselection in one direction. The flag fromA says which list the queries come
        // from, so that i always indexes A and j always B, and both directions share one table of
        // compared pairs, pair (i, j) at i * m + j.
        const auto preselect = [&](const std::vector<FeaturePointFrame*>& from, int count,
                                   const std::vector<FeaturePointFrame*>& to, int size, bool fromA) {
            std::vector<std::pair<unsigned char, int>> pairs(static_cast<std::size_t>(size));
            const std::size_t keep = std::min(static_cast<std::size_t>(size), static_cast<std::size_t>(preselected));
            for (int q = 0; q < count; ++q) {
                const FeaturePointFrame& f = *from[static_cast<std::size_t>(q)];
                for (int r = 0; r < size; ++r)
                    pairs[static_cast<std::size_t>(r)] = {f.getSignatureDistance(*to[static_cast<std::size_t>(r)]),
                                                          r};
                // Pairs sort by distance and then by index, so equal distances go to the lower
                // index and the choice is repeatable. When everything is kept the order is left as
                // it is.
                if (keep < pairs.size())
                    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(keep), pairs.end());
                for (std::size_t k = 0; k < keep; ++k) {
                    const int i = fromA ? q : pairs[k].second;
                    const int j = fromA ? pairs[k].second : q;
                    char& done =
                        compared[static_cast<std::size_t>(i) * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)];
                    // A pair offered twice would become its own second best: 0.9 added twice gives
                    // a ratio of 0.2 / 0.2 = 1, and a good match would fail the test below.
                    if (done)
                        continue;
                    done = 1;
                    const float s =
                        A[static_cast<std::size_t>(i)]->getDescriptorDotProduct(*B[static_cast<std::size_t>(j)]);
                    // One comparison feeds the records of both sides, which the mutual test needs.
                    ra[static_cast<std::size_t>(i)].addCandidate(i, j, s);
                    rb[static_cast<std::size_t>(j)].addCandidate(j, i, s);
                }
            }
        };
        preselect(A, n, B, m, true);
        preselect(B, m, A, n, false);
    } else {
        // Every pair of equal labels.
        matchLabelBuckets(A, n, B, m, 0xFF, 1, ra, &rb);
    }
    // Mutual best matches that pass the ratio test on either side: the score
    // does not depend on which photograph comes first.
    int h = 0;
    for (int i = 0; i < n; ++i) {
        const LoweMatch& forward = ra[static_cast<std::size_t>(i)];
        const int j = forward.getBestIndex();
        // A keypoint without any candidate still has index -1, which must not reach rb.
        if (j < 0)
            continue;
        const LoweMatch& backward = rb[static_cast<std::size_t>(j)];
        // The ratio compares squared distances: similarities 0.9 and 0.8 give 0.4 / 0.2 = 2 and
        // pass, 0.9 and 0.86 give 0.28 / 0.2 = 1.4 and fail. A ratio that is not a number fails
        // too, since the comparison is then false.
        if (backward.getBestIndex() == i && (forward.getRatio() >= 1.5f || backward.getRatio() >= 1.5f))
            ++h;
    }
    return static_cast<double>(h) / static_cast<double>(features);
}

Eigen::MatrixXd NearViewSearch::fastMatching()
{
    const int features = MiravelDefaults::getInt(mSettings, "ANNNumberOfFeatures");
    const int preselected = MiravelDefaults::getInt(mSettings, "MatchingPreemptiveNeighborFeatures");
    const int n = static_cast<int>(mCameras.size());
    // Results of an earlier call are dropped; pairs left out by an abort therefore read 0.
    mScores.setZero();
    for (int i = 0; i < n; ++i)
        mScores(i, i) = -1.0;
    if (mProgress)
        mProgress->resetTicks(static_cast<unsigned int>(n), "KNN");
    // The pairs of one first view after another, all in one loop; each
    // pair's score is its own.
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            pairs.emplace_back(a, b);
    if (aborted())
        return mScores;
    // Open pairs by first view, for the progress bar: with four views 3, 2, 1 and 0. A view is
    // reported when its count reaches zero.
    std::vector<int> left(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a)
        left[static_cast<std::size_t>(a)] = n - 1 - a;
    // An OpenMP loop cannot be left early, so after an abort the remaining iterations run empty.
    // The flag guards no other data, hence the relaxed order.
    std::atomic<bool> stop{false};
#pragma omp parallel for schedule(dynamic, 1)
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (stop.load(std::memory_order_relaxed))
            continue;
        if (aborted()) {
            stop.store(true, std::memory_order_relaxed);
            continue;
        }
        // A pause takes hold before a pair is begun; pairs already under way on other threads run
        // to their end.
        if (mPauseFlag)
            VeskCore::Threads::waitWhile(mPauseFlag, 1000);
        const int a = pairs[k].first, b = pairs[k].second;
        const double s = scorePair(a, b, features, preselected);
        // No lock is needed: no other iteration writes these two elements.
        mScores(a, b) = s;
        mScores(b, a) = s;
        bool done = false;
#pragma omp critical(NearViewSearchProgress)
        // Counting down and testing in one critical section lets exactly one thread see the zero.
        done = --left[static_cast<std::size_t>(a)] == 0;
        if (done && mProgress) {
#pragma omp critical(NearViewSearchProgress)
            mProgress->update("Fast Matching");
        }
    }
    if (mProgress)
        mProgress->update("Fast Matching"); // the last view has no pair of its own
    return mScores;
}

// Each keypoint queries a tree of all keypoints, its own included, and each neighbour from another
// camera adds a vote to that pair of cameras.
Eigen::MatrixXd NearViewSearch::scoreByKdTree()
{
    const int features = MiravelDefaults::getInt(mSettings, "ANNNumberOfFeatures");
    // At least one neighbour is searched for, whatever the setting says.
    const int neighbours = std::max(1, MiravelDefaults::getInt(mSettings, "ANNNumberOfNeighbors"));
    const float eps = static_cast<float>(MiravelDefaults::getDouble(mSettings, "ANNApproximationThreshold"));
    const int n = static_cast<int>(mCameras.size());
    // taken and camera run in parallel: entry i of one belongs to entry i of the other. count
    // holds how many keypoints each camera contributed.
    std::vector<const FeaturePointFrame*> taken;
    std::vector<int> camera, count(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        const FeaturePointFrame* previous = nullptr;
        for (const FeaturePointFrame* k : mCameras[static_cast<std::size_t>(c)]->getFeaturePoints()) {
            if (count[static_cast<std::size_t>(c)] >= features)
                break;
            if (!k) {
                VESK_ASSERT(false, "AnnHist: Feature description is not float");
                continue;
            }
            // Of successive keypoints at one position only the first is taken, so that one spot
            // does not vote several times. Skipped ones do not use up the camera's quota.
            const bool repeated = previous && previous->getX() == k->getX() && previous->getY() == k->getY();
            previous = k;
            if (repeated)
                continue;
            taken.push_back(k);
            camera.push_back(c);
            ++count[static_cast<std::size_t>(c)];
        }
    }
    mScores.setZero();
    for (int i = 0; i < n; ++i)
        mScores(i, i) = -1.0;
    if (mProgress)
        mProgress->resetTicks(static_cast<unsigned int>(n), "KNN-Float");
    if (taken.empty())
        return mScores;
    // Column i is the descriptor of taken[i], so an index returned by the tree also looks up
    // camera.
    Eigen::MatrixXf descriptors(128, static_cast<Eigen::Index>(taken.size()));
    for (std::size_t i = 0; i < taken.size(); ++i)
        descriptors.col(static_cast<Eigen::Index>(i)) = Eigen::Map<const Eigen::VectorXf>(taken[i]->getDescriptor(), 128);
    const VeskCore::NFKdTree<float, 128> tree(descriptors, 10);
    std::mutex votes;
    const long total = static_cast<long>(taken.size());
#pragma omp parallel
    {
        // One place more than asked for, since the query's own descriptor is in the tree as well.
        // The buffers are per thread.
        std::vector<float> distances(static_cast<std::size_t>(neighbours + 1));
        std::vector<std::size_t> indices(static_cast<std::size_t>(neighbours + 1));
#pragma omp for schedule(static)
        for (long t = 0; t < total; ++t) {
            const std::size_t found =
                VeskCore::computeKNN(tree, taken[static_cast<std::size_t>(t)]->getDescriptor(), distances, indices,
                                     neighbours + 1, eps, true);
            const int q = camera[static_cast<std::size_t>(t)];
            for (std::size_t r = 0; r < found; ++r) {
                const int p = camera[indices[r]];
                // Neighbours in the same photograph use up places without voting.
                if (p == q)
                    continue;
                // Dividing by both keypoint counts evens out rich and poor photographs: distance
                // 0.2 between cameras with 100 and 60 keypoints adds 0.8 / 160 = 0.005. Both
                // counts are at least 1 here. A distance above 1 makes the vote negative.
                const double w = (1.0 - distances[r]) / (count[static_cast<std::size_t>(q)] + count[static_cast<std::size_t>(p)]);
                // Different keypoints may vote for the same pair, so the sums need the lock. The
                // order of additions varies with the threads, and with it possibly the last bits.
                std::lock_guard<std::mutex> lock(votes);
                mScores(q, p) += w;
                mScores(p, q) += w;
            }
        }
    }
    if (mProgress)
        for (int c = 0; c < n; ++c)
            mProgress->update("Finding neighbors...");
    return mScores;
}

// Exact and single-threaded, with time growing as the square of the pooled keypoints. Unlike the
// tree route it leaves out the query's own camera before choosing neighbours, so no place is lost
// to it.
Eigen::MatrixXd NearViewSearch::scoreByBruteForce()
{
    const int features = MiravelDefaults::getInt(mSettings, "ANNNumberOfFeatures");
    const int neighbours = std::max(1, MiravelDefaults::getInt(mSettings, "ANNNumberOfNeighbors"));
    const int n = static_cast<int>(mCameras.size());
    std::vector<const FeaturePointFrame*> taken;
    std::vector<int> camera, count(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c)
        for (const FeaturePointFrame* k : mCameras[static_cast<std::size_t>(c)]->getFeaturePoints()) {
            if (count[static_cast<std::size_t>(c)] > features)
                break;
            if (!k)
                continue;
            taken.push_back(k);
            camera.push_back(c);
            ++count[static_cast<std::size_t>(c)];
        }
    mScores.setZero();
    for (int i = 0; i < n; ++i)
        mScores(i, i) = -1.0;
    if (mProgress)
        mProgress->resetTicks(static_cast<unsigned int>(n), "KNN-BruteForce");
    // Votes use the squared distance 2 - 2 s of the chosen neighbours, in
    // the form of the k-d tree scorer.
    std::vector<std::pair<float, std::size_t>> candidates;
    for (std::size_t t = 0; t < taken.size(); ++t) {
        // An abort returns the votes gathered so far, not an empty matrix.
        if (aborted())
            break;
        candidates.clear();
        for (std::size_t r = 0; r < taken.size(); ++r)
            if (camera[r] != camera[t])
                candidates.emplace_back(2.0f - 2.0f * taken[t]->getDescriptorDotProductSse2(*taken[r]), r);
        const std::size_t k = std::min(candidates.size(), static_cast<std::size_t>(neighbours));
        std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(k), candidates.end());
        const int q = camera[t];
        for (std::size_t i = 0; i < k; ++i) {
            const int p = camera[candidates[i].second];
            // Similarity 0.9 is distance 0.2 and weighs 0.8 before the division; similarity 0.5 is
            // distance 1 and weighs nothing, and anything less similar counts against the pair.
            const double w = (1.0 - candidates[i].first) / (count[static_cast<std::size_t>(q)] + count[static_cast<std::size_t>(p)]);
            mScores(q, p) += w;
            mScores(p, q) += w;
        }
        // Testing features first keeps the remainder from dividing by zero.
        if (mProgress && features > 0 && (t + 1) % static_cast<std::size_t>(features) == 0)
            mProgress->update("Finding neighbors...");
    }
    return mScores;
}

} // namespace DozuViD
