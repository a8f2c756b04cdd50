// The matching phase of the engine: keypoints, neighbour views, pair
// matching and tracks, and the two drivers that run them.
#include "DozuViD/Miravel.h"

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <thread>

#include <Eigen/Dense>

#include "Cuda/HybridPool.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraNetwork.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MiravelIODebug.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/KeypointLoader.h"
#include "DozuViD/MultiMatch/NearViewSearch.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/MultiMatch/VivovExtractor.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "DozuViD/internal/MiravelKeys.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

using VeskCore::Pointer0;

namespace {

// The engine may run without a progress bar; this helper and the two after it turn a null pointer
// into no action, so the phases needn't test for it.
void resetTicks(VeskCore::ProgressBar* progress, unsigned count, const char* text)
{
    if (progress)
        progress->resetTicks(count, text);
}
void updateGlobal(VeskCore::ProgressBar* progress, const char* text)
{
    if (progress)
        progress->updateGlobal(text);
}
void update(VeskCore::ProgressBar* progress, const char* text)
{
    if (progress)
        progress->update(text);
}

std::string deviceList(const VeskCore::Settings* settings)
{
    // The extraction pool and the matching pool both take their GPU list from here, so one setting
    // governs both phases.
    return MiravelKeys::text(settings, "Cuda", "DeviceList", "0 1 2 3");
}

// First-order epipolar error of x1 (first photograph) and x2 under F with
// x2^T F x1 = 0.
double sampsonError(const Eigen::MatrixXd& F, const Eigen::Vector3d& x1, const Eigen::Vector3d& x2)
{
    // NaN marks a pair without a usable matrix. Every comparison with NaN is false, so buildTracks
    // never picks such a link as the worst one.
    if (F.rows() != 3 || F.cols() != 3)
        return std::numeric_limits<double>::quiet_NaN();
    const Eigen::Matrix3d f = F;
    const Eigen::Vector3d l2 = f * x1, l1 = f.transpose() * x2;
    const double r = x2.dot(l2);
    const double d = l2(0) * l2(0) + l2(1) * l2(1) + l1(0) * l1(0) + l1(1) * l1(1);
    // The squared residual over the squared gradient. For F with rows (0,0,0), (0,0,-1), (0,1,0)
    // and the points (5,2) and (9,4), r is -2 and d is 2, so the error is 2. A zero gradient gives
    // 0 instead of a division by zero.
    return d == 0.0 ? 0.0 : r * r / d;
}

} // namespace

// --- drivers --------------------------------------------------------------

bool Miravel::runMultimatchFull()
{
    // Runs keypoints, neighbour scores, pair matching and tracks in that order, since each step
    // reads what the one before left in the members. The checkpoint after each step lets the run
    // stop between them. With an import, the first three steps are skipped and the imported data
    // goes straight to the tracks.
    const VeskCore::Settings* s = settings();
    const bool importBtg = MiravelKeys::flag(s, "Temp", "ImportMatchingBTG");
    if (!importBtg) {
        resetTicks(mProgress, static_cast<unsigned>(mCameras.size()), "Extracting Keypoints");
        updateGlobal(mProgress, "Multimatch Step 1/5");
        if (!extractKeypoints() || !checkpoint())
            return false;
        resetTicks(mProgress, 1, "ANN");
        updateGlobal(mProgress, "Multimatch Step 2/5");
        Eigen::MatrixXd scores = findNeighborViews();
        update(mProgress, "ANN");
        if (!checkpoint())
            return false;
        updateGlobal(mProgress, "Multimatch Step 3/5");
        // The scores are used up here: matchViews overwrites each pair it takes with -1. It also
        // announces step 4 itself, once the pairs are chosen.
        if (!matchViews(scores, true, false) || !checkpoint())
            return false;
        VeskCore::logLine("Generating final tracks.");
        resetTicks(mProgress, static_cast<unsigned>(2 * mCameras.size()), "Generating final tracks...");
        updateGlobal(mProgress, "Multimatch Step 5/5");
    }
    // The export must come before buildTracks, which cuts links, deletes keypoints and empties the
    // cameras' lists. When both flags are set, only the import takes place.
    if (MiravelKeys::flag(s, "Temp", "ExportMatchingBTG") && !importBtg && !exportMatchingBTG())
        return false;
    if (importBtg && !importMatchingBTG())
        return false;
    if (!buildTracks() || !checkpoint())
        return false;
    update(mProgress, "Multimatch Finished");
    return true;
}

bool Miravel::runMultimatchKnownPoses()
{
    // The same chain as the full run, but the neighbours come from the distances between known
    // camera centres, and there is no import or export of matches.
    resetTicks(mProgress, static_cast<unsigned>(mCameras.size()), "Extracting Keypoints");
    updateGlobal(mProgress, "Multimatch Step 1/4");
    if (!extractKeypoints() || !checkpoint())
        return false;
    resetTicks(mProgress, 1, "ANN");
    updateGlobal(mProgress, "Multimatch Step 2/4");
    VeskCore::logLine("Finding Neighbors views");
    Eigen::MatrixXd scores = findNeighborViewsByCenters();
    update(mProgress, "ANN");
    if (!checkpoint())
        return false;
    if (mProgress) {
        const long m = scores.rows();
        const long all = (m / 2) * (m + 1);
        const int views = MiravelDefaults::getInt(settings(), "NumberOfMatchViews");
        // With 10 cameras and 4 views per camera, all is 5 * 11 = 55 and the count is min(55, 40)
        // = 40. A view setting below 1 takes all 55.
        const long ticks = views < 1 ? all : std::min(all, static_cast<long>(views) * m);
        mProgress->resetTicks(static_cast<unsigned>(std::max(0L, ticks)), "View matching");
    }
    updateGlobal(mProgress, "Multimatch Step 3/4");
    if (!matchViews(scores, true, false) || !checkpoint())
        return false;
    VeskCore::logLine("Finding final tracks ... ");
    resetTicks(mProgress, static_cast<unsigned>(2 * mCameras.size()), "Removing weak tracks");
    updateGlobal(mProgress, "Multimatch Step 4/4");
    if (!buildTracks() || !checkpoint())
        return false;
    update(mProgress, "Multimatch Finished");
    return true;
}

// --- keypoints -------------------------------------------------------------

bool Miravel::extractKeypoints()
{
    // Fills every camera's keypoint list, from text files or by extraction, then drops the cameras
    // left without keypoints and computes the descriptor signatures. It returns false on an abort
    // or when fewer than two cameras remain.
    VeskCore::Settings* s = settings();
    if (MiravelDefaults::getBool(s, "ImportKeypointsFromTxt")) {
        for (const Pointer0<Camera>& camera : mCameras) {
            // A camera without calibration loads nothing here; if its list is still empty, the
            // filter further down removes it from the run.
            if (!camera->getCalibration())
                continue;
            KeypointLoader loader(camera, s);
            loader.run();
            update(mProgress, "Loading Keypoints");
        }
    } else {
        // The vector owns the extractors while the pool gets bare pointers, so it is declared
        // outside the pool's block and outlives it.
        std::vector<std::unique_ptr<VivovExtractor>> extractors;
        extractors.reserve(mCameras.size());
        for (const Pointer0<Camera>& camera : mCameras)
            extractors.emplace_back(new VivovExtractor(camera, s, &mAbort, &mPause, mProgress));
        {
            Cuda::HybridPool pool;
            pool.setMode(1);
            pool.addGpuDevices(deviceList(s), "2.0");
            const unsigned gpus = pool.getGpuCount();
            // Without a GPU two photographs are read and described side by
            // side, each with half the thread budget: one's serial steps
            // (decoding, the image pyramid's set-up) leave the threads to the
            // other. An odd budget keeps one photograph at a time with all
            // threads, which halving would leave one short.
            const int threads = std::max(1, VeskCore::Threads::workerThreads());
            // Without a GPU, 8 threads give two CPU devices and 7 threads give one. With two GPUs
            // there is no CPU device, and the limit below is 2 + 1 = 3 active tasks.
            const int cpuDevices = gpus == 0 ? (threads % 2 == 0 ? 2 : 1) : 0;
            for (int i = 0; i < cpuDevices; ++i)
                pool.addCpuDevice();
            pool.setMaxActiveTasks(static_cast<int>(gpus) + std::max(cpuDevices, 1));
            for (auto& extractor : extractors)
                pool.pushTask(extractor.get());
            pool.run();
            // An abort leaves before the storing loop, so no camera receives keypoints from a run
            // that was cut short.
            if (mAbort)
                return false;
        }
        // Storing is done on this one thread in camera order, after all workers have finished.
        // Each extractor is freed as soon as its keypoints are handed over, so its memory isn't
        // held until the end of the loop.
        for (auto& extractor : extractors) {
            if (extractor->hasKeypoints())
                extractor->storeKeypoints(-1.0f);
            extractor.reset();
        }
    }
    if (!checkpoint())
        return false;
    // This must happen before the neighbour search: row and column i of the score matrix stand for
    // mCameras[i], and a later removal would shift the cameras against their scores.
    for (auto it = mCameras.begin(); it != mCameras.end();) {
        if ((*it)->getFeaturePoints().empty()) {
            VeskCore::logLine("Warning: ", (*it)->getName(), " Removed (0 Keypoint found).");
            it = mCameras.erase(it);
        } else {
            ++it;
        }
    }
    if (mCameras.size() < 2) {
        VeskCore::logLine("Too few valid Cameras - Aborting");
        return false;
    }
    if (MiravelKeys::flag(s, "Temp", "SaveImageMatching"))
        MiravelIODebug::saveKeypointImages(*this);
    VeskCore::logLine("Computing descriptors signatures...");
    std::vector<Camera*> cameras;
    for (const Pointer0<Camera>& camera : mCameras)
        cameras.push_back(camera.get());
    // A failure here isn't fatal. The setting is switched to 0 in the engine's own settings, so
    // the matching that follows sees it, and so does any later reader of the same object.
    if (!computeDescriptorSignatures(cameras)) {
        VeskCore::logLine("Warning: problem computing descriptors signatures. Preemptive matching will be disabled.");
        s->setValue("Miravel", "MatchingPreemptiveNeighborFeatures", 0);
    }
    VeskCore::logLine("Done.");
    return true;
}

// --- neighbour views ---------------------------------------------------------

Eigen::MatrixXd Miravel::findNeighborViews()
{
    // Builds a symmetric n by n matrix of pair scores, where a value above 0 makes a pair a
    // candidate for matchViews and a larger one ranks it higher. Depending on the settings the
    // scores come from the view search, from camera positions or from the order of the
    // photographs.
    const VeskCore::Settings* s = settings();
    const int n = static_cast<int>(mCameras.size());
    const int sequence = MiravelDefaults::getInt(s, "StructSequence");
    int g = MiravelDefaults::getInt(s, "NumberOfMatchViews");
    if (g < 1)
        g = automaticMatchViews(n);
    // A camera has at most n - 1 others to match. The outer bound keeps the count at 0 when there
    // are no cameras.
    const int c = std::max(0, std::min(n - 1, g));

    // Positions of the cameras when every camera has its constraint.
    bool positioned = n > 0 && static_cast<int>(mCameraConstraints.size()) == n;
    Eigen::MatrixXd positions;
    // Constraints are assigned by camera identity, not by index, and the first one found for a
    // camera wins. Equal counts alone don't prove that each camera has one; a camera without any
    // keeps the origin from the zero matrix.
    if (positioned) {
        positions = Eigen::MatrixXd::Zero(n, 3);
        for (int i = 0; i < n; ++i)
            for (const CameraConstraint& constraint : mCameraConstraints)
                if (constraint.camera.get() == mCameras[static_cast<std::size_t>(i)].get()) {
                    positions.row(i) << constraint.x, constraint.y, constraint.z;
                    break;
                }
    }

    // A full set of constraints takes precedence over the sequence modes 1 and 2, which are then
    // not reached.
    if (sequence == 0 || sequence == 3 || positioned) {
        Eigen::MatrixXd M;
        {
            NearViewSearch search(this, mCameras, s, &mAbort, &mPause, mProgress);
            M = search.computeScores();
        }
        // The loops below index the matrix up to n - 1, so a result of another size is handed back
        // untouched.
        if (M.rows() != n || M.cols() != n)
            return M;
        // Only half of the wanted views are favoured by position or order, which leaves room for
        // pairs the search itself scored well.
        const int k = c / 2;
        if (positioned) {
            for (int i = 0; i < n; ++i) {
                std::vector<std::pair<double, int>> byDistance;
                for (int j = 0; j < n; ++j)
                    byDistance.emplace_back((positions.row(i) - positions.row(j)).squaredNorm(), j);
                std::stable_sort(byDistance.begin(), byDistance.end(),
                                 [i](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                                     if (a.first != b.first)
                                         return a.first < b.first;
                                     // At equal distance camera i sorts before the others, so it
                                     // holds rank 0 even when another camera stands at the same
                                     // spot. That's why the loop below can start at rank 1.
                                     return (a.second == i) > (b.second == i);
                                 });
                for (int r = 1; r <= k && r < n; ++r) {
                    const int j = byDistance[static_cast<std::size_t>(r)].second;
                    if (j == i)
                        continue;
                    // The nearest camera weighs most: with k = 3 the ranks 1, 2, 3 get 3, 2, 1.
                    // Taking the maximum means a position can raise a pair's score but never lower
                    // it.
                    const double w = k + 1 - r;
                    M(i, j) = std::max(M(i, j), w);
                    M(j, i) = std::max(M(j, i), w);
                }
            }
        } else if (sequence == 3) {
            // The upper limit keeps j = i + k within the matrix. With n = 6 and k = 2, i runs from
            // 0 to 3, the next photograph gets 2 and the one after it 1; these values replace the
            // search's scores.
            for (int i = 0; i <= n - k - 1; ++i)
                for (int j = i + 1; j <= i + k; ++j)
                    M(i, j) = M(j, i) = k - (j - i - 1);
        }
        return M;
    }
    if (sequence == 1 || sequence == 2) {
        // Pairs outside the window keep -1 and so never become candidates.
        Eigen::MatrixXd M = Eigen::MatrixXd::Constant(n, n, -1.0);
        for (int i = 0; i < n; ++i)
            for (int t = 1; t <= c; ++t) {
                int j = i + t;
                // Mode 2 closes the sequence into a ring, while mode 1 stops at the last
                // photograph. With n = 5 and c = 2, camera 4 is paired with 0 and 1 in the ring
                // and with no later camera in the open sequence.
                if (sequence == 2)
                    j %= n;
                else if (j >= n)
                    break;
                if (j == i)
                    continue;
                M(i, j) = M(j, i) = 1.0;
            }
        return M;
    }
    // For other sequence values the matrix is empty, which leaves matchViews without a candidate
    // pair.
    return Eigen::MatrixXd();
}

Eigen::MatrixXd Miravel::findNeighborViewsByCenters()
{
    // Turns distances into scores in two passes, because the scale needs the largest distance
    // first.
    const int n = static_cast<int>(mCameras.size());
    Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const Eigen::VectorXd& a = mCameras[static_cast<std::size_t>(i)]->getCenter();
            const Eigen::VectorXd& b = mCameras[static_cast<std::size_t>(j)]->getCenter();
            // A missing centre gives NaN, which never raises dmax, survives the subtraction below
            // and fails the test for a positive score, so such a pair is never matched.
            const double d = a.size() == 3 && b.size() == 3 ? (a - b).norm() : std::nan("");
            M(i, j) = M(j, i) = d;
        }
    double dmax = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (M(i, j) > dmax)
                dmax = M(i, j);
    // The farthest pair still gets 1.1 - 1 = 0.1, above 0 and so a candidate. With dmax = 20 a
    // distance of 5 scores 1.1 - 0.25 = 0.85. The diagonal is left at 0.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                M(i, j) = 1.1 - M(i, j) / dmax;
    return M;
}

// --- view matching -----------------------------------------------------------

bool Miravel::matchViews(Eigen::MatrixXd& scores, bool robustVerification, bool guidedMatching)
{
    // Picks the pairs to match by building one camera network after another from the scores, then
    // runs a worker per pair and keeps only the accepted matches. It returns false when the run
    // was aborted or a job didn't finish.
    VeskCore::Settings* s = settings();
    for (const Pointer0<Camera>& camera : mCameras) {
        std::vector<FeaturePointFrame*>& keypoints = camera->getFeaturePoints();
        // Strongest response first; the stable sort keeps keypoints of equal response in their
        // earlier order, so the order doesn't vary between runs.
        std::stable_sort(keypoints.begin(), keypoints.end(), [](const FeaturePointFrame* a, const FeaturePointFrame* b) {
            return a->getResponse() > b->getResponse();
        });
    }
    const int m = static_cast<int>(scores.rows());
    int a = MiravelDefaults::getInt(s, "NumberOfMatchViews");
    if (a < 1)
        a = automaticMatchViews(m);
    // Every pass that builds anything uses up at least one of the m (m - 1)
    // / 2 pairs: more passes cannot match more, and the lists never hold
    // more than every pair (a setting may ask for a billion views).
    const std::size_t pairs = static_cast<std::size_t>(std::max(m, 0)) * static_cast<std::size_t>(std::max(m - 1, 0)) / 2;
    // For m = 4 there are 6 pairs, so a setting of 100 is cut to 6 passes and planned is min(6,
    // 24) = 6. The inner maximum keeps the limit at 1 or more when there are no pairs.
    a = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(a), std::max<std::size_t>(pairs, 1)));
    const std::size_t planned = std::min(pairs, static_cast<std::size_t>(m) * static_cast<std::size_t>(a));
    mViewMatches.reserve(mViewMatches.size() + planned);
    std::vector<ViewMatchWorker*> workers;
    workers.reserve(planned);
    resetTicks(mProgress, static_cast<unsigned>(a), "Building camera network... ");
    // Taking the smaller of the two sizes keeps every index valid for both the scores and the
    // camera list.
    const int n = std::min<int>(m, static_cast<int>(mCameras.size()));
    for (int pass = 0; pass < a; ++pass) {
        std::vector<CandidatePair> candidates;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (scores(i, j) > 0.0)
                    candidates.emplace_back(scores(i, j), j, i);
        const CameraNetwork network = buildCameraNetwork(candidates);
        if (network.empty())
            break;
        for (const std::pair<int, int>& pair : network) {
            Camera* p = mCameras[static_cast<std::size_t>(pair.first)].get();
            Camera* q = mCameras[static_cast<std::size_t>(pair.second)].get();
            Pointer0<ViewMatch> match(new ViewMatch(p, q, s));
            // The worker gets a bare pointer to the match, so mViewMatches must keep its entry
            // until the pool has run. Rejected matches are erased only after that.
            mViewMatches.push_back(match);
            workers.push_back(
                new ViewMatchWorker(match.get(), robustVerification, guidedMatching, s, &mAbort, &mPause, mProgress));
            // Marking the pair as used in both halves forces the next pass to build its network
            // from other pairs, so no pair is matched twice and the passes add new links between
            // the cameras.
            scores(pair.first, pair.second) = scores(pair.second, pair.first) = -1.0;
        }
        update(mProgress, "Building camera network... ");
    }
    updateGlobal(mProgress, "Multimatch Step 4/5");

    bool result = false;
    {
        Cuda::HybridPool pool;
        pool.setMode(1);
        pool.addGpuDevices(deviceList(s), "2.0");
        const unsigned gpus = pool.getGpuCount();
        // One matching device per thread of the budget (the CPUs the process
        // may use unless set otherwise).
        const unsigned threads = static_cast<unsigned>(std::max(1, VeskCore::Threads::workerThreads()));
        // GPUs count towards the thread budget: one GPU and 8 threads add 7 CPU devices, and with
        // at least as many GPUs as threads none is added.
        for (unsigned i = gpus; i < threads; ++i)
            pool.addCpuDevice();
        resetTicks(mProgress, static_cast<unsigned>(workers.size()), "Matching views... ");
        for (ViewMatchWorker* worker : workers)
            pool.pushTask(worker);
        pool.run();
        // The verdict of a match is used only once every job is done. After an abort the list is
        // left unfiltered and false tells the driver to stop.
        if (!mAbort && pool.allJobsDone()) {
            mViewMatches.erase(std::remove_if(mViewMatches.begin(), mViewMatches.end(),
                                              [](const Pointer0<ViewMatch>& v) { return !v->isAccepted(); }),
                               mViewMatches.end());
            // Comes after the filter, so pictures are made for accepted pairs only.
            if (MiravelKeys::flag(s, "Temp", "SaveImageMatching"))
                MiravelIODebug::saveMatchImages(*this);
            result = true;
        }
    }
    return result;
}

// --- tracks ------------------------------------------------------------------

bool Miravel::buildTracks()
{
    // Turns the keypoint links into points in two passes. The first cuts links until the tracks
    // are consistent; the second deletes keypoints of short tracks and gives each remaining track
    // one Point, shared with the matches it runs through.
    const VeskCore::Settings* s = settings();
    std::map<Camera*, std::map<Camera*, ViewMatch*>> lookup;
    for (const Pointer0<ViewMatch>& v : mViewMatches) {
        // Entered in both directions, so pairOf finds the match whichever camera is named first.
        // The pointers stay owned by mViewMatches.
        lookup[v->firstCamera()][v->secondCamera()] = v.get();
        lookup[v->secondCamera()][v->firstCamera()] = v.get();
    }
    auto pairOf = [&lookup](Camera* a, Camera* b) -> ViewMatch* {
        auto it = lookup.find(a);
        // Uses find rather than the index operator, so asking for an unmatched pair returns null
        // without adding an empty entry to the map.
        if (it == lookup.end())
            return nullptr;
        auto jt = it->second.find(b);
        return jt == it->second.end() ? nullptr : jt->second;
    };
    // The smaller setting counts, but never less than 2, since a lone keypoint links no
    // photographs: 5 and 3 give 3, 1 and 4 give 2.
    const int L = std::max(2, std::min(MiravelDefaults::getInt(s, "FinalMinimumTrackLength"),
                                       MiravelDefaults::getInt(s, "MinimumTrackLength")));
    const std::size_t photographs = mCameras.size();

    // The matching jobs link keypoints in the order they finish; the links
    // in the order of the run's photographs (not of the cameras' creation),
    // then of their keypoints, make the tracks the same in every run and
    // for every order and name of the photographs.
    std::unordered_map<const Camera*, std::size_t> rank;
    for (std::size_t i = 0; i < mCameras.size(); ++i)
        rank.emplace(mCameras[i].get(), i);
    const auto rankOf = [&rank](const FeaturePointFrame* k) {
        const auto it = rank.find(k->getCamera());
        // A keypoint whose camera is no longer in the run ranks behind all the others.
        return it == rank.end() ? rank.size() : it->second;
    };
    for (const Pointer0<Camera>& camera : mCameras)
        for (FeaturePointFrame* k : camera->getFeaturePoints())
            if (k)
                k->getConjugates().sort([&rankOf](const FeaturePointFrame* a, const FeaturePointFrame* b) {
                    const std::size_t ra = rankOf(a), rb = rankOf(b);
                    return ra != rb ? ra < rb : a->getSerial() < b->getSerial();
                });

    // Conflict pass: cut the worst link until no track holds two keypoints
    // of one photograph.
    std::list<FeaturePointFrame*> track;
    for (const Pointer0<Camera>& camera : mCameras) {
        update(mProgress, ("Preprocessing " + camera->getName()).c_str());
        for (FeaturePointFrame* start : camera->getFeaturePoints()) {
            // A processed keypoint belongs to a track that has already been settled as a whole.
            if (!start || start->isProcessed())
                continue;
            for (;;) {
                // Collected again in every round because a cut can split the track. The part that
                // loses its connection to start isn't marked here; its keypoints are reached later
                // as starts of their own.
                start->collectTrack(track);
                // With more keypoints than photographs, at least two must share one, for example 5
                // keypoints in 4 photographs. Such a track is dissolved completely instead of link
                // by link; its keypoints end up alone and the track pass deletes them as too
                // short.
                if (track.size() > photographs) {
                    for (FeaturePointFrame* k : track)
                        while (!k->getConjugates().empty()) {
                            // The front is read afresh each time because the list shrinks. Links
                            // are stored at both ends, so both must be removed.
                            FeaturePointFrame* other = k->getConjugates().front();
                            k->removeConjugate(other);
                            other->removeConjugate(k);
                        }
                    break;
                }
                bool conflict = false;
                // Comparing every pair of keypoints is bounded, as the track is no longer than the
                // number of photographs here.
                for (auto h = track.begin(); h != track.end() && !conflict; ++h)
                    for (auto i = std::next(h); i != track.end(); ++i)
                        if ((*h)->getCamera() == (*i)->getCamera()) {
                            conflict = true;
                            break;
                        }
                if (!conflict)
                    break;
                FeaturePointFrame* worstJ = nullptr;
                FeaturePointFrame* worstN = nullptr;
                // Starts below any possible error, so even a link with error 0 can be chosen.
                // Among equal errors the last one visited wins, which the sorted link lists make
                // repeatable.
                double worst = -1.0;
                for (FeaturePointFrame* J : track)
                    for (FeaturePointFrame* N : J->getConjugates()) {
                        ViewMatch* v = pairOf(J->getCamera(), N->getCamera());
                        if (!v)
                            continue;
                        // The matrix belongs to the match's own order of cameras, so the keypoint
                        // of its first camera must go in as x1, whichever end the link was reached
                        // from.
                        const bool jFirst = J->getCamera() == v->firstCamera();
                        const FeaturePointFrame* p1 = jFirst ? J : N;
                        const FeaturePointFrame* p2 = jFirst ? N : J;
                        const double e = sampsonError(v->getFundamentalMatrix(), Eigen::Vector3d(p1->getX(), p1->getY(), 1.0),
                                                      Eigen::Vector3d(p2->getX(), p2->getY(), 1.0));
                        if (e >= worst) {
                            worst = e;
                            worstJ = J;
                            worstN = N;
                        }
                    }
                // Happens when no link has a match with a usable matrix. Nothing can be cut then,
                // so without this exit the loop would repeat forever; the track keeps its
                // conflict.
                if (!worstJ) {
                    VeskCore::logLine("NULL worst link. Ignoring. ");
                    break;
                }
                // Cut only after the search over the link lists has ended, since removing an entry
                // inside those loops would disturb their iteration.
                worstJ->removeConjugate(worstN);
                worstN->removeConjugate(worstJ);
            }
            for (FeaturePointFrame* k : track)
                k->setProcessed(1);
        }
    }

    // Track pass.
    for (const Pointer0<Camera>& camera : mCameras) {
        update(mProgress, ("Processing " + camera->getName()).c_str());
        std::int32_t kept = 0;
        std::vector<FeaturePointFrame*>& keypoints = camera->getFeaturePoints();
        // The reference lets the deletion below null the entry in the camera's list, which keeps
        // the list's length while it is being walked.
        for (FeaturePointFrame*& slot : keypoints) {
            if (!slot)
                continue;
            slot->collectTrack(track);
            if (static_cast<int>(track.size()) < L) {
                delete slot;
                slot = nullptr;
                continue;
            }
            ++kept;
            // The keypoint is counted even if an earlier camera already created the point for this
            // track, so every track gets exactly one Point.
            if (slot->getPoint())
                continue;
            Point* point = new Point;
            std::set<ViewMatch*> given;
            for (FeaturePointFrame* h : track) {
                h->setPoint(point);
                point->addFeaturePoint(h);
            }
            for (FeaturePointFrame* h : track)
                for (FeaturePointFrame* i : h->getConjugates()) {
                    ViewMatch* v = pairOf(h->getCamera(), i->getCamera());
                    // Each link is seen from both ends, and the set keeps a match from receiving
                    // the point twice. Three mutually linked keypoints give 6 visits but 3
                    // additions. Two photographs joined only through a third don't get the point
                    // in their own match.
                    if (v && given.insert(v).second)
                        v->addPoint(point);
                }
        }
        // The camera's index now holds the number of its keypoints that survived in tracks.
        camera->setIndex(kept);
    }
    if (MiravelKeys::flag(s, "Temp", "SaveImageMatching"))
        MiravelIODebug::saveFinalMatchImages(*this);
    // Empties the lists of pointers, including the nulled entries; from here on the surviving
    // keypoints are reached through their points.
    for (const Pointer0<Camera>& camera : mCameras)
        camera->getFeaturePoints().clear();
    return true;
}

} // namespace DozuViD
