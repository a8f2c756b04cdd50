#pragma once
// Matches the keypoints of one pair of photographs and verifies the pair:
// descriptor matches with a distinctiveness score (CPU by label buckets,
// guided along epipolar lines, or on a device), the rejection of pairs with
// too few distinctive matches, a robust homography and fundamental matrix
// scored by GRIC, and the links of the surviving matches between the
// keypoints. The outcome goes into the pair's view-match record.
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Cuda/HybridWorker.h"
#include "VeskCore/Threads/Mutex.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class FeaturePointFrame;
class ViewMatch;

class ViewMatchWorker : public Cuda::HybridWorker {
public:
    using Match = std::pair<FeaturePointFrame*, FeaturePointFrame*>;
    using Matches = std::vector<Match>;

    enum class Model { None, Fundamental, Homography };
    // What the verification of a pair found.
    struct Verification {
        Model preferred = Model::None;
        std::vector<std::int32_t> inliers; // over all matches
        double fundamentalGric = 0.0;
        double homographyGric = 0.0;
        bool rejected = false;
    };

    ViewMatchWorker(ViewMatch* match, bool verifyGeometry, bool guided, const VeskCore::Settings* settings,
                    const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    ~ViewMatchWorker() override;

    unsigned run() override;
    virtual unsigned matchAndVerify(Matches& matches);

    // CPU matchers: the keypoints of the record's first camera (A) against
    // those of its second (B); preselected is the number of signature-nearest
    // candidates compared per keypoint (below 1: all).
    void matchCpu(Matches& matches, std::vector<float>& scores, int preselected);
    void matchSymmetricCpu(Matches& matches, std::vector<float>& scores, int preselected);
    void matchGuided(Matches& matches, std::vector<float>& scores);
    void matchSymmetricGuided(Matches& matches, std::vector<float>& scores);
    // Device matchers (exhaustive within labels); false when the device
    // computation failed.
    bool matchCuda(Matches& matches, std::vector<float>& scores);
    bool matchSymmetricCuda(Matches& matches, std::vector<float>& scores);

    // Candidate counts: the keypoints of the stronger list are cut where
    // they become weaker than the weaker list's weakest.
    static std::pair<int, int> commonResponseCounts(const std::vector<FeaturePointFrame*>& a,
                                                    const std::vector<FeaturePointFrame*>& b);
    static double gric(const Eigen::VectorXd& residuals, double sigma, int r, int d, int k);

    // The robust two-view verification; stores both models and scores in
    // the record. estimation: the distinctive matches; evaluation: all.
    Verification verify(const Eigen::MatrixXd& estimation, const Eigen::MatrixXd& evaluation, unsigned int width,
                        unsigned int height);

    static VeskCore::Mutex& linkMutex();

private:
    void matchBuckets(Matches& matches, std::vector<float>& scores, int preselected, bool symmetric);
    void matchAlongLines(Matches& matches, std::vector<float>& scores, bool symmetric);

    ViewMatch* mMatch;
    const VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
    bool mVerifyGeometry;
    bool mGuided;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
};

} // namespace DozuViD
