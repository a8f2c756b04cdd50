// Multi-view stereo's dense cloud of a rendered scene with its true cameras,
// measured against the scene's truth: seconds, peak RSS, points, accuracy
// (points within 0.5 % of the object's size of the true surface) and
// completeness (the surface two cameras see with a point that near).
//
//   mvs_bench SCENE_FOLDER [fusion|stage|depth] [THREADS] [tiles|VIEWS]
//
// "fusion" fuses depth maps rendered from the true mesh (0.1 % depth noise,
// 2 % outliers) at the stage's working resolution (Stereo/MaxResolution),
// with the stage's default settings; "stage" runs the whole stage on the
// photographs (depth maps of every view, then the fusion); "tiles" turns Stereo/UseTiles on (the
// finest level's outlier removal in 2 x 2 x 2 tiles, cleaned in parallel); "stage" also reports each depth
// map against the truth, and "depthstats THREADS FOLDER" only reports the depth maps left in FOLDER.
// "depth" only computes the depth maps (of the first VIEWS views when given) and prints a digest of
// the depth files, to compare two builds' depth maps bit for bit.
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
#include <string>
#include <vector>

#include <omp.h>

#include "StereoSceneSupport.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskBramor/StereoFusion.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"

namespace {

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
    const Eigen::Vector3d lo = object.vertices.rowwise().minCoeff(), hi = object.vertices.rowwise().maxCoeff();
    const double size = (hi - lo).maxCoeff();
    const Eigen::Vector3d boxMin = lo.array() - 0.1 * size, boxMax = hi.array() + 0.1 * size;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesk-mvs-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string temp = folder.string() + "/";
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    settings.setValue("Workspace", "TempPath", temp);
    const bool tiles = argc > 4 && std::string(argv[4]) == "tiles";
    settings.setValue("Stereo", "UseTiles", tiles);
    // The depth stage's profiler stages in the log (with VESK_BENCH_LOG).
    if (const char* level = std::getenv("VESK_BENCH_PROFILER"))
        settings.setValue("Stereo", "ProfilerLevel", std::atoi(level));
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
    std::vector<Eigen::MatrixXf> truth(cameras.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (long i = 0; i < static_cast<long>(cameras.size()); ++i)
        truth[static_cast<std::size_t>(i)] = StereoTest::renderDepth(scene.cameras[static_cast<std::size_t>(i)], scene.width, scene.height, scale, all);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        VeskBramor::DepthData d;
        d.imageScale = scale;
        d.depths = truth[i];
        d.scores = Eigen::MatrixXf::Zero(d.depths.rows(), d.depths.cols());
        for (Eigen::Index y = 0; y < d.depths.rows(); ++y)
            for (Eigen::Index x = 0; x < d.depths.cols(); ++x) {
                float& depth = d.depths(y, x);
                if (!(depth > 0))
                    continue;
                if (random.uniform() < 0.02) {
                    depth *= static_cast<float>(random.uniform(0.7, 1.3));
                    d.scores(y, x) = 0.3f;
                } else {
                    depth += static_cast<float>(random.gaussian(0.001 * size));
                    d.scores(y, x) = static_cast<float>(random.uniform(0.6, 0.95));
                }
            }
        if (mode == "fusion")
            VeskBramor::writeDepthData(VeskBramor::depthDataFileName(temp, i, *cameras[i]), d);
    }
    const auto inBox = [&](const Eigen::Vector3d& p) {
        return (p.array() > boxMin.array()).all() && (p.array() < boxMax.array()).all();
    };
    std::vector<Eigen::Vector3d> surface;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    int sparse = 0;
    for (const Eigen::Vector3d& X : StereoTest::sampleSurface(all, 100000, random)) {
        if (!inBox(X))
            continue;
        std::vector<std::size_t> seen;
        for (std::size_t c = 0; c < cameras.size(); ++c)
            if (StereoTest::seesPoint(scene.cameras[c], truth[c], scale, X))
                seen.push_back(c);
        if (seen.size() >= 2)
            surface.push_back(X);
        if (seen.size() >= 3 && sparse < 5000) {
            DozuViD::Point* p = new DozuViD::Point;
            p->getPosition() = X;
            // The whole stage sees every camera of a point, as an orientation
            // gives them; the fusion's threshold samples points of three.
            const std::size_t observers = mode != "fusion" ? seen.size() : 3;
            for (std::size_t k = 0; k < observers; ++k) {
                p->addCamera(cameras[seen[k]].get());
                cameras[seen[k]]->addPoint(p, scene.cameras[seen[k]].project(X, false));
            }
            cloud->addPoint(p);
            ++sparse;
        }
    }
    cloud->getBoundingBox().setCorners(boxMin, boxMax);
    truth.clear();
    truth.shrink_to_fit();
    const double rssBefore = peakRssMiB();

    const auto start = std::chrono::steady_clock::now();
    if (mode == "depth") {
        const std::size_t views = argc > 4 ? std::min<std::size_t>(std::strtoul(argv[4], nullptr, 10), cameras.size())
                                           : cameras.size();
        std::vector<std::uint64_t> indices;
        for (std::size_t i = 0; i < views; ++i)
            indices.push_back(i);
        VeskBramor::MultiViewStereo depth(&settings, nullptr, cameras, cloud, false);
        const bool ok = depth.computeDepthMaps(indices);
        const double elapsed = seconds(start);
        std::uint64_t digest = 1469598103934665603ull;
        for (std::size_t i = 0; i < views; ++i) {
            VeskBramor::DepthData d;
            if (VeskBramor::readDepthData(VeskBramor::depthDataFileName(temp, i, *cameras[i]), d) !=
                VeskBramor::DepthDataStatus::Valid)
                continue;
            for (const Eigen::MatrixXf* m : {&d.depths, &d.scores}) {
                const unsigned char* b = reinterpret_cast<const unsigned char*>(m->data());
                for (std::size_t k = 0; k < static_cast<std::size_t>(m->size()) * sizeof(float); ++k)
                    digest = (digest ^ b[k]) * 1099511628211ull;
            }
        }
        const double megapixelViews = views * scene.width * scene.height / 1e6;
        std::printf("depth %s: %zu views, %.1f s (%.3f s per megapixel-view), peak RSS %.0f MiB, digest %016llx\n",
                    ok ? "ok" : "failed", views, elapsed, elapsed / megapixelViews, peakRssMiB(),
                    static_cast<unsigned long long>(digest));
        std::filesystem::remove_all(folder);
        return ok ? 0 : 1;
    }
    double depthSeconds = 0.0;
    bool depthOk = true;
    if (mode == "stage") {
        std::vector<std::uint64_t> indices;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            indices.push_back(i);
        VeskBramor::MultiViewStereo depth(&settings, nullptr, cameras, cloud, false);
        depthOk = depth.computeDepthMaps(indices);
        depthSeconds = seconds(start);
    }
    VeskBramor::StereoFusion fusion(&settings, nullptr, cameras, cloud, nullptr, nullptr);
    const bool ok = depthOk && fusion.fuseDepthMaps();
    const double elapsed = seconds(start);
    const StereoTest::FusionMeasures m = StereoTest::measure(fusion.points(), all, surface, 0.005 * size);
    const double megapixelViews = cameras.size() * scene.width * scene.height / 1e6;
    std::printf("scene %s %dx%d, %zu views, depth maps at scale %.3f, %d threads, tiles %s\n", scene.name.c_str(),
                scene.width, scene.height, cameras.size(), scale, threads, tiles ? "on" : "off");
    std::printf("%s %s: %.1f s (%.3f s per megapixel-view; depth maps %.1f s), peak RSS %.0f MiB (%.0f MiB before)\n",
                mode.c_str(), ok ? "ok" : "failed", elapsed, elapsed / megapixelViews, depthSeconds, peakRssMiB(),
                rssBefore);
    std::printf("points %zu, levels %d, kept %d bins, accuracy %.2f %%, completeness %.2f %%, nearest pair %.3g\n",
                m.points, fusion.summary().levelsRun, fusion.summary().keptBins, 100.0 * m.accuracy,
                100.0 * m.completeness, m.nearestPair);
    if (mode == "stage")
        reportDepthMaps(scene, all, object, cameras, temp, size);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
