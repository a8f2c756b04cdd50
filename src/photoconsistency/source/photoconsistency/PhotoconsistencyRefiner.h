#pragma once
// Drives one refinement of a photometric mesh against its photographs at
// one working resolution: reserves the memory of a run, pairs and clusters
// the cameras, prepares the images and runs passes, each moving the
// vertices along a weighted photometric and smoothing gradient, until the
// photometric energy stops falling (with a convergence threshold) or the
// most passes have run.
// Runs on the caller's thread, which on the host runs a cluster's pairs on
// its OpenMP threads; the caller's abort and pause flags are polled between
// images, cameras and pairs (on the host, between the pairs run at once).
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "photoconsistency/CameraClustering.h"
#include "photoconsistency/PhotoconsistencyOptions.h"
#include "photoconsistency/PhotometricPairStep.h"
#include "photoconsistency/ZBufferData.h"
#include "VeskCore/RunSummary.h"

namespace VeskCore {
class ProgressBar;
}
class PhotometricMesh;

class PhotoconsistencyRefiner {
public:
    enum Result : std::int32_t {
        Success = 0,
        Cancelled = 1,
        Error = 2,
        NotEnoughClusters = 3,
        NotEnoughHostMemory = 4,
        NotEnoughDeviceMemory = 5,
        NotEnoughDiskSpace = 6,
    };

    PhotoconsistencyRefiner(PhotometricMesh* mesh, const PhotoconsistencyOptions& options,
                            const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                            VeskCore::ProgressBar* progress);

    // 0 on success, 2 at once for fewer than two cameras, else the code of
    // the error that ended the run; with throwOnError a non-zero code (but
    // not the early 2) becomes std::runtime_error("computation error").
    std::int32_t run(bool throwOnError);

    // Each pass's step is this share of the last pass's.
    static constexpr double kStepDecay = 0.98;
    // The passes after which the step is below the given share of the
    // first (at least window + 2, the passes the convergence rule compares):
    // beyond them each pass moves the mesh by less than that share of the
    // first pass's move, and a run with that convergence threshold ends.
    static int passesUntilStepBelow(double share, int window);

    static std::int32_t resultCodeFromText(const std::string& text);
    // The share by which the energy of the last two passes is below that of
    // the two passes window passes before them (negative when it rose);
    // false while there are fewer than window + 2 passes.
    static bool energyDecrease(const std::vector<double>& energies, int window, double& decrease);
    // "cancelled", "not enough clusters", ... for a result code.
    static const char* resultText(std::int32_t code);

    // The last run: the termination of its code with the code's text, and
    // the neighbours, images, clusters and passes stages with their counts.
    const VeskCore::RunSummary& summary() const { return mSummary; }

    // The photometric energy of every pass of the last run (the pairs'
    // dissimilarity over the surface they see, before the pass's move),
    // when it was computed (computeScore or a convergence threshold).
    const std::vector<double>& energies() const { return mEnergies; }
    // Whether the last run ended because the energy stopped falling.
    bool converged() const { return mConverged; }

    const PhotoconsistencyOptions& getOptions() const { return mOptions; }
    const CameraClustering& getClustering() const { return mClustering; }
    double getCurrentScore() const { return mCurrentScore; }

    // ---- steps, public for their tests ----
    void checkCancelled();
    void prepareMemory(bool withSlots);
    void reserveHostMemory(bool withSlots);
    void reserveDeviceMemory(bool withLog);
    std::string describeCurrentDevice() const;
    void logStatus(const std::string& text, bool showIteration, bool showPair, bool showCluster, int from = -1,
                   int to = -1, double value = std::numeric_limits<double>::max(), bool enabled = true) const;
    void writeStepMesh(MobImage<double> photometricGradient);
    void updateClusterCache(const CameraClustering::Cluster& cluster);
    double runIteration(double step);
    double runDeviceIteration(double step);
    double computePhotometricGradient(MobImage<double> accumulator);
    double computePhotometricGradient(MobDeviceImage<double> accumulator);
    double processPair(MobImage<double> accumulator, int reference, int neighbour);
    double processPair(MobDeviceImage<double> accumulator, int reference, int neighbour);

    void setIteration(int iteration, int count)
    {
        mIteration = iteration;
        mIterationCount = count;
    }

private:
    void resetEnvironment();
    void prepareNeighbors();
    void prepareImages();
    void prepareClusters();
    void runPasses();
    template <class Accumulator>
    double iterate(double step);
    template <class Accumulator>
    double pairPass(Accumulator accumulator);
    template <class Accumulator>
    double pair(Accumulator accumulator, int reference, int neighbour);
    // The host pass of one cluster's ordered pairs, as many at once as
    // pairsSideBySide allows; the same sums as one pair after the other.
    double hostPairs(MobImage<double> accumulator, const std::vector<std::pair<int, int>>& pairs);
    // The caller's OpenMP threads, fewer when half the available memory
    // does not hold that many pairs' images.
    int pairsSideBySide() const;
    // Whether a quarter of the available memory holds the host view maps
    // of the mesh for the given cameras (with the reference maps where
    // references says).
    bool passViewsFit(const std::vector<int>& cameras, const std::vector<bool>& references) const;
    // The image terms of the given cameras for the rest of the run,
    // computed width at a time where missing; false (and none kept) when
    // a quarter of the available memory does not hold those of every
    // camera.
    bool prepareImageTerms(const std::vector<int>& cameras, int width);
    void pairProgress() const;
    void progressUpdate(const char* text) const;
    void endSummary(std::int32_t code);

    PhotometricMesh* mMesh;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
    PhotoconsistencyOptions mOptions;
    VeskCore::ProgressBar* mProgress;
    CameraClustering mClustering;
    int mIteration = 0, mIterationCount = 0;
    int mPairIndex = 0, mPairCount = 0;
    int mClusterIndex = 0, mClusterCount = 0;
    double mSmoothScoreWeight = 0.01;
    double mPhotometricScoreWeight = 0.1;
    double mPreviousScore = 0.0;
    double mCurrentScore = 0.0;
    double mPassEnergy = 0.0;
    std::vector<double> mEnergies;
    // The photographs do not change during a run: their image terms are
    // computed once (by camera index).
    std::vector<PhotometricPairStep::ImageTerms> mImageTerms;
    // Each ordered pair's time in its last pass: the longest start first.
    std::map<std::pair<int, int>, double> mPairSeconds;
    bool mConverged = false;
    // The last pass's move per vertex coordinate (with momentum).
    std::vector<double> mVelocity;
    VeskCore::RunSummary mSummary;
};
