// Multi-view stereo's dense cloud of a rendered scene with its true cameras,
// measured against the scene's truth: seconds, peak RSS, points, accuracy
// (points within 0.5 % of the object's size of the true surface) and
// completeness (the surface two cameras see with a point that near).
//
//   mvs_bench SCENE_FOLDER [fusion|stage] [THREADS] [tiles|notiles]
//
// Settings: the application's defaults (VESK_BENCH_ENGINE_DEFAULTS=1: the
// dense engine's own), then VESK_BENCH_SETTINGS="Stereo/Key=value,...";
// the working resolution is then the application's (Stereo/MaxResolutionPercent
// of the largest photo side) unless Stereo/MaxResolution is set.
//
// "fusion" fuses depth maps rendered from the true mesh (0.1 % depth noise,
// 2 % outliers) at the stage's working resolution (Stereo/MaxResolution),
// with the stage's default settings; "stage" runs the whole stage on the
// photographs (depth maps of every view, then the fusion); "tiles" / "notiles" set Stereo/UseTiles (the
// finest level's outlier removal in 2 x 2 x 2 tiles, cleaned in parallel); "stage" also reports each depth
// map against the truth, and "depthstats THREADS FOLDER" only reports the depth maps left in FOLDER;
// "depth THREADS [VIEW...]" computes the depth maps of the views (all by default) without the fusion and
// reports each view's candidates before the MRF and its depth file against the truth, with a digest of the
// depth files (equal digests: bit-identical depth maps).
// Render the full-size scene with
//   tools/scenes/render-scene object_ring --size full --photos-tool build/tools/scenes/vesk-scene-photos
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <omp.h>

#include "StereoSceneSupport.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/DepthMapParameters.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskBramor/MultiViewStereoWorker.h"
#include "VeskBramor/StereoFusion.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"

namespace {

// The longest a stage's whole percentage stood still (a new step counts as
// a move), and the step that moved at its end.
class ProgressGaps : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override { move("start"); }
    void finish() override { move("finish"); }
    void resetTicks(unsigned int ticks, const char* text) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mTicks = ticks;
        mDone = 0;
        mPercent = -1;
        mStep = text ? text : "";
        moveLocked();
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mDone;
        const int percent = mTicks == 0 ? 0 : static_cast<int>(100ull * std::min(mDone, mTicks) / mTicks);
        if (percent != mPercent) {
            mPercent = percent;
            moveLocked();
        }
    }
    void updateGlobal(const char*) override { move(""); }
    double largest() const { return mLargest; }
    const std::string& where() const { return mWhere; }

private:
    void move(const char*)
    {
        std::lock_guard<std::mutex> guard(mLock);
        moveLocked();
    }
    void moveLocked()
    {
        const auto now = std::chrono::steady_clock::now();
        if (mStarted) {
            const double gap = std::chrono::duration<double>(now - mLast).count();
            if (gap > mLargest) {
                mLargest = gap;
                mWhere = mStep + " at " + std::to_string(mPercent) + " %";
            }
        }
        mStarted = true;
        mLast = now;
    }

    std::mutex mLock;
    unsigned int mTicks = 0, mDone = 0;
    int mPercent = -1;
    std::string mStep, mWhere;
    bool mStarted = false;
    std::chrono::steady_clock::time_point mLast;
    double mLargest = 0.0;
};

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The computed depth maps in `temp` against the truth at their own scale:
// the pixels of the truth that got a depth, and those within the tolerance.
// The same over the pixels where the object itself is seen.
void reportDepthMaps(const VeskTest::RenderedScene& scene, const StereoTest::SceneMesh& all,
                     const StereoTest::SceneMesh& object, const BramorEngine::CameraList& cameras,
                     const std::string& temp, double size)
{
    long truthPixels = 0, withDepth = 0, within = 0, spurious = 0;
    long objectPixels = 0, objectWithDepth = 0, objectWithin = 0;
    std::vector<float> objectErrors; // |depth error| / tolerance
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        VeskBramor::DepthData d;
        if (VeskBramor::readDepthData(VeskBramor::depthDataFileName(temp, i, *cameras[i]), d) !=
            VeskBramor::DepthDataStatus::Valid)
            continue;
        const Eigen::MatrixXf t =
            StereoTest::renderDepth(scene.cameras[i], scene.width, scene.height, d.imageScale, all);
        const Eigen::MatrixXf o =
            StereoTest::renderDepth(scene.cameras[i], scene.width, scene.height, d.imageScale, object);
        long v = 0, w = 0, k = 0, f = 0, ov = 0, ow = 0, ok = 0;
        for (Eigen::Index y = 0; y < std::min(t.rows(), d.depths.rows()); ++y)
            for (Eigen::Index x = 0; x < std::min(t.cols(), d.depths.cols()); ++x) {
                const bool has = d.scores(y, x) > 0.0f && d.depths(y, x) > 0.0f;
                if (!(t(y, x) > 0.0f)) {
                    f += has;
                    continue;
                }
                const bool near = has && std::abs(d.depths(y, x) - t(y, x)) < 0.005 * size;
                ++v;
                w += has;
                k += near;
                if (o(y, x) > 0.0f && std::abs(o(y, x) - t(y, x)) <= 1e-4f * t(y, x)) {
                    ++ov;
                    ow += has;
                    ok += near;
                    if (has)
                        objectErrors.push_back(float(std::abs(d.depths(y, x) - t(y, x)) / (0.005 * size)));
                }
            }
        std::printf("view %2zu: %5.1f %% of %ld pixels with depth, %5.1f %% of those within the tolerance, %ld "
                    "depths on empty pixels; object: %5.1f %% of %ld pixels with depth, %5.1f %% within\n",
                    i, 100.0 * w / std::max(1L, v), v, 100.0 * k / std::max(1L, w), f, 100.0 * ow / std::max(1L, ov),
                    ov, 100.0 * ok / std::max(1L, ow));
        objectPixels += ov;
        objectWithDepth += ow;
        objectWithin += ok;
        truthPixels += v;
        withDepth += w;
        within += k;
        spurious += f;
    }
    std::printf("depth maps: %.1f %% of the true pixels with depth, %.1f %% of those within the tolerance, %ld "
                "depths on empty pixels\n",
                100.0 * withDepth / std::max(1L, truthPixels), 100.0 * within / std::max(1L, withDepth), spurious);
    std::printf("object pixels: %.1f %% with depth, %.1f %% of those within the tolerance\n",
                100.0 * objectWithDepth / std::max(1L, objectPixels), 100.0 * objectWithin / std::max(1L, objectWithDepth));
    if (!objectErrors.empty()) {
        std::sort(objectErrors.begin(), objectErrors.end());
        const auto at = [&](double q) { return objectErrors[std::size_t(q * double(objectErrors.size() - 1))]; };
        std::printf("object depth errors in tolerances: median %.2f, 75 %% %.2f, 90 %% %.2f; within 2: %.1f %%, "
                    "within 5: %.1f %%\n",
                    at(0.5), at(0.75), at(0.9),
                    100.0 * double(std::upper_bound(objectErrors.begin(), objectErrors.end(), 2.0f) - objectErrors.begin()) /
                        double(objectErrors.size()),
                    100.0 * double(std::upper_bound(objectErrors.begin(), objectErrors.end(), 5.0f) - objectErrors.begin()) /
                        double(objectErrors.size()));
    }
}

// Depth maps of the listed views only, with the candidates of each view's
// first level measured against the truth before the MRF picks one: the
// object's pixels with a candidate, with the best-scored one and with any
// one within the tolerance, the best one's error; then the depth files.
bool depthMapsOnly(const VeskTest::RenderedScene& scene, const StereoTest::SceneMesh& all,
                   const StereoTest::SceneMesh& object, const BramorEngine::CameraList& cameras,
                   const VeskCore::Pointer0<DozuViD::PointCloud>& cloud, VeskCore::Settings& settings,
                   const std::vector<std::uint64_t>& indices, const std::string& temp, double size)
{
    using Worker = VeskBramor::DornethMrfDataCalculatorWorker;
    std::mutex lock;
    const double tolerance = 0.005 * size;
    VeskBramor::MultiViewStereo depth(&settings, nullptr, cameras, cloud, false);
    depth.setDataComputation([&](Worker& worker, const VeskBramor::DepthMapViewParameters& parameters,
                                 const VeskDorneth::IndexList& neighbours, const Eigen::Matrix3Xd& points,
                                 const MobImage<float>& prior) {
        const auto start = std::chrono::steady_clock::now();
        Worker::LevelData data = Worker::computeLevelData(worker, parameters, neighbours, points, prior);
        const double elapsed = seconds(start);
        if (data.status != 0 || !prior.empty())
            return data;
        const std::size_t view = worker.cameraIndex();
        const Eigen::MatrixXf t =
            StereoTest::renderDepth(scene.cameras[view], scene.width, scene.height, data.imageScale, all);
        const Eigen::MatrixXf o =
            StereoTest::renderDepth(scene.cameras[view], scene.width, scene.height, data.imageScale, object);
        const MobImage<float>& score = data.scoreVolume;
        const MobImage<float>& dv = data.depthVolume;
        const unsigned L = score.channels();
        long pixels = 0, withCandidate = 0, bestWithin = 0, anyWithin = 0, candidates = 0;
        std::vector<float> errors, signedErrors, bestScores;
        for (unsigned y = 0; y < std::min<unsigned>(score.height(), static_cast<unsigned>(t.rows())); ++y)
            for (unsigned x = 0; x < std::min<unsigned>(score.width(), static_cast<unsigned>(t.cols())); ++x) {
                if (!(o(y, x) > 0.0f) || std::abs(o(y, x) - t(y, x)) > 1e-4f * t(y, x))
                    continue;
                ++pixels;
                int best = -1;
                bool any = false;
                for (unsigned k = 0; k + 1 < L; ++k) {
                    const float s = score(x, y, 0, k);
                    if (!(s > 0.0f))
                        continue;
                    ++candidates;
                    if (best < 0 || s > score(x, y, 0, static_cast<unsigned>(best)))
                        best = static_cast<int>(k);
                    any = any || std::abs(dv(x, y, 0, k) - t(y, x)) < tolerance;
                }
                if (best < 0)
                    continue;
                ++withCandidate;
                anyWithin += any;
                const float e = dv(x, y, 0, static_cast<unsigned>(best)) - t(y, x);
                bestWithin += std::abs(e) < tolerance;
                errors.push_back(static_cast<float>(std::abs(e) / tolerance));
                signedErrors.push_back(static_cast<float>(e / tolerance));
                bestScores.push_back(score(x, y, 0, static_cast<unsigned>(best)));
            }
        const auto median = [](std::vector<float> v) {
            if (v.empty())
                return 0.0f;
            std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        std::string list;
        for (std::uint64_t n : neighbours)
            list += " " + std::to_string(n);
        const std::lock_guard<std::mutex> guard(lock);
        std::printf("view %2zu (neighbours%s, %ux%u, scale %.3f, %.1f s): object pixels %ld, %.1f %% with a "
                    "candidate (%.2f each), best within %.1f %%, any within %.1f %%, best error median %.2f "
                    "(signed %.2f) tolerances, best score median %.3f\n",
                    view, list.c_str(), score.width(), score.height(), data.imageScale, elapsed, pixels,
                    100.0 * withCandidate / std::max(1L, pixels),
                    static_cast<double>(candidates) / static_cast<double>(std::max(1L, withCandidate)),
                    100.0 * bestWithin / std::max(1L, withCandidate), 100.0 * anyWithin / std::max(1L, withCandidate),
                    median(errors), median(signedErrors), median(bestScores));
        std::fflush(stdout);
        return data;
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = depth.computeDepthMaps(indices);
    const double elapsed = seconds(start);
    // A digest of the depth files' depths and scores, to compare two builds bit for bit.
    std::uint64_t digest = 1469598103934665603ull;
    for (std::uint64_t i : indices) {
        VeskBramor::DepthData d;
        if (i >= cameras.size() || VeskBramor::readDepthData(VeskBramor::depthDataFileName(temp, i, *cameras[i]), d) !=
                                       VeskBramor::DepthDataStatus::Valid)
            continue;
        for (const Eigen::MatrixXf* m : {&d.depths, &d.scores}) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(m->data());
            for (std::size_t k = 0; k < static_cast<std::size_t>(m->size()) * sizeof(float); ++k)
                digest = (digest ^ b[k]) * 1099511628211ull;
        }
    }
    std::printf("depth maps of %zu views: %s, %.1f s (%.3f s per megapixel-view), peak RSS %.0f MiB, digest %016llx\n",
                indices.size(), ok ? "ok" : "failed", elapsed,
                elapsed / (indices.size() * scene.width * scene.height / 1e6), peakRssMiB(),
                static_cast<unsigned long long>(digest));
    reportDepthMaps(scene, all, object, cameras, temp, size);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mvs_bench SCENE_FOLDER [fusion] [THREADS]\n");
        return 2;
    }
    const std::string mode = argc > 2 ? argv[2] : "fusion";
    // The stage's log on standard error (with VESK_BENCH_LOG set).
    VeskCore::LogListenerOStream listener(&std::cerr);
    if (std::getenv("VESK_BENCH_LOG"))
        VeskCore::Logger::instance().addListener(&listener, 1);
    const int threads = argc > 3 ? std::atoi(argv[3]) : 8;
    VeskCore::Threads::setNumThreads(threads);
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[1], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (mode != "fusion" && mode != "stage" && mode != "depthstats" && mode != "depth") {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const StereoTest::SceneBox box = StereoTest::sceneBox(object, 0.1);
    const double size = box.size;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesk-mvs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string temp = folder.string() + "/";
    VeskCore::SettingsXml settings;
    // The application's defaults (VESK_BENCH_ENGINE_DEFAULTS: the dense
    // engine's own, which only imported projects start from).
    if (std::getenv("VESK_BENCH_ENGINE_DEFAULTS"))
        BramorEngine::setDefaultDenseSettings(&settings);
    else if (!StereoTest::loadApplicationDefaults(settings)) {
        std::fprintf(stderr, "cannot read the application's default settings\n");
        return 1;
    }
    settings.setValue("Workspace", "TempPath", temp);
    if (argc > 4 && (std::string(argv[4]) == "tiles" || std::string(argv[4]) == "notiles"))
        settings.setValue("Stereo", "UseTiles", std::string(argv[4]) == "tiles");
    const bool tiles = settings.getBool("Stereo", "UseTiles");
    // Settings of a run, "Group/Key=value" separated by commas.
    bool explicitResolution = false;
    if (const char* set = std::getenv("VESK_BENCH_SETTINGS")) {
        std::string list = set;
        for (std::size_t begin = 0; begin < list.size();) {
            std::size_t end = list.find(',', begin);
            if (end == std::string::npos)
                end = list.size();
            const std::string item = list.substr(begin, end - begin);
            const std::size_t slash = item.find('/'), equals = item.find('=');
            if (slash == std::string::npos || equals == std::string::npos || equals < slash) {
                std::fprintf(stderr, "not a setting: %s\n", item.c_str());
                return 2;
            }
            settings.setValue(item.substr(0, slash), item.substr(slash + 1, equals - slash - 1),
                              std::atof(item.c_str() + equals + 1));
            std::printf("setting %s\n", item.c_str());
            explicitResolution = explicitResolution || item.compare(0, 21, "Stereo/MaxResolution=") == 0;
            begin = end + 1;
        }
    }
    // The working resolution the application's stage runs at, unless the
    // run sets Stereo/MaxResolution itself.
    if (!explicitResolution)
        settings.setValue("Stereo", "MaxResolution",
                          VeskBramor::DepthMapParameters::maxResolutionOf(
                              static_cast<unsigned int>(std::max(scene.width, scene.height)),
                              settings.getInt("Stereo", "MaxResolutionPercent")));
    BramorEngine::CameraList cameras = StereoTest::makeCameras(scene);
    if (mode == "depthstats") {
        if (argc > 4)
            reportDepthMaps(scene, all, object, cameras, std::string(argv[4]) + "/", size);
        std::filesystem::remove_all(folder);
        return argc > 4 ? 0 : 2;
    }

    // Depth maps at the working resolution.
    const int maxResolution = settings.getInt("Stereo", "MaxResolution");
    const float scale = std::max(1.0f, static_cast<float>(std::max(scene.width, scene.height)) / maxResolution);
    VeskTest::SyntheticRandom random(23);
    std::vector<Eigen::MatrixXf> truth = StereoTest::renderTruthDepths(scene, scale, all);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const VeskBramor::DepthData d = StereoTest::noisyDepthData(truth[i], scale, size, random);
        if (mode == "fusion")
            VeskBramor::writeDepthData(VeskBramor::depthDataFileName(temp, i, *cameras[i]), d);
    }
    // The whole stage sees every camera of a point, as an orientation gives
    // them; the fusion's threshold samples points of three.
    StereoTest::SparseSeedOptions seedOptions;
    seedOptions.surfaceSamples = 100000;
    seedOptions.maxPoints = 5000;
    seedOptions.allObservers = mode != "fusion";
    const StereoTest::SparseSeed seed =
        StereoTest::makeSparseSeed(scene, cameras, all, truth, scale, box, seedOptions, random);
    const std::vector<Eigen::Vector3d>& surface = seed.surface;
    const VeskCore::Pointer0<DozuViD::PointCloud>& cloud = seed.cloud;
    truth.clear();
    truth.shrink_to_fit();
    if (mode == "depth") {
        std::vector<std::uint64_t> indices;
        for (int a = 4; a < argc; ++a)
            indices.push_back(static_cast<std::uint64_t>(std::atoll(argv[a])));
        if (indices.empty())
            for (std::size_t i = 0; i < cameras.size(); ++i)
                indices.push_back(i);
        const bool ok = depthMapsOnly(scene, all, object, cameras, cloud, settings, indices, temp, size);
        std::filesystem::remove_all(folder);
        return ok ? 0 : 1;
    }
    const double rssBefore = peakRssMiB();

    ProgressGaps depthProgress, fusionProgress;
    const auto start = std::chrono::steady_clock::now();
    double depthSeconds = 0.0;
    bool depthOk = true;
    if (mode == "stage") {
        std::vector<std::uint64_t> indices;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            indices.push_back(i);
        VeskBramor::MultiViewStereo depth(&settings, &depthProgress, cameras, cloud, false);
        depthOk = depth.computeDepthMaps(indices);
        depthSeconds = seconds(start);
    }
    VeskBramor::StereoFusion fusion(&settings, &fusionProgress, cameras, cloud, nullptr, nullptr);
    const bool ok = depthOk && fusion.fuseDepthMaps();
    const double elapsed = seconds(start);
    const StereoTest::FusionMeasures m = StereoTest::measure(fusion.points(), all, surface, 0.005 * size);
    const double megapixelViews = cameras.size() * scene.width * scene.height / 1e6;
    std::printf("scene %s %dx%d, %zu views, depth maps at scale %.3f, %d threads, tiles %s\n", scene.name.c_str(),
                scene.width, scene.height, cameras.size(), scale, threads, tiles ? "on" : "off");
    std::printf("%s %s: %.1f s (%.3f s per megapixel-view; depth maps %.1f s), peak RSS %.0f MiB (%.0f MiB before)\n",
                mode.c_str(), ok ? "ok" : "failed", elapsed, elapsed / megapixelViews, depthSeconds, peakRssMiB(),
                rssBefore);
    if (mode == "stage")
        std::printf("progress: depth maps stood still at most %.1f s (%s)\n", depthProgress.largest(),
                    depthProgress.where().c_str());
    std::printf("progress: fusion stood still at most %.1f s (%s)\n", fusionProgress.largest(),
                fusionProgress.where().c_str());
    std::printf("points %zu, levels %d, kept %d bins, accuracy %.2f %%, completeness %.2f %%, nearest pair %.3g\n",
                m.points, fusion.summary().levelsRun, fusion.summary().keptBins, 100.0 * m.accuracy,
                100.0 * m.completeness, m.nearestPair);
    // A digest of the fused points (positions, confidences, visibility), to
    // compare two builds bit for bit.
    std::uint64_t pointDigest = 1469598103934665603ull;
    const auto mix = [&pointDigest](const void* data, std::size_t bytes) {
        const unsigned char* b = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < bytes; ++k)
            pointDigest = (pointDigest ^ b[k]) * 1099511628211ull;
    };
    for (const VeskBramor::VolumePoint& p : fusion.points()) {
        const float v[4] = {p.x, p.y, p.z, p.confidence};
        mix(v, sizeof v);
        for (const auto& entry : p.visibility) {
            const std::int64_t camera = entry.first ? entry.first->getId() : -1;
            mix(&camera, sizeof camera);
            mix(&entry.second, sizeof entry.second);
        }
    }
    std::printf("fused points digest %016llx\n", static_cast<unsigned long long>(pointDigest));
    if (mode == "stage")
        reportDepthMaps(scene, all, object, cameras, temp, size);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
