// Photometric weights of dense observations from rendered photographs of a
// textured plane: agreeing views give full weight, a view with inverted
// contrast none; a window at an image border leaves its weight as it was,
// one on flat texture gives none.
#include "CloudTestSupport.h"

#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/ConfidenceCalculator.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;
using VeskBramor::ConfidenceCalculator;

namespace {

constexpr unsigned kWidth = 160, kHeight = 120;

// Grey texture of the plane z = 0; flat above y = 0.6.
double texture(double x, double y)
{
    if (y > 0.6)
        return 90.0;
    return 128.0 + 50.0 * std::sin(9.0 * x + 2.0 * y) + 40.0 * std::cos(7.0 * y - 3.0 * x);
}

// A camera at (cx, 0, 2) looking straight down, with its photograph of the
// plane (inverted grey levels when `inverted`).
Pointer0<DozuViD::Camera> planeCamera(const std::string& file, double cx, bool inverted)
{
    Eigen::Matrix3d K = intrinsics(100, kWidth, kHeight);
    Eigen::Matrix3d R;
    R << 1, 0, 0, 0, -1, 0, 0, 0, -1;
    const Eigen::Vector3d C(cx, 0, 2);
    Eigen::Matrix<double, 3, 4> P;
    P << K * R, -K * R * C;
    MobImage<unsigned char> image(kWidth, kHeight, 3, 1, 255);
    const Eigen::Matrix3d back = (K * R).inverse();
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x) {
            const Eigen::Vector3d ray = back * Eigen::Vector3d(x, y, 1);
            const Eigen::Vector3d X = C - ray * (C.z() / ray.z());
            double g = texture(X.x(), X.y());
            if (inverted)
                g = 255.0 - g;
            for (int p = 0; p < 3; ++p)
                image.mData[p * kWidth * kHeight + y * kWidth + x] = static_cast<unsigned char>(std::lround(g));
        }
    EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(image, file));
    Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(file));
    camera->setName(file.substr(file.rfind('/') + 1));
    camera->setCalibration(Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
    camera->setProjectionMatrix(Eigen::MatrixXd(P));
    return camera;
}

struct PlaneFixture : ::testing::Test {
    VeskTest::TempFolder dir{"confidence"};
    VeskCore::SettingsXml settings;
    std::vector<Pointer0<DozuViD::Camera>> cameras;
    Pointer0<DozuViD::PointCloud> sparse{new DozuViD::PointCloud};
    Pointer0<StereoPointCloud> dense{new StereoPointCloud};

    PlaneFixture()
    {
        settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
        // Camera 1's photograph has inverted contrast.
        for (int i = 0; i < 3; ++i)
            cameras.push_back(planeCamera(dir.path("view" + std::to_string(i) + ".png"), 0.3 * (i - 1), i == 1));
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                auto* p = new DozuViD::Point;
                const Eigen::Vector3d X(-0.4 + 0.2 * i, -0.4 + 0.2 * j, 0);
                p->getPosition() = X;
                for (auto& c : cameras) {
                    Eigen::Vector2d pixel;
                    c->projectPoint(X, pixel, false);
                    p->addCamera(c.get());
                    c->addPoint(p, pixel);
                }
                sparse->addPoint(p);
            }
        dense->cameras() = cameras;
        dense->setSettings(&settings);
        // 0: textured, seen by all; 1: textured, by cameras 0 and 2;
        // 2: near the left border of camera 0 (u = 3.5 with a = 3);
        // 3: on the flat texture; 4: textured, no entry for camera 0.
        const std::vector<Eigen::Vector3d> points = {
            {0.1, 0.2, 0}, {-0.2, -0.3, 0}, {-0.3 - 1.53, 0.0, 0}, {0.0, 0.8, 0}, {0.2, 0.1, 0}};
        dense->positions().resize(3, static_cast<Eigen::Index>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i)
            dense->positions().col(static_cast<Eigen::Index>(i)) = points[i];
        dense->colors() = StereoPointCloud::Matrix3Xb::Zero(3, 5);
        dense->normals() = StereoPointCloud::Matrix3Xf::Zero(3, 5);
        dense->visibility() = {{Entry{0, 17}, Entry{1, 17}, Entry{2, 17}},
                               {Entry{2, 17}, Entry{0, 17}},
                               {Entry{0, 17}},
                               {Entry{0, 17}, Entry{2, 17}},
                               {Entry{1, 17}, Entry{2, 17}}};
    }

    std::vector<std::vector<int>> weights() const
    {
        std::vector<std::vector<int>> out;
        for (const auto& list : dense->visibility()) {
            out.emplace_back();
            for (const Entry& e : list)
                out.back().push_back(e.weight);
        }
        return out;
    }
};

} // namespace

TEST_F(PlaneFixture, AgreeingViewsGiveFullWeightAndInvertedContrastNone)
{
    VeskTest::LogCapture log;
    ConfidenceCalculator calculator(&settings, nullptr, sparse, dense);
    ASSERT_TRUE(calculator.compute());
    const auto w = weights();
    // Cameras 0 and 2 agree with each other; camera 1's only neighbours
    // correlate at -1 with it.
    EXPECT_GE(w[0][0], 245);
    EXPECT_EQ(w[0][1], 0);
    EXPECT_GE(w[0][2], 245);
    EXPECT_GE(w[1][0], 245);
    EXPECT_GE(w[1][1], 245);
    EXPECT_EQ(w[2][0], 17); // window at the border: unchanged
    EXPECT_EQ(w[3], (std::vector<int>{0, 0})); // flat window: no correlation
    EXPECT_EQ(w[4][0], 0);
    EXPECT_GE(w[4][1], 245);
    EXPECT_TRUE(log.contains("Updating confidence (Camera view1.png)"));
    // Positions, membership and cameras are untouched.
    EXPECT_EQ(dense->visibility()[1][0].camera, 2);
    EXPECT_EQ(dense->positions().col(3), Eigen::Vector3d(0.0, 0.8, 0));
}

TEST_F(PlaneFixture, WithoutNeighboursEveryComparedEntryGetsZero)
{
    settings.setValue("Stereo", "NumberOfNearestCameras", 0);
    ConfidenceCalculator calculator(&settings, nullptr, sparse, dense);
    ASSERT_TRUE(calculator.compute());
    EXPECT_EQ(weights(), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0}, {17}, {0, 0}, {0, 0}}));
}

TEST_F(PlaneFixture, AbortOrNoCameraLeavesTheWeights)
{
    {
        VeskTest::LogCapture log;
        ConfidenceCalculator calculator(&settings, nullptr, sparse, dense);
        calculator.abort();
        EXPECT_FALSE(calculator.compute());
        EXPECT_TRUE(log.contains("Ovt Dorneth aborted!"));
    }
    Pointer0<StereoPointCloud> noCameras(new StereoPointCloud(*dense));
    noCameras->cameras().clear();
    VeskTest::LogCapture log;
    ConfidenceCalculator calculator(&settings, nullptr, sparse, noCameras);
    EXPECT_TRUE(log.contains("Invalid Input"));
    EXPECT_FALSE(calculator.compute());
    EXPECT_EQ(weights(), (std::vector<std::vector<int>>{{17, 17, 17}, {17, 17}, {17}, {17, 17}, {17, 17}}));
}
