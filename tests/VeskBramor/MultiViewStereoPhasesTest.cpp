/*
 * Runs the depth map phase of MultiViewStereo on three small generated photos and checks which
 * views are computed, which depth files are reused, how many views run at once and what an abort
 * does. The scene writes the photos, links cameras and points, and supplies a simple data
 * computation that records its view and returns fixed volumes, so the outcome depends on how the
 * phase picks and schedules views. Depth files go to the scene's temporary folder, which lives as
 * long as the scene; a second run on the same scene therefore meets the files of the first, and
 * the resume test relies on that.
 */
#include "VeskBramor/MultiViewStereo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::MultiViewStereo;
using Worker = VeskBramor::DornethMrfDataCalculatorWorker;

// Three cameras with textured photos around points near the origin that
// every camera sees; a data computation that records the views it runs for.
struct PhaseScene {
    VeskTest::TempFolder temp{"mvs_phases"};
    VeskCore::SettingsXml settings;
    MultiViewStereo::CameraList cameras;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};
    // Guards computed, because the phase may call the data computation from several threads at
    // once.
    std::mutex mutex;
    // A multiset rather than a set, so that a view computed twice shows up as two entries and
    // fails the comparisons.
    std::multiset<std::uint64_t> computed;

    PhaseScene()
    {
        VeskBramor::DepthMapParameters::registerDefaults(settings);
        settings.setValue("Workspace", "TempPath", temp.dir().string() + "/");
        const int width = 96, height = 64;
        for (int i = 0; i < 3; ++i) {
            MobImage<unsigned char> photo(width, height, 1, 1, 255);
            // The remainder keeps the grey value within 0 to 250, so the cast loses nothing; pixel
            // (95, 63) of view 2 gives 1494 % 251 = 239.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    photo(x, y) = static_cast<unsigned char>((x * 7 + y * 13 + i * 5) % 251);
            const std::string path = temp.path("view_" + std::to_string(i) + ".png");
            DozuViD::PhotoFile::savePlanar(photo, path);
            auto camera = CloudTest::lookAt(Eigen::Vector3d(4, i - 1.0, 0.5), Eigen::Vector3d::Zero(), 100, width, height);
            camera->setImagePath(path, width, height);
            camera->setName("view/" + std::to_string(i));
            cameras.push_back(camera);
        }
        for (int k = 0; k < 12; ++k) {
            DozuViD::Point* p = new DozuViD::Point;
            // k / 3 is an integer division: the twelve points form four rows of three in x and y,
            // while z climbs from -0.3 to 0.25.
            p->getPosition() = Eigen::Vector3d(0.1 * (k % 3), 0.1 * (k / 3) - 0.15, 0.05 * k - 0.3);
            for (auto& c : cameras) {
                Eigen::Vector2d pixel;
                // The image point is the true projection, so it agrees with the camera's matrix.
                // The link is then made in both directions, from camera to point and from point to
                // camera.
                c->projectPoint(Eigen::Vector3d(p->getPosition().col(0)), pixel, false);
                c->addPoint(p, pixel);
                p->addCamera(c.get());
            }
            cloud->addPoint(p);
        }
        cloud->getBoundingBox().setCorners(Eigen::Vector3d(-1, -1, -1), Eigen::Vector3d(1, 1, 1));
    }

    // The returned function captures this, so the scene has to outlive every MultiViewStereo that
    // holds it.
    Worker::DataComputation data()
    {
        return [this](Worker& w, const VeskBramor::DepthMapViewParameters& p, const VeskDorneth::IndexList&,
                      const Eigen::Matrix3Xd&, const MobImage<float>&) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                computed.insert(w.cameraIndex());
            }
            const MobImage<float>& image = w.images()[w.cameraIndex()];
            Worker::LevelData out;
            out.status = 0;
            const unsigned W = image.width() / 2, H = image.height() / 2, K = static_cast<unsigned>(p.labels);
            out.scoreVolume = MobImage<float>(W, H, 1, K, -1.0f);
            out.depthVolume = MobImage<float>(W, H, 1, K, -1.0f);
            for (unsigned y = 0; y < H; ++y)
                for (unsigned x = 0; x < W; ++x)
                    for (unsigned k = 0; k < K; ++k) {
                        // The last channel holds the cost term for unknown depth, the others hold
                        // candidates. Scores fall from 0.9 in steps of 0.1, so candidate 0, at
                        // depth 4, is the best one at every pixel.
                        out.scoreVolume(x, y, 0, k) = k + 1 == K ? p.mrfUnknownDataTerm : 0.9f - 0.1f * k;
                        out.depthVolume(x, y, 0, k) = 4.0f + k;
                    }
            // Photo pixels per volume pixel: the volume is half as wide as the level's image, so a
            // 48 pixel wide level of the 96 pixel photo gives 2 * 96 / 48 = 4.
            out.imageScale = 2.0f * static_cast<float>(w.imageSizes()[w.cameraIndex()].first) / image.width();
            return out;
        };
    }

    std::string file(std::size_t i) const
    {
        return VeskBramor::depthDataFileName(temp.dir().string() + "/", i, *cameras[i]);
    }

    // Builds a new MultiViewStereo for each call, so two runs share only the scene, its settings
    // and the files on disk. The summary is copied out because the object ends with this function.
    bool run(const std::vector<std::uint64_t>& indices, MultiViewStereo::DepthMapPhaseSummary* summary = nullptr)
    {
        MultiViewStereo stereo(&settings, nullptr, cameras, cloud, false);
        stereo.setDataComputation(data());
        const bool ok = stereo.computeDepthMaps(indices);
        if (summary)
            *summary = stereo.getDepthMapSummary();
        return ok;
    }
};

TEST(MultiViewStereoPhases, ResumeReusesValidFilesAndRecomputesDamagedOnes)
{
    PhaseScene scene;
    ASSERT_TRUE(scene.run({2, 0, 1}));
    EXPECT_EQ(scene.computed, (std::multiset<std::uint64_t>{0, 1, 2}));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(VeskBramor::checkDepthData(scene.file(i), *scene.cameras[i]), VeskBramor::DepthDataStatus::Valid);

    // A killed run: camera 1's file cut short, camera 2's never written.
    std::filesystem::resize_file(scene.file(1), 100);
    std::filesystem::remove(scene.file(2));
    // Switched on only now, after the first run has written the files that this one is to find.
    scene.settings.setValue("Stereo", "Resume", true);
    scene.computed.clear();
    VeskTest::LogCapture log;
    MultiViewStereo::DepthMapPhaseSummary summary;
    ASSERT_TRUE(scene.run({0, 1, 2}, &summary));
    EXPECT_EQ(scene.computed, (std::multiset<std::uint64_t>{1, 2}));
    EXPECT_EQ(summary.reused, 1);
    EXPECT_EQ(summary.damaged, 1);
    // The damaged view counts twice, once under damaged and once under computed, where it joins
    // the view whose file was removed.
    EXPECT_EQ(summary.computed, 2);
    EXPECT_NE(log.text().find(scene.file(1) + " of camera view/1 is damaged"), std::string::npos);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(VeskBramor::checkDepthData(scene.file(i), *scene.cameras[i]), VeskBramor::DepthDataStatus::Valid);

    // Everything done: no worker runs, the phase still succeeds.
    scene.computed.clear();
    ASSERT_TRUE(scene.run({0, 1, 2}, &summary));
    EXPECT_TRUE(scene.computed.empty());
    EXPECT_EQ(summary.reused, 3);
}

TEST(MultiViewStereoPhases, ViewsRunSideBySideOnTheThreadsAndTheSummaryAddsTheirSteps)
{
    // Without a GPU a view per thread runs at once (at most four, at most
    // the views). Each view's matching waits for that many at once (up to
    // 10 s) and then takes 40 ms; the steps' times add up over the views
    // and never exceed the phase's wall time times the views at once.
    struct Case {
        int threads;
        // The smallest of the thread count, four and the three views: 8 threads give 3.
        int atOnce;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{8, 3}}) {
        SCOPED_TRACE(c.threads);
        PhaseScene scene;
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0, most = 0;
        MultiViewStereo stereo(&scene.settings, nullptr, scene.cameras, scene.cloud, false);
        const Worker::DataComputation data = scene.data();
        stereo.setDataComputation([&](Worker& w, const VeskBramor::DepthMapViewParameters& p,
                                      const VeskDorneth::IndexList& n, const Eigen::Matrix3Xd& x,
                                      const MobImage<float>& prior) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Updated under the lock. The maximum never falls, so once the expected number has
                // met, a later view passes the wait at once; with two at a time the third view
                // runs alone and must not block.
                most = std::max(most, ++running);
                changed.notify_all();
                // The time limit turns too little parallelism into a failed comparison of most
                // below instead of a test that hangs.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return most >= c.atOnce; });
            }
            // Slept without the lock, otherwise the views would take their 40 ms one after the
            // other.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            {
                std::lock_guard<std::mutex> lock(mutex);
                --running;
            }
            return data(w, p, n, x, prior);
        });
        VeskCore::Threads::applyToThisThread(c.threads);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = stereo.computeDepthMaps({0, 1, 2});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Comes before the ASSERT, which leaves the function on failure and would skip this call.
        VeskCore::Threads::applyToThisThread(0);
        ASSERT_TRUE(ok);
        EXPECT_EQ(most, c.atOnce);
        EXPECT_EQ(scene.computed, (std::multiset<std::uint64_t>{0, 1, 2}));
        const MultiViewStereo::DepthMapPhaseSummary& summary = stereo.getDepthMapSummary();
        // Three views of at least 40 ms each, summed over the views however many of them overlap.
        EXPECT_GE(summary.matchingSeconds, 0.12);
        EXPECT_GT(summary.imageSeconds, 0.0);
        EXPECT_GT(summary.labelSeconds, 0.0);
        EXPECT_GT(summary.preparationSeconds, 0.0);
        // Preparation is taken off the wall time first. With three views at once and 0.1 s left,
        // the steps may add up to 0.3 s.
        EXPECT_LE(summary.imageSeconds + summary.matchingSeconds + summary.labelSeconds,
                  (wall - summary.preparationSeconds) * c.atOnce);
    }
}

TEST(MultiViewStereoPhases, OnlyListedOrientedCamerasGetDepthMaps)
{
    PhaseScene scene;
    scene.cameras[1]->clearPoints(); // not oriented
    // View 1 has lost its points, 7 lies beyond the three cameras and 2 is listed twice, which
    // leaves a single computation of view 2. View 0 is usable but not listed.
    ASSERT_TRUE(scene.run({1, 2, 7, 2}));
    EXPECT_EQ(scene.computed, (std::multiset<std::uint64_t>{2}));
    EXPECT_FALSE(std::filesystem::exists(scene.file(0)));
    EXPECT_FALSE(std::filesystem::exists(scene.file(1)));
}

TEST(MultiViewStereoPhases, AbortBeforeTheStartEndsThePhase)
{
    PhaseScene scene;
    MultiViewStereo stereo(&scene.settings, nullptr, scene.cameras, scene.cloud, false);
    stereo.setDataComputation(scene.data());
    // The request is made before either phase starts and must still hold for the second one, so
    // both calls return false.
    stereo.abort();
    VeskTest::LogCapture log;
    EXPECT_FALSE(stereo.computeDepthMaps({0, 1, 2}));
    EXPECT_FALSE(stereo.computePointCloud());
    EXPECT_TRUE(scene.computed.empty());
    EXPECT_NE(log.text().find("Ovt Dorneth aborted!"), std::string::npos);
}

} // namespace
