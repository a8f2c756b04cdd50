/*
 * Drives the depth-map fusion first in pieces and then as a whole. Hand-made points go straight
 * into partitioning, outlier removal and the file dumps, which need no depth files. The level,
 * abort and progress tests instead write depth maps of a plane scene into a temporary folder,
 * point the settings' TempPath at it and run fuseDepthMaps, then read the summary, the points, the
 * volume, the log or the recorded progress. The fusion gets its inputs by pointer or shared
 * handle, so settings, abort flag and progress recorder are declared before it and outlive it.
 */
#include "VeskBramor/StereoFusion.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "PlaneScene.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::StereoFusion;
using VeskBramor::VolumePoint;
using VeskCore::Pointer0;

// Sets no visibility; tests that need observers add them afterwards.
VolumePoint at(float x, float y, float z, float confidence = 1.0f)
{
    VolumePoint p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.confidence = confidence;
    return p;
}

// A sparse cloud whose box is the unit cube.
Pointer0<DozuViD::PointCloud> unitBoxCloud()
{
    // A single point has no extent, so the corners are set by hand. The partition tests derive
    // their tiles from this box: 1024 bins in tiles of 512 make two tiles per axis, each 0.5 wide.
    Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    DozuViD::Point* p = new DozuViD::Point;
    p->getPosition() = Eigen::MatrixXd::Constant(3, 1, 0.5);
    cloud->addPoint(p);
    cloud->getBoundingBox().setCorners(Eigen::Vector3d::Zero(), Eigen::Vector3d::Ones());
    return cloud;
}

TEST(StereoFusionPartition, TilesWithHaloCopiesAcrossFacesOnly)
{
    VeskCore::SettingsXml settings;
    // There are no cameras and no volume here, so the bounds can come from the cloud's box alone.
    StereoFusion fusion(&settings, nullptr, {}, unitBoxCloud(), nullptr, nullptr);
    // bins 1024, tiles of 512: 2 x 2 x 2 tiles of edge 0.5, margin 2/512 of
    // an edge (0.00195).
    const float near = 0.5f + 0.001f;
    const std::vector<VolumePoint> points = {
        at(0.25f, 0.25f, 0.25f),   // inside tile 0 only
        at(near, 0.25f, 0.25f),    // near the inner face x = 0.5: also in tile 0 along x
        at(near, near, near),      // near a corner: own tile and three face neighbours
        at(1.0f, 0.25f, 0.25f),    // on the box's maximum face: no tile beyond
        at(0.75f, 0.75f, 0.75f, 3.0f),
    };
    std::vector<std::vector<VolumePoint>> tiles;
    std::uint32_t largest = 0;
    fusion.partitionPoints(tiles, points, 1024, 512, largest);
    ASSERT_EQ(tiles.size(), 8u);
    // Tiles are stored with z running fastest and x slowest: (0, 0, 1) is tile 1, (0, 1, 1) is
    // tile 3 and (1, 0, 0) is tile 4.
    const auto index = [](int x, int y, int z) { return static_cast<std::size_t>((x * 2 + y) * 2 + z); };
    std::size_t copies = 0, originals = 0;
    // Each input must turn up exactly once as an original, whatever number of copies it has; the
    // halo mark is what tells the two apart.
    for (const auto& tile : tiles)
        for (const VolumePoint& p : tile)
            (p.isHalo() ? copies : originals) += 1;
    EXPECT_EQ(originals, points.size());
    EXPECT_EQ(copies, 1u + 3u);
    // The point at 0.25 and the copy of the one just past x = 0.5. The corner point sends nothing
    // here, since its own tile (1, 1, 1) shares no face with this one.
    EXPECT_EQ(tiles[index(0, 0, 0)].size(), 1u + 1u);
    EXPECT_EQ(tiles[index(1, 0, 0)].size(), 2u); // the point on the maximum face stays in the last tile
    EXPECT_EQ(tiles[index(1, 1, 1)].size(), 2u);
    // Holds nothing but the corner point's copy across x.
    EXPECT_EQ(tiles[index(0, 1, 1)].size(), 1u);
    EXPECT_EQ(tiles[index(0, 0, 1)].size(), 0u); // diagonal tiles get no copy
    EXPECT_EQ(largest, 2u);

    // Without tiles, one partition of every point.
    fusion.partitionPoints(tiles, points, 512, 512, largest);
    // The vector still holds eight tiles from the first call, so a size of one also shows that
    // partitioning replaces earlier contents.
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].size(), points.size());
}

TEST(StereoFusionPartition, CrowdedTilesAreThinnedToTheirLimit)
{
    VeskCore::SettingsXml settings;
    StereoFusion fusion(&settings, nullptr, {}, unitBoxCloud(), nullptr, nullptr);
    std::vector<VolumePoint> points;
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j)
            points.push_back(at(0.1f + 0.01f * i, 0.1f + 0.01f * j, 0.3f));
    std::vector<std::vector<VolumePoint>> tiles;
    std::uint32_t largest = 0;
    // Limit 2000 x tileBins = 2000 points for tileBins 1.
    fusion.partitionPoints(tiles, points, 1, 1, largest);
    ASSERT_EQ(tiles.size(), 1u);
    // The reported size is the count before thinning, 50 x 50 = 2500, while the tile itself is cut
    // to 2000. Do not take it for the size of the returned tile.
    EXPECT_EQ(largest, 2500u);
    EXPECT_EQ(tiles[0].size(), 2000u);
}

// Cameras on a ring above the plane z = 0, looking at the origin.
BramorEngine::CameraList ringCameras(int n)
{
    // Each camera stands 2 out and 2 up, so it looks down at 45 degrees from about 2.83 away.
    BramorEngine::CameraList cameras;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        cameras.push_back(CloudTest::lookAt(Eigen::Vector3d(2.0 * std::cos(a), 2.0 * std::sin(a), 2.0),
                                            Eigen::Vector3d::Zero()));
    }
    return cameras;
}

TEST(StereoFusionOutliers, IsolatedAndUnsupportedPointsGoHaloCopiesAlways)
{
    VeskCore::SettingsXml settings;
    const BramorEngine::CameraList cameras = ringCameras(6);
    StereoFusion fusion(&settings, nullptr, cameras, unitBoxCloud(), nullptr, nullptr);
    // Cell size 0.01: a 30 x 30 patch of a bumpy surface at the cell
    // spacing, each point seen by every camera.
    fusion.setVolume(new VeskBramor::StereoVolume(Eigen::Vector3d(-0.5, -0.5, -0.5), Eigen::Vector3d(0.5, 0.5, 0.5), 100,
                                                  cameras, &settings, nullptr));
    // An edge of 1.0 over 100 bins. The patch below is spaced by the same 0.01, so its points have
    // neighbours one cell away; a different cell size would change what counts as isolated.
    ASSERT_FLOAT_EQ(fusion.volume()->getCellSize(), 0.01f);
    std::vector<VolumePoint> points;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            const float x = -0.15f + 0.01f * i, y = -0.15f + 0.01f * j;
            VolumePoint p = at(x, y, 0.02f * std::sin(9.0f * x) * std::cos(7.0f * y), 2.0f);
            for (const auto& c : cameras)
                p.visibility.emplace_back(c.get(), 0.9f);
            points.push_back(p);
        }
    // A weak point amid strong ones, an isolated point, and halo copies.
    points[15 * 30 + 15].confidence = 0.1f;
    // Copied from a patch point, so it keeps the strong confidence and all six observers. The
    // patch ends at 0.14 in x and y, which leaves this point 26 cells away on each axis: isolation
    // is the one reason to drop it.
    VolumePoint lonely = points[0];
    lonely.x = 0.4f;
    lonely.y = 0.4f;
    points.push_back(lonely);
    // The copies sit a tenth of a cell above real points, well inside the patch, so they cannot go
    // for being isolated; the halo confidence has to mark them.
    for (int k = 0; k < 40; ++k) {
        VolumePoint halo = points[static_cast<std::size_t>(k)];
        halo.z += 0.001f;
        halo.confidence = VolumePoint::kHaloConfidence;
        points.push_back(halo);
    }
    VeskTest::LogCapture log;
    fusion.removeOutliers(points, false);
    // 900 patch points, the isolated one and 40 halo copies: the initial count includes the
    // copies.
    EXPECT_NE(log.text().find("Outlier Removal Routine. Initial Points: 941"), std::string::npos);
    EXPECT_NE(log.text().find("Final points: "), std::string::npos);
    // Comparing floats exactly works here because the marked values were stored from the same
    // literals.
    for (const VolumePoint& p : points) {
        EXPECT_FALSE(p.isHalo());
        EXPECT_FALSE(p.x == 0.4f && p.y == 0.4f);
        EXPECT_NE(p.confidence, 0.1f);
    }
    // At most 899 originals can remain once the weak one is gone. The lower bound catches a
    // removal that eats into the patch, whose border points have fewer neighbours.
    EXPECT_GT(points.size(), 800u);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_GE(points[i - 1].confidence, points[i].confidence);
}

TEST(StereoFusionOutputs, PlyAndBinaryDumps)
{
    VeskTest::TempFolder tmp("fusion-out");
    VeskCore::SettingsXml settings;
    BramorEngine::CameraList cameras = ringCameras(2);
    cameras[0]->setName("Left/IMG");
    cameras[1]->setCalibration(Pointer0<DozuViD::CameraCalibration>());
    StereoFusion fusion(&settings, nullptr, cameras, unitBoxCloud(), nullptr, nullptr);
    // The confidences span -2 to 2, and red scales over that range: -2 gives 0, 2 gives 255, and 0
    // lies halfway at 127.5, cut to 127.
    std::vector<VolumePoint> points = {at(1, 2, 3, -2.0f), at(4, 5, 6, 2.0f), at(7, 8, 9, 0.0f)};
    points[0].visibility = {{cameras[0].get(), 0.5f}, {cameras[1].get(), 0.25f}};

    fusion.writePointsPly(points, tmp.path("p.ply"));
    const std::string ply = VeskTest::TempFolder::read(tmp.path("p.ply"));
    EXPECT_EQ(ply, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                   "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
                   "1.000000 2.000000 3.000000 0 0 0\n4.000000 5.000000 6.000000 255 0 0\n"
                   "7.000000 8.000000 9.000000 127 0 0\n");
    // Equal confidences leave a range of zero to divide by; the writer is expected to give full
    // red instead.
    std::vector<VolumePoint> same = {at(0, 0, 0, 3.0f), at(1, 1, 1, 3.0f)};
    fusion.writePointsPly(same, tmp.path("same.ply"));
    EXPECT_NE(VeskTest::TempFolder::read(tmp.path("same.ply")).find("0.000000 0.000000 0.000000 255 0 0\n"),
              std::string::npos);

    // One call writes two files: the .ply ending is replaced by .bin for the geometry and by
    // -ex.bin for the cameras and scores.
    fusion.writePointsBinary(points, tmp.path("b-Points.ply"));
    const std::string main = VeskTest::TempFolder::read(tmp.path("b-Points.bin"));
    const std::string extra = VeskTest::TempFolder::read(tmp.path("b-Points-ex.bin"));
    // counts, 2 centres, 3 positions, visibility 2 + 2 x 2 + 2 + 2 bytes
    EXPECT_EQ(main.size(), 8u + 2 * 24 + 3 * 24 + (2 + 4) + 2 + 2);
    // The visibility block starts at byte 128, after 8 bytes of counts, two centres and three
    // positions. Each point stores a 16-bit count followed by 16-bit camera indices, so the first
    // point reads 2, 0, 1 and its second index lies 4 bytes in. Points without observers still
    // take 2 bytes for their zero count.
    std::int16_t count = 0, second = 0;
    std::memcpy(&count, main.data() + 8 + 48 + 72, 2);
    std::memcpy(&second, main.data() + 8 + 48 + 72 + 4, 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(second, 1);
    // per camera 4 + name + 96 + 8 + 40 bytes, scores 2 + 8 + 2 + 2
    EXPECT_EQ(extra.size(), 8u + (4 + 8 + 144) + (4 + 0 + 144) + 14);
    // The name follows 8 bytes of counts and its own 4-byte length, and is written in lower case.
    EXPECT_EQ(extra.substr(12, 8), "left/img");
    // Starts at 1 so that a zero must come from the file. The offset passes the counts, the first
    // camera's 156 bytes, the second's empty name with its length, and the 96 and 8 bytes ahead of
    // the distortion.
    double k1 = 1.0;
    std::memcpy(&k1, extra.data() + 8 + 156 + 4 + 96 + 8, 8);
    EXPECT_EQ(k1, 0.0); // no calibration: zero distortion

    // Just the .ply ending is replaced here; a .bin ending stays and gets the suffix appended.
    fusion.writePointsBinary(points, tmp.path("c.bin"));
    EXPECT_TRUE(std::filesystem::exists(tmp.path("c.bin.bin")));
    EXPECT_TRUE(std::filesystem::exists(tmp.path("c.bin-ex.bin")));
}

} // namespace

namespace {

TEST(StereoFusionLevels, ARejectedFinerLevelKeepsTheCoarserResultAndTheSettings)
{
    // Coarse depth maps give a finer level hardly more points (ratio < 3);
    // sparse points two fine cells off the surface leave the finer level's
    // threshold without a sample, so it comes out empty. Either way the
    // 128-bin level's points stand and the settings are not written.
    const struct {
        const char* name;
        float scale;
        // The box edge is 2, so a fine cell is 2 / 256 = 0.0078 and a height of 0.02 is about 2.6
        // of them, but just 1.3 of the coarse cells. The coarse level can therefore still find
        // samples where the fine one finds none.
        double sparseHeight;
    } cases[] = {{"too few new points", 8.0f, 0.0}, {"empty finer level", 1.0f, 0.02}};
    for (const auto& c : cases) {
        // A folder for each case keeps depth files written at one scale from being read at the
        // other.
        VeskTest::TempFolder tmp(std::string("levels"));
        VeskCore::SettingsXml settings;
        BramorEngine::setDefaultDenseSettings(&settings);
        settings.setValue("Workspace", "TempPath", tmp.path(""));
        settings.setValue("Stereo", "NumberOfBinsMin", 128);
        settings.setValue("Stereo", "NumberOfBins", 256);
        settings.setValue("Stereo", "VisibilityOutlierRejection", false);
        settings.setValue("Stereo", "RawOutput", true);
        // The off-surface case sets no manual threshold, so it must be derived from the sparse
        // points; the other case fixes 0.5 to leave the point ratio as the reason for rejection.
        settings.setValue("Stereo", "ManualNCCThreshold", c.sparseHeight > 0 ? 0.0 : 0.5);
        const VeskTest::PlaneScene::DenseInput scene =
            VeskTest::PlaneScene::threeViewsAbove().denseInput(tmp.path(""), c.scale, c.sparseHeight);
        ASSERT_TRUE(scene.depthFilesWritten) << c.name;

        StereoFusion fusion(&settings, nullptr, scene.cameras, scene.cloud, nullptr, nullptr);
        ASSERT_TRUE(fusion.fuseDepthMaps()) << c.name;
        const VeskBramor::StereoFusionSummary& s = fusion.summary();
        EXPECT_EQ(s.levelsRun, 2) << c.name;
        EXPECT_TRUE(s.finerLevelRejected) << c.name;
        EXPECT_EQ(s.keptBins, 128) << c.name;
        ASSERT_EQ(s.pointsPerLevel.size(), 2u) << c.name;
        EXPECT_GT(s.pointsPerLevel[0], 100u) << c.name;
        EXPECT_EQ(fusion.points().size(), s.pointsPerLevel[0]) << c.name;
        // The volume has to go back along with the points: 2 / 128, not the rejected level's 2 /
        // 256.
        EXPECT_FLOAT_EQ(fusion.volume()->getCellSize(), 2.0f / 128) << c.name;
        EXPECT_EQ(settings.getInt("Stereo", "NumberOfBins"), 256) << c.name;
        // Halving the cell size makes room for about four times as many points on a surface, so a
        // ratio below 3 means the finer level found little new detail.
        if (c.sparseHeight > 0)
            EXPECT_EQ(s.pointsPerLevel[1], 0u);
        else
            EXPECT_LT(s.pointsPerLevel[1], 3 * s.pointsPerLevel[0]);
    }
}

TEST(StereoFusionLevels, AbortEndsTheFusionWithoutPoints)
{
    VeskTest::TempFolder tmp("levels");
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    const VeskTest::PlaneScene::DenseInput scene =
        VeskTest::PlaneScene::threeViewsAbove().denseInput(tmp.path(""), 4.0f, 0.0);
    ASSERT_TRUE(scene.depthFilesWritten);
    // Raised before the fusion starts, so the outcome does not depend on timing or a second
    // thread.
    const std::atomic<bool> abort{true};
    StereoFusion fusion(&settings, nullptr, scene.cameras, scene.cloud, &abort, nullptr);
    VeskTest::LogCapture log;
    EXPECT_FALSE(fusion.fuseDepthMaps());
    // The return value alone would not tell an abort from a failure; the summary does.
    EXPECT_EQ(fusion.summary().termination, VeskBramor::StereoFusionSummary::Termination::Aborted);
    EXPECT_NE(log.text().find("Ovt Dorneth aborted!"), std::string::npos);
}

} // namespace

namespace {

// Each step's ticks and the updates made in it, by text.
class StepRecorder : public VeskCore::ProgressBar {
public:
    struct Step {
        std::string text;
        // Cleaning updates are counted in updates as well, so cleaning is a share of that number
        // and not an addition to it.
        unsigned ticks = 0, updates = 0, cleaning = 0;
    };
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int ticks, const char* text) override
    {
        // The lock lets updates arrive from several threads at once. The test reads steps without
        // it, which is fine once fuseDepthMaps has returned.
        std::lock_guard<std::mutex> guard(mLock);
        steps.push_back({text, ticks, 0, 0});
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char* text) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        // An update ahead of the first announcement gets a nameless step with zero ticks. It is
        // not lost, and the check on the first step's text would then fail.
        if (steps.empty())
            steps.push_back({});
        ++steps.back().updates;
        if (std::string(text) == "Cleaning final point cloud")
            ++steps.back().cleaning;
    }
    void updateGlobal(const char*) override {}
    std::vector<Step> steps;

private:
    std::mutex mLock;
};

// The cleaning of a level moves the percentage through its stages and
// cameras, within the ticks its step announced, and the step reaches its
// end.
TEST(StereoFusionLevels, TheCleaningMovesTheProgressWithinTheAnnouncedTicks)
{
    VeskTest::TempFolder tmp("progress");
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    settings.setValue("Stereo", "NumberOfBinsMin", 128);
    // Equal to the minimum, so there is a single level and the first recorded step belongs to it.
    settings.setValue("Stereo", "NumberOfBins", 128);
    settings.setValue("Stereo", "VisibilityOutlierRejection", true);
    settings.setValue("Stereo", "RawOutput", false);
    const VeskTest::PlaneScene::DenseInput scene =
        VeskTest::PlaneScene::threeViewsAbove().denseInput(tmp.path(""), 8.0f, 0.0);
    StepRecorder progress;
    StereoFusion fusion(&settings, &progress, scene.cameras, scene.cloud, nullptr, nullptr);
    ASSERT_TRUE(fusion.fuseDepthMaps());
    ASSERT_FALSE(progress.steps.empty());
    const StepRecorder::Step& level = progress.steps.front();
    EXPECT_EQ(level.text, "Loading Data");
    // Equality catches both faults: more updates than ticks would run past the end, fewer would
    // leave the step short of it.
    EXPECT_EQ(level.updates, level.ticks);
    // A share of the level's ticks as large as the volume's, one or more per
    // stage and camera.
    EXPECT_GE(level.cleaning, level.ticks / 2);
    EXPECT_GE(level.cleaning, scene.cameras.size() + 3);
}

} // namespace
