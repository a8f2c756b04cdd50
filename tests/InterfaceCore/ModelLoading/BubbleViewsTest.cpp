// The cube views of a posed scan: face size, calibration and neighbours of
// the cameras, where each camera looks and stands, the file names of a
// second import, and the grey and unposed cases.
#include <filesystem>

#include <CImg.h>
#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/ModelLoading/BubbleViews.h"
#include "VeskIO/MeshReader.h"
#include "support/TempFolder.h"

namespace {

// The rotation takes world to camera coordinates, so its rows are the camera axes seen in the
// world. Row 2 is the optical axis.
Eigen::Vector3d viewingDirection(const DozuViD::Camera& camera) { return camera.getRotation().row(2).transpose(); }
// Row 1 is the image's y axis, which points down the picture.
Eigen::Vector3d downDirection(const DozuViD::Camera& camera) { return camera.getRotation().row(1).transpose(); }

TEST(BubbleViewsTest, LargePanoramaGivesSixCalibratedLinkedCamerasAtTheStation)
{
    VeskTest::TempFolder dir("bubble");
    VeskIO::MeshReader reader;
    reader.getTextureImage().assign(10000, 5000, 1, 3, 90);
    Eigen::MatrixXd pose = Eigen::MatrixXd::Identity(4, 4);
    // The last column of the pose is the station. All six cameras must stand there, since the
    // faces of one panorama share a centre.
    pose.block<3, 1>(0, 3) = Eigen::Vector3d(10, -4, 2);
    reader.getScanPose() = pose;

    const BubbleViews::CameraList cameras = BubbleViews::create(dir.dir().string() + "/", "scan", reader);
    ASSERT_EQ(cameras.size(), 6u);
    const char* names[6] = {"Front", "Right", "Back", "Left", "Up", "Down"};
    // Same order as the names. The pose has no rotation, so Front looks along +y and Right along
    // +x of the world.
    const Eigen::Vector3d looks[6] = {Eigen::Vector3d::UnitY(),  Eigen::Vector3d::UnitX(),  -Eigen::Vector3d::UnitY(),
                                      -Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitZ(),  -Eigen::Vector3d::UnitZ()};
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(cameras[k]) << k;
        const DozuViD::Camera& camera = *cameras[k];
        EXPECT_EQ(camera.getName(), std::string("scan - ") + names[k] + ".jpg");
        // 3333 is a third of the panorama's 10000 pixels, rounded down. The principal point
        // follows as (3333 - 1) / 2 = 1666.
        EXPECT_EQ(camera.getWidth(), 3333u);
        const Eigen::Vector2d pp = camera.getCalibration()->getPrincipalPoint();
        EXPECT_EQ(pp, Eigen::Vector2d(1666, 1666));
        // A focal length of half the side, 3333 / 2, gives a field of view of 90 degrees, which is
        // what lets six faces close the cube without gaps.
        EXPECT_NEAR(camera.getCalibration()->getFocals()(0), 1666.5, 0.01);
        EXPECT_EQ(camera.getNeighbors().size(), 5u);
        EXPECT_TRUE(viewingDirection(camera).isApprox(looks[k], 1e-9)) << k;
        // Up and Down look along the z axis, so their image cannot have -z as its downward
        // direction.
        if (k < 4)
            EXPECT_TRUE(downDirection(camera).isApprox(-Eigen::Vector3d::UnitZ(), 1e-9)) << k;
        EXPECT_TRUE(camera.getCenter().head<3>().isApprox(Eigen::Vector3d(10, -4, 2), 1e-9)) << k;
        std::uint32_t w = 0, h = 0;
        // Reads the size back from the written file, so the camera's width is not merely compared
        // with itself.
        DozuViD::PhotoFile::decodeSize(camera.getImagePath(), w, h);
        EXPECT_EQ(w, 3333u);
        EXPECT_EQ(h, 3333u);
    }
}

TEST(BubbleViewsTest, GreyWithoutImageNumberedNamesAndUnposedScans)
{
    VeskTest::TempFolder dir("bubble");
    const std::string folder = dir.dir().string() + "/";
    VeskIO::MeshReader reader;
    // Calling assign without arguments empties the image. The views are still made then, as small
    // faces of uniform grey.
    reader.getTextureImage().assign();
    reader.getScanPose() = Eigen::MatrixXd::Identity(4, 4);
    const BubbleViews::CameraList first = BubbleViews::create(folder, "scan", reader);
    ASSERT_EQ(first.size(), 6u);
    const MobImage<unsigned char> face = DozuViD::PhotoFile::decodePlanar(folder + "scan - Front.jpg");
    ASSERT_EQ(face.mWidth, 20u);
    ASSERT_EQ(face.mDepth, 3u);
    // JPEG is lossy, hence the tolerance of 2 around the grey value 64.
    for (std::size_t i = 0; i < face.elementCount(); ++i)
        ASSERT_NEAR(face.mData[i], 64, 2) << i;

    // The names are taken by the first run, so the new files get the prefix "2 - ". The camera
    // names stay without it, so name and file name may differ.
    const BubbleViews::CameraList second = BubbleViews::create(folder, "scan", reader);
    ASSERT_TRUE(second[0]);
    EXPECT_EQ(second[0]->getImagePath(), folder + "2 - scan - Front.jpg");
    EXPECT_EQ(second[0]->getName(), "scan - Front.jpg");
    EXPECT_TRUE(std::filesystem::exists(folder + "2 - scan - Down.jpg"));

    // A pose that is not 4 x 4 counts as no pose: the list is empty and nothing is written.
    reader.getScanPose() = Eigen::MatrixXd::Identity(3, 4);
    EXPECT_TRUE(BubbleViews::create(folder, "other", reader).empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "other - Front.jpg"));

    // An unwritable folder: no cameras, and no crash.
    reader.getScanPose() = Eigen::MatrixXd::Identity(4, 4);
    // Unlike the unposed case, the list keeps its six places and each is null, so a caller has to
    // test the entries and not just the size.
    const BubbleViews::CameraList none = BubbleViews::create(folder + "missing/", "scan", reader);
    ASSERT_EQ(none.size(), 6u);
    for (const auto& camera : none)
        EXPECT_FALSE(camera);
}

} // namespace
