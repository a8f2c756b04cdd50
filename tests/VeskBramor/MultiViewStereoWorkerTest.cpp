/*
 * Tests the worker that computes the depth map of one view, from the choice of pyramid levels to
 * the depth file on disk. The scene holds the photos, cameras, matrices, neighbour lists and flags
 * that a worker refers to by pointer, and a data computation with predictable scores and depths
 * that records what it was given. Most tests change the scene's parameters, create a worker, note
 * its file path, run it through a HybridPool and then judge the log, the recorded calls and the
 * file. The last test leaves the data computation out and compares real matching with the known
 * depths of a plane.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "CloudTestSupport.h"
#include "Cuda/HybridPool.h"
#include "DozuViD/PhotoFile.h"
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/MultiViewStereoWorker.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "PlaneScene.h"
#include "DozuViD/CameraCalibration.h"

using VeskBramor::DepthMapParameters;
using VeskBramor::DepthMapViewParameters;
using Worker = VeskBramor::DornethMrfDataCalculatorWorker;

namespace {

// Three cameras with real (textured) photos; camera 0 sees 1 and 2.
struct WorkerScene {
    VeskTest::TempFolder temp{"mvs_worker"};
    VeskCore::SettingsXml settings;
    Worker::CameraList cameras;
    VeskDorneth::ProjectionMatrices ppms;
    VeskDorneth::DornethVisibilityCalculator neighbours;
    Eigen::Matrix3Xd points = Eigen::Matrix3Xd::Zero(3, 2);
    VeskBramor::StereoBox box = VeskBramor::StereoBox::Zero();
    // Workers get the address of this flag, so a store from another thread reaches one that is
    // already running.
    std::atomic<bool> abortFlag{false};
    std::atomic<bool> pauseFlag{false};
    DepthMapParameters parameters;

    // What the data computation saw, one entry per call.
    struct Call {
        int resolution, labels, imageWidth;
        bool withPrior, withPoints;
        float nearZuZRadius;
    };
    // Guards calls, which the data computation fills from whichever thread the pool runs it on.
    std::mutex mutex;
    std::vector<Call> calls;
    // Returned by the data computation and read at the time of the call, so a test may set it
    // after data() as long as the worker has not run. 0 stands for success; the failure test uses
    // 2 and 3.
    int status = 0;

    explicit WorkerScene(int width = 96, int height = 64, int views = 3)
    {
        VeskBramor::DepthMapParameters::registerDefaults(settings);
        settings.setValue("Workspace", "TempPath", temp.dir().string() + "/");
        for (int i = 0; i < views; ++i) {
            MobImage<unsigned char> photo(width, height, 1, 1, 255);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    photo(x, y) = static_cast<unsigned char>((x * 7 + y * 13 + i * 5) % 251);
            const std::string path = temp.path("view_" + std::to_string(i) + ".png");
            DozuViD::PhotoFile::savePlanar(photo, path);
            auto camera = CloudTest::lookAt(Eigen::Vector3d(4, i - 1.0, 0), Eigen::Vector3d::Zero(), 100, width, height);
            camera->setImagePath(path, width, height);
            camera->setName("view " + std::to_string(i));
            ppms.push_back(camera->getProjectionMatrix());
            cameras.push_back(camera);
        }
        // Camera 1 has no neighbours on purpose, for the view that cannot be computed. Camera 0
        // has two, which the data computation expects.
        neighbours.neighbors = {{1, 2}, {}, {0}};
        // One list of point indices per camera. It agrees with the counts below: point 0 is seen
        // by cameras 0 and 1, point 1 by cameras 0 and 2.
        neighbours.pointVisibilities = {{0, 1}, {0}, {1}};
        neighbours.cameraCounts = {2, 2};
        parameters = DepthMapParameters::fromSettings(settings);
        // Lowered after the settings are read, because the photos are only 96 pixels wide and a
        // level below the minimum would not be used.
        parameters.minResolution = 16;
    }

    // Candidate 0 at depth 2 + x / 100 with score 0.9 where x is even,
    // nothing where it is odd; the unknown channel holds the unknown term.
    Worker::DataComputation data()
    {
        return [this](Worker& w, const DepthMapViewParameters& p, const VeskDorneth::IndexList& n,
                      const Eigen::Matrix3Xd& pts, const MobImage<float>& prior) {
            const MobImage<float>& image = w.images()[w.cameraIndex()];
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Stores facts about the arguments rather than the images themselves. The entry is
                // made before any result exists, so failed calls are recorded too.
                calls.push_back({p.resolution, p.labels, static_cast<int>(image.width()), !prior.empty(),
                                 pts.cols() > 0, p.nearZuZRadius});
            }
            // Holds only for camera 0, so a test that runs another camera with this function has
            // to give it two neighbours or stop before this step.
            EXPECT_EQ(n.size(), 2u);
            EXPECT_FALSE(w.images()[1].empty());
            EXPECT_TRUE(w.images()[0].empty() == false);
            Worker::LevelData out;
            out.status = status;
            // The volumes have half the size of the level's image. K includes the unknown channel,
            // so a level with two labels has a single candidate.
            const unsigned W = image.width() / 2, H = image.height() / 2, K = static_cast<unsigned>(p.labels);
            out.scoreVolume = MobImage<float>(W, H, 1, K, -1.0f);
            out.depthVolume = MobImage<float>(W, H, 1, K, -1.0f);
            for (unsigned y = 0; y < H; ++y)
                for (unsigned x = 0; x < W; ++x)
                    for (unsigned k = 0; k < K; ++k) {
                        // In the first level with K = 6 the candidates are k = 0 to 4 with scores
                        // from 0.9 down to 0.5, and k = 5 is the unknown channel. In an odd column
                        // no candidate has a score, so unknown has to win there.
                        const bool has = k + 1 < K && x % 2 == 0;
                        out.scoreVolume(x, y, 0, k) = k + 1 == K ? p.mrfUnknownDataTerm : (has ? 0.9f - 0.1f * k : 0.0f);
                        out.depthVolume(x, y, 0, k) = has ? 2.0f + x / 100.0f + k : 0.0f;
                    }
            // Photo pixels per volume pixel: for the 64 pixel level of a 96 pixel photo this is 2
            // * 96 / 64 = 3.
            out.imageScale = 2.0f * static_cast<float>(w.imageSizes()[w.cameraIndex()].first) / image.width();
            return out;
        };
    }

    // The worker keeps pointers to the scene's members, so the scene must outlive it. The
    // parameters are passed by value from the scene, and tests therefore change them before this
    // call.
    Worker* worker(std::uint64_t camera, Worker::DataComputation d)
    {
        return new Worker(nullptr, &settings, camera, &cameras, &ppms, &neighbours, &points, &box, parameters, 1,
                          &abortFlag, &pauseFlag, std::move(d));
    }

    // Runs one worker on a pool with a single CPU device and tells whether its job was done.
    // Callers read the file path beforehand and do not touch the worker after this.
    bool run(Worker* w)
    {
        Cuda::HybridPool pool;
        pool.addCpuDevice();
        pool.pushTask(w);
        pool.run();
        return pool.allJobsDone();
    }
};

} // namespace

TEST(MultiViewStereoWorker, PyramidLevelsFromTheResolutionSettings)
{
    // The top level is the image size capped by maxResolution, where 0 means no cap. It is halved
    // at most extra times and never below minResolution: 6000 is capped to 2000 and goes to 1000
    // and 500, which makes three levels.
    struct Case {
        int width, height, maxResolution, minResolution, extra;
        int resolution, levels;
    } cases[] = {
        {6000, 4000, 2000, 240, 2, 500, 3},
        {2001, 1000, 0, 240, 2, 500, 3},    // 2001 -> 1000 -> 500
        {300, 200, 2000, 512, 2, 512, 1},   // MinResolution above the image
        {3000, 2000, 2000, 240, 0, 2000, 1},
        {3000, 2000, 2000, 600, 4, 1000, 2}, // 500 would fall below 600
    };
    WorkerScene scene;
    for (const Case& c : cases) {
        // The file does not exist. Only the stored size counts here, since the workers are built
        // but never run.
        scene.cameras[0]->setImagePath("/nonexistent.png", c.width, c.height);
        DepthMapParameters p = scene.parameters;
        p.maxResolution = c.maxResolution;
        p.minResolution = c.minResolution;
        p.additionalPyramidLevels = c.extra;
        // These workers never reach a pool, so the test owns them itself.
        std::unique_ptr<Worker> w(new Worker(nullptr, &scene.settings, 0, &scene.cameras, &scene.ppms,
                                             &scene.neighbours, &scene.points, &scene.box, p, 1, &scene.abortFlag,
                                             &scene.pauseFlag, scene.data()));
        // The working resolution right after construction is that of the coarsest level, where the
        // computation starts.
        EXPECT_EQ(w->workingResolution(), c.resolution) << c.width << " " << c.maxResolution;
        EXPECT_EQ(w->levelCount(), c.levels) << c.width << " " << c.maxResolution;
        // Two stages per level, so three levels give 1 + 2 * 3 = 7 stages.
        EXPECT_EQ(w->stageCount(), 1u + 2u * c.levels); // stage 0 is the base's own
        EXPECT_EQ(w->stageName(1), "compute pre");
        EXPECT_EQ(w->stageName(2), "compute post");
    }
}

TEST(MultiViewStereoWorker, CoarseToFineWritesTheDepthFileOfTheFinestLevel)
{
    WorkerScene scene;
    scene.parameters.maxResolution = 64;
    // Together with the limit of 64 this gives two levels, 32 and then 64, and so the two recorded
    // calls below.
    scene.parameters.additionalPyramidLevels = 1;
    scene.parameters.verboseOutput = true;
    VeskTest::LogCapture log;
    Worker* w = scene.worker(0, scene.data());
    const std::string path = w->depthDataPath();
    EXPECT_TRUE(scene.run(w));

    ASSERT_EQ(scene.calls.size(), 2u);
    EXPECT_EQ(scene.calls[0].resolution, 32);
    EXPECT_EQ(scene.calls[0].labels, 6);
    EXPECT_TRUE(scene.calls[0].withPoints);
    EXPECT_FALSE(scene.calls[0].withPrior);
    EXPECT_EQ(scene.calls[0].imageWidth, 32);
    EXPECT_EQ(scene.calls[1].resolution, 64);
    EXPECT_EQ(scene.calls[1].labels, 2);
    // The finer level starts from the depths of the coarser one instead of the sparse points, and
    // it searches fewer labels, 2 instead of 6.
    EXPECT_FALSE(scene.calls[1].withPoints);
    EXPECT_TRUE(scene.calls[1].withPrior);
    EXPECT_EQ(scene.calls[1].nearZuZRadius, 0.0f);

    VeskBramor::DepthData data;
    ASSERT_EQ(VeskBramor::readDepthData(path, data), VeskBramor::DepthDataStatus::Valid);
    // Half of the 64 pixel level. The 96 by 64 photo becomes about 42 pixels high at that level,
    // which gives 21 rows.
    ASSERT_EQ(data.depths.cols(), 32); // the finest level's candidate volume
    ASSERT_EQ(data.depths.rows(), 21);
    for (int x = 0; x < 32; ++x) {
        // Candidate 0 where it has a score, no depth elsewhere.
        EXPECT_FLOAT_EQ(data.depths(3, x), x % 2 == 0 ? 2.0f + x / 100.0f : 0.0f) << x;
        EXPECT_EQ(data.scores(3, x) > 0.0f, x % 2 == 0) << x;
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("[CPU 0] Computing DepthMap for view 0"), std::string::npos);
    EXPECT_NE(text.find("Camera neighbors: "), std::string::npos);
    EXPECT_NE(text.find("[CPU 0] Refining DepthMap."), std::string::npos);
    EXPECT_NE(text.find("Energy at start: "), std::string::npos);
    EXPECT_NE(text.find("[CPU 0] Optimization completed."), std::string::npos);
    // Verbose output: the pictures of both levels.
    const std::string base = scene.temp.path("view 0_lev");
    for (const std::string& f : {base + "0_pre.jpg", base + "0_post.jpg", base + "1.jpg"}) {
        std::uint32_t pw = 0, ph = 0;
        ASSERT_NO_THROW(DozuViD::PhotoFile::decodeSize(f, pw, ph)) << f;
        // Pictures have the size of their level's volume, 16 for the coarse level and 32 for the
        // fine one. Level 0 is the coarsest, the reverse of counting from the full image.
        EXPECT_EQ(pw, f == base + "1.jpg" ? 32u : 16u) << f;
    }
}

TEST(MultiViewStereoWorker, ViewsThatCannotBeComputedLeaveNoFile)
{
    // In each case the pool must report the job as not done and no depth file may remain. Without
    // a message the log must hold no warning: a view without neighbours is skipped silently.
    struct Case {
        const char* what;
        std::uint64_t camera;
        int status;
        bool missingPhoto;
        bool done;
        const char* message;
    } cases[] = {
        {"no neighbours", 1, 0, false, false, nullptr},
        {"out of memory", 0, 2, false, false, "Probably there is not enough memory available on the system"},
        {"regions too small on a CPU", 0, 3, false, false, "Probably there is not enough memory"},
        {"a photo missing", 0, 0, true, false, "Warning: view 0 not computed. Aborting..."},
    };
    for (const Case& c : cases) {
        // A new scene for each case, since status, photo path and folder would otherwise carry
        // over to the next one.
        WorkerScene scene;
        scene.parameters.maxResolution = 32;
        scene.status = c.status;
        // Camera 2 is only a neighbour of the computed view, yet its missing photo is enough to
        // stop view 0.
        if (c.missingPhoto)
            scene.cameras[2]->setImagePath(scene.temp.path("none.png"), 96, 64);
        VeskTest::LogCapture log;
        Worker* w = scene.worker(c.camera, scene.data());
        const std::string path = w->depthDataPath();
        EXPECT_EQ(scene.run(w), c.done) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        if (c.message)
            EXPECT_NE(log.text().find(c.message), std::string::npos) << c.what << ": " << log.text();
        else
            EXPECT_EQ(log.text().find("Warning"), std::string::npos) << c.what;
    }
}

TEST(MultiViewStereoWorker, AbortFromAnotherThreadStopsWithinOneStep)
{
    WorkerScene scene;
    scene.parameters.maxResolution = 64;
    scene.parameters.additionalPyramidLevels = 1;
    // The first level's data computation runs while another thread sets the
    // abort flag: the step gives up, and no later step runs.
    std::atomic<int> entered{0};
    // Held in a local variable because the lambda below refers to it while the pool runs.
    auto inner = scene.data();
    VeskTest::LogCapture log;
    Worker* w = scene.worker(0, [&](Worker& worker, const DepthMapViewParameters& p, const VeskDorneth::IndexList& n,
                                    const Eigen::Matrix3Xd& pts, const MobImage<float>& prior) {
        ++entered;
        std::thread other([&] { scene.abortFlag.store(true); });
        // Joining before the inner call makes sure the flag is set when this step returns, so the
        // result does not depend on timing.
        other.join();
        return inner(worker, p, n, pts, prior);
    });
    const std::string path = w->depthDataPath();
    EXPECT_FALSE(scene.run(w));
    // Two levels are set up, so a second entry would mean that the worker went on after the abort.
    EXPECT_EQ(entered.load(), 1);
    EXPECT_NE(log.text().find("Warning: view 0 cancelled. Aborting..."), std::string::npos);
    EXPECT_EQ(log.text().find("Optimization completed."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Set while the pool runs the first level: the view stops at the next
    // test of the flag.
    WorkerScene second;
    second.parameters.maxResolution = 64;
    second.parameters.additionalPyramidLevels = 1;
    std::thread setter([&] {
        while (second.calls.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        second.abortFlag.store(true);
    });
    auto slow = second.data();
    Worker* v = second.worker(0, [&](Worker& worker, const DepthMapViewParameters& p, const VeskDorneth::IndexList& n,
                                     const Eigen::Matrix3Xd& pts, const MobImage<float>& prior) {
        auto out = slow(worker, p, n, pts, prior);
        // Keeps the first level inside its step for a while, so that the flag is raised before the
        // level ends. Without the pause the second level might start and record another call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return out;
    });
    EXPECT_FALSE(second.run(v));
    // The thread has to be joined before its object is destroyed, or the program terminates. The
    // check above is an EXPECT, so this line is reached even when it fails.
    setter.join();
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST(MultiViewStereoWorker, DebugImagesOfAViewWithoutDepth)
{
    VeskTest::TempFolder temp("mvs_debug");
    MobImage<float> scores(4, 3, 1, 2, -1.0f), depths(4, 3, 1, 2, -1.0f);
    // 24 values are 4 * 3 pixels times 2 channels. With every score and depth at zero there is no
    // valid range to map to grey, which leads to the two Min-Max messages.
    std::fill(scores.data(), scores.data() + 24, 0.0f);
    std::fill(depths.data(), depths.data() + 24, 0.0f);
    MobImage<unsigned char> labels(4, 3, 1, 1, 255);
    std::fill(labels.data(), labels.data() + 12, 1);
    // The volumes have two channels, so only labels 0 and 1 exist. The 7 must be reported and the
    // picture still written.
    labels.data()[5] = 7;
    VeskTest::LogCapture log;
    // Slash and backslash in the view name become underscores; otherwise the name would point into
    // folders that do not exist.
    Worker::saveDebugImages(2, temp.dir().string() + "/", "a/b\\c", scores, depths, labels);
    EXPECT_NE(log.text().find("Label out of range."), std::string::npos);
    EXPECT_NE(log.text().find("Min-Max Invalid Value in PostDepthMap Generation"), std::string::npos);
    EXPECT_NE(log.text().find("Min-Max Invalid Value in PreDepthMap Generation"), std::string::npos);
    const MobImage<unsigned char> picture = DozuViD::PhotoFile::decodePlanar(temp.path("a_b_c_lev2.jpg"));
    ASSERT_EQ(picture.width(), 4u);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_LT(picture.data()[i], 8) << i; // black, up to JPEG noise
}

TEST(MultiViewStereoWorker, EmulatedDeviceWritesTheHostDepthFileAndFallsBackOnFailure)
{
    // Runs view 0 on the CPU, on an emulated device or on one whose kernel fails, and returns the
    // depth file read back. The log is copied out because the capture ends with this function.
    auto depthFile = [](WorkerScene& scene, bool gpu, bool failKernel, std::string& log) {
        scene.parameters.maxResolution = 64;
        VeskTest::LogCapture capture;
        Worker* w = scene.worker(0, scene.data());
        const std::string path = w->depthDataPath();
        Cuda::HybridPool pool;
        if (gpu) {
            // The backend is chosen before the pool looks for its GPU devices, and it is reset
            // after the run so that the next one starts without it.
            Platform::Device::EmulatedBackend& backend = Platform::Device::useEmulatedBackend();
            if (failKernel)
                backend.injectKernelFailure("OptimizeGridKernel", Platform::Device::ErrorLaunchFailure, 0, -1);
            pool.addGpuDevices("0", "1.3");
        } else {
            pool.addCpuDevice();
        }
        pool.pushTask(w);
        pool.run();
        Platform::Device::useNoneBackend();
        log = capture.text();
        VeskBramor::DepthData data;
        EXPECT_EQ(VeskBramor::readDepthData(path, data), VeskBramor::DepthDataStatus::Valid) << log;
        return data;
    };
    // Three scenes with folders of their own, so a file written by one run can never be taken for
    // the result of another.
    WorkerScene onCpu, onGpu, failing;
    std::string cpuLog, gpuLog, failLog;
    const VeskBramor::DepthData host = depthFile(onCpu, false, false, cpuLog);
    const VeskBramor::DepthData device = depthFile(onGpu, true, false, gpuLog);
    const VeskBramor::DepthData fallback = depthFile(failing, true, true, failLog);
    EXPECT_NE(gpuLog.find("[GPU 0] Refining DepthMap."), std::string::npos);
    // An exact comparison without tolerance: device and host must agree in every value.
    EXPECT_TRUE(device.depths == host.depths);
    EXPECT_TRUE(device.scores == host.scores);
    EXPECT_NE(failLog.find("Can't compute view 0 on the selected CUDA device. Restarting..."), std::string::npos);
    // After the injected failure the view is computed again, and the restart must leave no trace
    // in the result.
    EXPECT_TRUE(fallback.depths == host.depths);
    // One level and one call: the successful device run needed no restart.
    EXPECT_EQ(onGpu.calls.size(), 1u);
}

TEST(MultiViewStereoWorker, DepthFileOfATexturedPlaneHoldsTheTrueDepths)
{
    // The whole per-view chain with the real MRF data computation: photos of
    // a textured plane with exact cameras, the view and four neighbours, one
    // level (at this size a coarser level has too few pixels to seed a finer
    // one; the level chain itself is tested above).
    const int w = 128, h = 96, views = 5;
    const VeskTest::PlaneScene plane = VeskTest::PlaneScene::row(views, w, h, 130.0, 0.6);
    WorkerScene scene(w, h, views);
    for (int v = 0; v < views; ++v) {
        const MobImage<float> grey = plane.image(v);
        MobImage<unsigned char> photo(w, h, 1, 1, 255);
        // Maps grey values from 0..1 to bytes after clamping, because a value outside that range
        // would not fit the byte. 0.5 becomes 127.5 and is rounded to 128.
        for (int i = 0; i < w * h; ++i)
            photo.data()[i] = static_cast<unsigned char>(std::lround(std::clamp(grey.data()[i], 0.0f, 1.0f) * 255.0f));
        const std::string path = scene.temp.path("plane_" + std::to_string(v) + ".png");
        DozuViD::PhotoFile::savePlanar(photo, path);
        auto& camera = scene.cameras[static_cast<std::size_t>(v)];
        plane.applyTo(*camera, v, path);
        // The matrices were taken from the cameras that the constructor built, so they must be
        // renewed once the plane has changed the camera.
        scene.ppms[static_cast<std::size_t>(v)] = camera->getProjectionMatrix();
    }
    const Eigen::MatrixXd sparse = plane.sparsePoints(16);
    scene.points = sparse;
    scene.neighbours.neighbors.assign(views, {});
    scene.neighbours.neighbors[0] = {1, 2, 3, 4};
    scene.neighbours.pointVisibilities.assign(views, {});
    // Every sparse point is entered as seen by every view, in ascending order, which matches the
    // count of 5 per point set below.
    for (int j = 0; j < sparse.cols(); ++j)
        for (auto& list : scene.neighbours.pointVisibilities)
            list.push_back(static_cast<std::uint64_t>(j));
    scene.neighbours.cameraCounts.assign(static_cast<std::size_t>(sparse.cols()), views);
    scene.box = plane.box(0.5);
    scene.parameters.maxResolution = w;
    scene.parameters.minResolution = 48;
    scene.parameters.additionalPyramidLevels = 0;
    scene.parameters.nearZuZPoints = 3;
    scene.parameters.mrfIterations = 10;

    // No data computation is passed, so the worker uses its own. The scene's lists are handed over
    // by address and must be filled by now.
    Worker* worker = new Worker(nullptr, &scene.settings, 0, &scene.cameras, &scene.ppms, &scene.neighbours,
                                &scene.points, &scene.box, scene.parameters, 1, &scene.abortFlag, &scene.pauseFlag);
    const std::string path = worker->depthDataPath();
    EXPECT_TRUE(scene.run(worker));
    VeskBramor::DepthData data;
    ASSERT_EQ(VeskBramor::readDepthData(path, data), VeskBramor::DepthDataStatus::Valid);
    int known = 0, right = 0;
    for (int y = 0; y < data.depths.rows(); ++y)
        for (int x = 0; x < data.depths.cols(); ++x) {
            // Pixels without a score have no depth and are left out of the accuracy count. Written
            // as a negation, the test also skips a NaN.
            if (!(data.scores(y, x) > 0.0f))
                continue;
            ++known;
            // The true depth is asked for in photo pixels, hence the scale: at one level of 128
            // pixels it is 2, and column 10 of the map is column 20 of the photo.
            const double truth = plane.depth(0, x * data.imageScale, y * data.imageScale);
            right += std::abs(data.depths(y, x) - truth) < 0.05 * truth;
        }
    const int pixels = static_cast<int>(data.depths.size());
    // Asks for depth in more than half of the map, so that a handful of good pixels cannot pass
    // the accuracy check alone. A map of 64 by 48 has 3072 pixels and needs more than 1536.
    EXPECT_GT(known, pixels / 2);
    // Within 5 %: the depth bins of this small scene are coarse.
    EXPECT_GT(right, known * 9 / 10) << known << " pixels with depth";
}
