// Colours of dense points from the photographs of the cameras that see
// them: the mean of the valid samples; samples outside a photograph are no
// colour.
#include "CloudTestSupport.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// A camera at the origin looking along +z at a uniform 40 x 30 photo.
Pointer0<DozuViD::Camera> photoCamera(const std::string& file, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const unsigned int w = 40, h = 30;
    MobImage<unsigned char> image(w, h, 3, 1, 255);
    for (unsigned int i = 0; i < w * h; ++i) {
        image.mData[i] = r;
        image.mData[w * h + i] = g;
        image.mData[2 * w * h + i] = b;
    }
    EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(image, file));
    Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(file));
    camera->setName(file);
    camera->setCalibration(Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
    Eigen::MatrixXd P(3, 4);
    P << 100, 0, 20, 0, 0, 100, 15, 0, 0, 0, 1, 0;
    camera->setProjectionMatrix(P);
    return camera;
}

// The point that projects to pixel (u, v) at depth 2.
Eigen::Vector3d at(double u, double v) { return {(u - 20) * 2.0 / 100, (v - 15) * 2.0 / 100, 2.0}; }

} // namespace

TEST(StereoPointCloudAttributes, ColoursAreTheMeanOfValidSamples)
{
    VeskTest::LogCapture log;
    VeskTest::TempFolder dir("colours");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    StereoPointCloud cloud;
    cloud.cameras() = {photoCamera(dir.path("a.png"), 100, 50, 0), photoCamera(dir.path("b.png"), 201, 50, 1)};
    cloud.setSettings(&settings);
    cloud.positions().resize(3, 4);
    cloud.positions().col(0) = at(10, 10); // both cameras
    cloud.positions().col(1) = at(12, 12); // camera b only
    cloud.positions().col(2) = at(80, 10); // outside both photographs
    cloud.positions().col(3) = at(5, 5);   // no camera
    cloud.colors() = StereoPointCloud::Matrix3Xb::Constant(3, 4, 7);
    cloud.visibility() = {{Entry{0, 255}, Entry{1, 255}}, {Entry{1, 255}}, {Entry{0, 255}, Entry{1, 255}}, {}};
    // One densification point beside point 1 and one outside: the first is
    // sampled at its own projection through its parent's cameras.
    cloud.densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud.mainFrame());
    cloud.densificationPositions().resize(3, 2);
    cloud.densificationPositions().setCol(0, at(13, 13));
    cloud.densificationPositions().setCol(1, at(90, 10));
    cloud.densificationParents() = {1, 2};
    cloud.computeColors();
    ASSERT_EQ(cloud.colors().cols(), 4);
    ASSERT_EQ(cloud.densificationColors().cols(), 2);
    using Rgb = Eigen::Matrix<std::uint8_t, 3, 1>;
    EXPECT_EQ(Rgb(cloud.colors().col(0)), Rgb(150, 50, 0));
    EXPECT_EQ(Rgb(cloud.colors().col(1)), Rgb(201, 50, 1));
    EXPECT_EQ(Rgb(cloud.colors().col(2)), Rgb(7, 7, 7)); // kept, never averaged with -1
    EXPECT_EQ(Rgb(cloud.colors().col(3)), Rgb(0, 0, 0));
    EXPECT_EQ(Rgb(cloud.densificationColors().col(0)), Rgb(201, 50, 1));
    EXPECT_EQ(Rgb(cloud.densificationColors().col(1)), Rgb(0, 0, 0)); // had no colour before
    EXPECT_TRUE(log.contains("2 points have no valid colour sample and keep their colour."));
}
