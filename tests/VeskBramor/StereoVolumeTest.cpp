/*
 * Checks the voting volume from its grid up to a whole run from depth files to points. Where
 * samples are fed by hand through addSample, computeInliers must turn the votes into confidences
 * before getPoints filters by confidence and camera count. The file-based test leaves that
 * sequence to computePoints, which looks in a folder for a depth file for each camera. Samples
 * name a camera by its index in the list given to the volume.
 */
#include "VeskBramor/StereoVolume.h"

#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::StereoVolume;
using VeskBramor::VolumePoint;
using VeskCore::Pointer0;

StereoVolume::CameraList someCameras(int n)
{
    StereoVolume::CameraList cameras;
    for (int i = 0; i < n; ++i)
        cameras.push_back(Pointer0<DozuViD::Camera>(new DozuViD::Camera));
    return cameras;
}

TEST(StereoVolume, GridOverTheBox)
{
    VeskCore::SettingsXml settings;
    StereoVolume volume(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(11, 7, 5), 512, someCameras(1), &settings, nullptr);
    // The longest side sets the scale: 512 cells over 10 units give 51.2 cells per unit. The other
    // sides share it, 5 units giving 256 cells and 2 units 102.4, which is rounded up to 103.
    EXPECT_FLOAT_EQ(volume.getScale(), 51.2f);
    EXPECT_FLOAT_EQ(volume.getCellSize(), 1.0f / 51.2f);
    EXPECT_EQ(volume.gridSize(0), 512u);
    EXPECT_EQ(volume.gridSize(1), 256u);
    EXPECT_EQ(volume.gridSize(2), 103u);
    EXPECT_EQ(volume.getBlockCount(), 1u);
    EXPECT_STREQ(volume.getClassId()->mName, "VeskBramor.StereoVolume");
}

TEST(StereoVolume, VotesOfACell)
{
    VeskCore::SettingsXml settings;
    const StereoVolume::CameraList cameras = someCameras(8);
    StereoVolume volume(Eigen::Vector3d::Zero(), Eigen::Vector3d(10, 10, 10), 100, cameras, &settings, nullptr);
    // Cell (2, 3, 4) is [0.2, 0.3) x [0.3, 0.4) x [0.4, 0.5).
    volume.addSample(Eigen::Vector3f(0.202f, 0.35f, 0.45f), 1.0f, 7, 0);
    volume.addSample(Eigen::Vector3f(0.206f, 0.35f, 0.45f), 3.0f, 2, 0);
    volume.addSample(Eigen::Vector3f(0.21f, 0.35f, 0.45f), 0.5f, 5, 0);
    volume.addSample(Eigen::Vector3f(0.21f, 0.35f, 0.45f), 2.0f, 5, 0);
    volume.addSample(Eigen::Vector3f(-0.5f, 0.35f, 0.45f), 1.0f, 1, 0); // outside the box: no cell
    // A reference into the volume's grid, so the checks after computeInliers see the rewritten
    // cell values without fetching them again.
    const auto& cells = volume.grid()->getCells();
    ASSERT_EQ(cells.size(), 1u);
    const VeskBramor::GridCell& c = cells[0];
    // Before computeInliers the value sums every sample's score, 1 + 3 + 0.5 + 2 = 6.5, both
    // samples of camera 5 included. The cameras are listed by ascending index, not by order of
    // voting.
    EXPECT_FLOAT_EQ(c.value, 6.5f);
    ASSERT_EQ(c.cameraCount(), 3);
    EXPECT_EQ(c.cameras()[0], 2);
    EXPECT_EQ(c.cameras()[1], 5);
    EXPECT_EQ(c.cameras()[2], 7);
    EXPECT_EQ(c.scores()[1], 2.0f); // the best of camera 5's two samples

    // Scores 1 and 3 at fractions 0.2 and 0.6 of a cell: the mean 0.5.
    StereoVolume two(Eigen::Vector3d::Zero(), Eigen::Vector3d(10, 10, 10), 10, cameras, &settings, nullptr);
    two.addSample(Eigen::Vector3f(0.2f, 0.5f, 0.5f), 1.0f, 0, 0);
    two.addSample(Eigen::Vector3f(0.6f, 0.5f, 0.5f), 3.0f, 1, 0);
    // The score-weighted mean is (0.2 * 1 + 0.6 * 3) / 4 = 0.5, and the offset is stored as a
    // scaled integer in which half a cell is about 32767.
    EXPECT_NEAR(two.grid()->getCells()[0].offset[0], 32767, 2);

    // Confidence = the sum of the cameras' best scores; a single-camera
    // cell needs no second camera unless asked.
    volume.computeInliers(&settings, nullptr, 0);
    EXPECT_FLOAT_EQ(cells[0].value, 3.0f + 2.0f + 1.0f);
    const std::vector<VolumePoint> points = volume.getPoints(0.0f, 0);
    ASSERT_EQ(points.size(), 1u);
    // All four samples weigh in the position, so camera 5 counts with 0.5 + 2 = 2.5 although it
    // adds only 2 to the confidence. The offset is 0.45 / 6.5 of a 0.1 cell, so x is near 0.2069.
    EXPECT_NEAR(points[0].x, 0.2 + 0.1 * (0.02 * 1 + 0.06 * 3 + 0.1 * 2.5) / 6.5, 1e-4);
    ASSERT_EQ(points[0].visibility.size(), 3u);
    EXPECT_EQ(points[0].visibility[0].first, cameras[2].get());
    EXPECT_TRUE(volume.getPoints(6.5f, 0).empty());
    EXPECT_TRUE(volume.getPoints(0.0f, 4).empty());
}

TEST(StereoVolume, FinerLevelVotesOnlyNearPreviousPoints)
{
    VeskCore::SettingsXml settings;
    StereoVolume volume(Eigen::Vector3d::Zero(), Eigen::Vector3d(10, 10, 10), 100, someCameras(2), &settings, nullptr);
    volume.setHasPreviousLevel(true);
    VolumePoint previous;
    previous.x = 5.05f;
    previous.y = 5.05f;
    previous.z = 5.05f;
    ASSERT_TRUE(volume.seedFromPoints({previous}, 0));
    // The point lies in cell 50 on each axis; seeding adds that cell and its direct neighbours, 3
    // * 3 * 3 = 27 entries.
    EXPECT_EQ(volume.grid()->getCells().size(), 27u);
    volume.addSample(Eigen::Vector3f(5.15f, 5.05f, 4.95f), 1.0f, 0, 0); // a seeded neighbour
    volume.addSample(Eigen::Vector3f(5.35f, 5.05f, 5.05f), 1.0f, 1, 0); // two cells away: dropped
    // The first sample falls in cell (51, 50, 49) of the seeded block and adds one entry. The
    // second falls in cell 53 along x, past the last seeded cell 51, and adds none.
    EXPECT_EQ(volume.grid()->getCells().size(), 28u);
    volume.computeInliers(&settings, nullptr, 0);
    const std::vector<VolumePoint> points = volume.getPoints(0.0f, 0);
    ASSERT_EQ(points.size(), 1u); // seed-only cells drop to 0 and stay out
    EXPECT_NEAR(points[0].x, 5.15f, 0.01f);
}

TEST(StereoVolume, FusesDepthFilesAndReportsBadOnes)
{
    // Three cameras look down at the plane z = 0 of a 2 x 2 x 0.5 box.
    VeskTest::TempFolder tmp("volume");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    settings.setValue("Stereo", "ManualNCCThreshold", 0.1);
    StereoVolume::CameraList cameras;
    for (int i = 0; i < 4; ++i)
        cameras.push_back(CloudTest::lookAt(Eigen::Vector3d(0.3 * i - 0.4, 0.2, 3.0), Eigen::Vector3d(0, 0, 0), 400,
                                            160, 120));
    Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    DozuViD::Point* anchor = new DozuViD::Point;
    anchor->getPosition() = Eigen::MatrixXd::Zero(3, 1);
    cloud->addPoint(anchor);
    for (auto& c : cameras)
        c->addPoint(anchor, Eigen::Vector2d(80, 60));
    // One point spans no volume, so the box is set by hand. Its longest side is 2, so 64 cells
    // give a cell size of 2 / 64 = 0.03125, the tolerance for z below.
    cloud->getBoundingBox().setCorners(Eigen::Vector3d(-1, -1, -0.25), Eigen::Vector3d(1, 1, 0.25));

    // Cameras 0 and 1 write plane depths at half resolution, camera 2 a
    // truncated file, camera 3 none.
    for (int i = 0; i < 2; ++i) {
        const DozuViD::Camera& c = *cameras[static_cast<std::size_t>(i)];
        VeskBramor::DepthData d;
        d.imageScale = 2.0f;
        d.scores = Eigen::MatrixXf::Constant(60, 80, 0.8f);
        d.depths.resize(60, 80);
        const Eigen::Matrix3d Minv = c.getProjectionMatrix().leftCols(3).inverse();
        const Eigen::Vector3d centre = c.getCenter();
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const Eigen::Vector3d ray = Minv * Eigen::Vector3d(2.0 * x, 2.0 * y, 1.0);
                // A point on the ray is centre + depth * ray; setting its z to 0 gives this depth.
                // The pixel is doubled above because the map has half the photograph's resolution,
                // while the projection matrix works in full-size pixels.
                d.depths(y, x) = static_cast<float>(-centre.z() / ray.z());
            }
        ASSERT_TRUE(VeskBramor::writeDepthData(VeskBramor::depthDataFileName(tmp.path(""), i, c), d));
    }
    const std::string third = VeskBramor::depthDataFileName(tmp.path(""), 2, *cameras[2]);
    ASSERT_TRUE(VeskBramor::writeDepthData(third, VeskBramor::DepthData{2.0f, Eigen::MatrixXf::Ones(60, 80),
                                                                        Eigen::MatrixXf::Ones(60, 80)}));
    std::filesystem::resize_file(third, 1000);

    VeskTest::LogCapture log;
    StereoVolume volume(cloud->getBoundingBox().min, cloud->getBoundingBox().max, 64, cameras, &settings, nullptr);
    const std::atomic<bool> off{false};
    const std::vector<VolumePoint> points = volume.computePoints(&settings, cloud, tmp.path(""), &off, &off, {});
    ASSERT_GT(points.size(), 200u);
    int twoCameras = 0;
    for (const VolumePoint& p : points) {
        EXPECT_NEAR(p.z, 0.0f, volume.getCellSize()) << p.x << " " << p.y;
        twoCameras += p.visibility.size() == 2;
    }
    // Only cameras 0 and 1 supply usable depths, so two is the most a point can have. A majority
    // of such points shows that both cameras' votes meet in the same cells.
    EXPECT_GT(twoCameras, static_cast<int>(points.size()) / 2);
    // computePoints leaves no grid behind, so cells cannot be read through grid() afterwards.
    EXPECT_EQ(volume.grid(), nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find("Error reading bin file " + third), std::string::npos);
    EXPECT_NE(text.find("Warning: " + VeskBramor::depthDataFileName(tmp.path(""), 3, *cameras[3]) +
                        " not found or corrupted."),
              std::string::npos);

    // No file at all for the block: the voting fails.
    VeskTest::TempFolder empty("volume-empty");
    StereoVolume none(cloud->getBoundingBox().min, cloud->getBoundingBox().max, 64, cameras, &settings, nullptr);
    EXPECT_TRUE(none.computePoints(&settings, cloud, empty.path(""), &off, &off, {}).empty());
    EXPECT_NE(log.text().find("Error during MVS Voting. Aborting."), std::string::npos);
}

} // namespace
