#pragma once
// Scores every pair of photographs by a cheap matching of their strongest
// keypoints, so that the pipeline matches only pairs likely to overlap.
// The score matrix is symmetric, -1 on the diagonal, larger for more
// similar photographs.
#include <atomic>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Camera;
class FeaturePointFrame;
class Miravel;

class NearViewSearch {
public:
    NearViewSearch(Miravel* engine, std::vector<VeskCore::Pointer0<Camera>> cameras, const VeskCore::Settings* settings,
                   const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    virtual ~NearViewSearch();

    // The fast mutual-match scorer (logs "Finding candidate pairs.").
    Eigen::MatrixXd findCandidatePairs();
    Eigen::MatrixXd computeScores() { return findCandidatePairs(); }
    // Votes of nearest descriptors over all photographs.
    Eigen::MatrixXd scoreByKdTree();
    Eigen::MatrixXd scoreByBruteForce();

    // Share of ANNNumberOfFeatures of the mutual best matches between the
    // first ANNNumberOfFeatures keypoints of a and b whose ratio is at least
    // 1.5 on either side; the same for (b, a).
    double scorePair(int a, int b, int features, int preselected) const;

private:
    Eigen::MatrixXd fastMatching();
    bool aborted() const { return mAbortFlag && *mAbortFlag; }

    std::vector<VeskCore::Pointer0<Camera>> mCameras;
    VeskCore::ProgressBar* mProgress;
    Eigen::MatrixXd mScores;
    const VeskCore::Settings* mSettings;
    Miravel* mEngine;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
};

} // namespace DozuViD
