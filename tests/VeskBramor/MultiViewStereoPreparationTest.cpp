/*
 * Checks the steps that prepare a dense reconstruction, namely projection matrices, point lists,
 * boxes and neighbour cameras, and the two reports on devices and settings. The scene gives each
 * point a known set of cameras, so the expected list sizes and counts can be worked out by hand.
 * The first test calls the four preparation steps in sequence on one object and then reads their
 * results through the getters. The others check that an empty camera list or an abort makes steps
 * return false, and that the reports follow settings changed after the object was built.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CloudTestSupport.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using VeskBramor::MultiViewStereo;
using VeskCore::Pointer0;

namespace {

// Four cameras around the unit sphere; point j is seen by the cameras whose
// bits are set in seenBy[j % 4]. Two far outliers seen by two cameras widen
// the stored box but not the robust one.
struct Scene {
    VeskCore::SettingsXml settings;
    MultiViewStereo::CameraList cameras;
    Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};

    Scene()
    {
        BramorEngine::setDefaultDenseSettings(&settings);
        VeskBramor::DepthMapParameters::registerDefaults(settings);
        for (int i = 0; i < 4; ++i) {
            // Quarter turns: the cameras stand at 0, 90, 180 and 270 degrees, 4 from the z axis
            // and at height 1.
            const double a = M_PI / 2 * i;
            cameras.push_back(CloudTest::lookAt(Eigen::Vector3d(4 * std::cos(a), 4 * std::sin(a), 1), Eigen::Vector3d::Zero()));
        }
        const Eigen::Matrix3Xd p = CloudTest::spherePoints(200);
        // Bit i stands for camera i. With 200 points each mask serves 50 of them, so camera 0 sees
        // all 200 and camera 3 only the 50 with j % 4 == 3.
        const int seenBy[4] = {0b0001, 0b0011, 0b0111, 0b1111};
        for (int j = 0; j < p.cols(); ++j)
            add(p.col(j), seenBy[j % 4]);
        // The outliers get the indices 200 and 201, after the sphere points. Cameras 0 and 1 see
        // the first, cameras 2 and 3 the second.
        add(Eigen::Vector3d(30, 0, 0), 0b0011);
        add(Eigen::Vector3d(-30, 0, 0), 0b1100);
        // Set by hand to reach both outliers along x while staying at the sphere's size along y
        // and z.
        cloud->getBoundingBox() = VeskCore::AABB(Eigen::Vector3d(-30, -1, -1), Eigen::Vector3d(30, 1, 1));
    }
    // Adds a point seen by the cameras whose bits are set in mask. Points keep the order of the
    // calls, and the tests use that order as the point index.
    void add(const Eigen::Vector3d& x, int mask)
    {
        auto* point = new DozuViD::Point;
        point->setPosition(x(0), x(1), x(2));
        for (int i = 0; i < 4; ++i)
            if (mask & (1 << i))
                point->addCamera(cameras[i].get());
        cloud->addPoint(point);
    }
};

} // namespace

TEST(MultiViewStereoPreparation, BuildsMatricesListsBoxesAndNeighbours)
{
    Scene scene;
    // A copy, not a reference: the box is compared with this state after the steps have run.
    const VeskCore::AABB before = scene.cloud->getBoundingBox();
    MultiViewStereo mvs(&scene.settings, nullptr, scene.cameras, scene.cloud, false);
    ASSERT_TRUE(mvs.preparePPMs());
    ASSERT_TRUE(mvs.preparePointData());
    ASSERT_TRUE(mvs.prepareBoundingBox());
    ASSERT_TRUE(mvs.computeNeighborCameras());

    ASSERT_EQ(mvs.getPPMs().size(), 4u);
    EXPECT_TRUE(mvs.getPPMs()[2].isApprox(scene.cameras[2]->getProjectionMatrix()));
    // 200 sphere points and the two outliers. Points seen by one camera keep their column here
    // although they are in no list, so list entries can index the columns directly.
    ASSERT_EQ(mvs.getSparsePoints().cols(), 202);
    EXPECT_TRUE(mvs.getSparsePoints().col(200).isApprox(Eigen::Vector3d(30, 0, 0)));
    // Points seen by camera 0 alone (j % 4 == 0) are in no list.
    const auto& lists = mvs.getPointVisibilities();
    ASSERT_EQ(lists.size(), 4u);
    for (const auto& list : lists) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        for (std::uint64_t j : list)
            EXPECT_TRUE(j >= 200 || j % 4 != 0) << j;
    }
    EXPECT_EQ(lists[0].size(), 150u + 1u); // j % 4 in {1, 2, 3} and the +x outlier
    // The 50 points with j % 4 == 3 and the outlier at -x, whose mask 0b1100 includes camera 3.
    EXPECT_EQ(lists[3].size(), 50u + 1u);

    // The stored box comes back bit for bit; the extended box also covers
    // the robust box of the points seen by three or more cameras.
    const VeskCore::AABB& after = scene.cloud->getBoundingBox();
    // Compares the bytes, since a box that was changed and then computed back could differ in the
    // last bits and still pass a comparison with a tolerance.
    EXPECT_EQ(std::memcmp(before.min.data(), after.min.data(), 3 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(before.max.data(), after.max.data(), 3 * sizeof(double)), 0);
    const VeskBramor::StereoBox& s = mvs.getSparseBox();
    const VeskBramor::StereoBox& e = mvs.getExtendedBox();
    // Rows are the axes x, y and z; column 0 holds the minimum and column 1 the maximum.
    EXPECT_EQ(s(0, 0), -30);
    EXPECT_EQ(s(0, 1), 30);
    EXPECT_EQ(e(0, 0), -30); // the robust box lies inside along x
    EXPECT_EQ(e(0, 1), 30);
    EXPECT_LT(e(2, 0), -1.0); // sphere points reach z = -1, widened by 2.5 %
    EXPECT_GT(e(2, 1), 1.0);

    const auto& n = mvs.getNeighborData();
    ASSERT_EQ(n.neighbors.size(), 4u);
    // Point 1 has mask 0b0011 and so two cameras. Point 0 is seen by camera 0 alone and counts as
    // 0, not 1, in line with its absence from the lists.
    EXPECT_EQ(n.cameraCounts[1], 2);
    EXPECT_EQ(n.cameraCounts[0], 0);
    EXPECT_EQ(n.neighbors[0].size(), 3u);
}

TEST(MultiViewStereoPreparation, EmptyCameraListAndAbortStopTheSteps)
{
    Scene scene;
    {
        VeskTest::LogCapture log;
        MultiViewStereo mvs(&scene.settings, nullptr, {}, scene.cloud, false);
        // The constructor reports the bad input but does not throw; the steps then refuse to run.
        EXPECT_NE(log.text().find("Invalid MultiViewStereo Input"), std::string::npos);
        EXPECT_FALSE(mvs.preparePPMs());
        EXPECT_FALSE(mvs.preparePointData());
    }
    VeskTest::LogCapture log;
    MultiViewStereo mvs(&scene.settings, nullptr, scene.cameras, scene.cloud, false);
    mvs.abort();
    EXPECT_FALSE(mvs.preparePPMs());
    EXPECT_FALSE(mvs.prepareBoundingBox());
    // The step logs its heading even when it gives up, so the log shows where the abort took
    // effect.
    EXPECT_NE(log.text().find("Prepare PPMs...\n"), std::string::npos);
    EXPECT_NE(log.text().find("Ovt Dorneth aborted!"), std::string::npos);
}

TEST(MultiViewStereoReports, DevicesInListOrderAndSettingsOnlyWhenVerbose)
{
    Scene scene;
    Platform::Device::EmulatedConfig config;
    config.deviceCount = 2;
    Platform::Device::EmulatedBackend& backend = Platform::Device::useEmulatedBackend(config);
    backend.properties(1).clockRate = 1500000;
    // The cast comes before the shift because 4096 << 20 is 2 to the power 32, too large for a 32
    // bit int. The report shows it as 4096 Mb.
    backend.setTotalMemory(1, std::size_t(4096) << 20);
    MultiViewStereo mvs(&scene.settings, nullptr, scene.cameras, scene.cloud, false);

    // Each expected text has to occur in the log line with the same index. A blank list, and one
    // with only unknown indices or words, must log nothing; "1 0" must name device 1 first.
    struct Case {
        const char* list;
        std::vector<std::string> expected;
    } cases[] = {
        {" ", {}},
        {"7 -1 x", {}},
        {"1 0", {"Selected CUDA Device(s): ", "    " + std::string(backend.properties(1).name),
                 "    ClockRate: 1500000 Khz - Memory: 4096 Mb - Cuda Capabilities: " +
                     std::to_string(backend.properties(1).major) + "." + std::to_string(backend.properties(1).minor),
                 "    " + std::string(backend.properties(0).name)}},
    };
    for (const Case& c : cases) {
        // Changed after mvs was built, so the report has to read the list from the settings when
        // it is called.
        scene.settings.setValue("Cuda", "DeviceList", std::string(c.list));
        VeskTest::LogCapture log;
        EXPECT_TRUE(mvs.reportCudaDevices());
        const auto lines = log.lines();
        // Stops the test if lines are missing, because the loop below indexes lines by the
        // expected entries.
        ASSERT_GE(lines.size() + 1, c.expected.size() + 1) << c.list;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << c.list << ": " << lines[i];
        // The list "1 0" gives five lines, a heading and two for each device; the second line of
        // device 0 is only counted, not compared.
        if (c.expected.empty())
            EXPECT_TRUE(lines.empty()) << c.list;
        else
            EXPECT_EQ(lines.size(), 5u);
    }
    Platform::Device::useNoneBackend();

    {
        VeskTest::LogCapture log;
        EXPECT_TRUE(mvs.reportSettings());
        EXPECT_TRUE(log.lines().empty());
    }
    scene.settings.setValue("Stereo", "VerboseOutput", true);
    VeskTest::LogCapture log;
    EXPECT_TRUE(mvs.reportSettings());
    const auto lines = log.lines();
    // 23 lines: index 0, the 19 settings at 1 to 19, two more at 20 and 21, and the box at 22. A
    // setting added to the report shifts the indices used below.
    ASSERT_EQ(lines.size(), 1u + 19u + 2u + 1u);
    EXPECT_NE(lines[4].find("UseRectification: 0"), std::string::npos);
    EXPECT_NE(lines[19].find("ManualNCCThreshold: "), std::string::npos);
    EXPECT_NE(lines[21].find("Bounding Volume: "), std::string::npos);
    const std::string& last = lines[22];
    // No preparation step runs in this test, yet the numbers are those the scene stored in the
    // cloud. The line ends with a space, which the next check includes.
    EXPECT_NE(last.find("X = [ -30, 30 ] Y = [ -1, 1 ] Z = [ -1, 1 ] "), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.size() - 3), " ] ");
}
