// The starting calibration of imported photographs: the focal length from
// the EXIF block in every focal-plane unit and from the 35 mm equivalent on
// landscape and upright photos, the guess without one, and the flags that
// let the orientation refine it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoCalibration.h"
#include "support/TestPaths.h"

using DozuViD::ExifFocalLength;

namespace {

std::string exifFixture(const char* name)
{
    return std::string(VESK_TEST_DATA_DIR) + "/exif/" + name;
}

VeskCore::Pointer0<DozuViD::Camera> photo(const char* name)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(exifFixture(name))) << name;
    camera->setName(name);
    return camera;
}

} // namespace

// 35 mm at 4000 pixels per inch, 1574.8 per centimetre and 157.48 per
// millimetre: one focal length of 35 * 4000 / 25.4 pixels.
TEST(PhotoCalibration, FocalPlaneResolutionInEveryUnit)
{
    const double expected = 35.0 * 4000.0 / 25.4;
    for (const char* name : {"focal_inch.jpg", "focal_cm.jpg", "focal_mm.jpg"}) {
        const ExifFocalLength f = DozuViD::exifFocalLength(exifFixture(name), 16, 8);
        EXPECT_EQ(f.source, ExifFocalLength::Source::FocalPlane) << name;
        EXPECT_NEAR(f.pixels, expected, 1e-3 * expected) << name;
    }
    // A unit that is not a length gives no focal length.
    const ExifFocalLength none = DozuViD::exifFocalLength(exifFixture("focal_nounit.jpg"), 16, 8);
    EXPECT_EQ(none.source, ExifFocalLength::Source::None);
    EXPECT_EQ(none.pixels, 0.0);
    // Stored at half the size its EXIF data give: half the pixels per mm.
    const ExifFocalLength resized = DozuViD::exifFocalLength(exifFixture("focal_resized.jpg"), 16, 8);
    EXPECT_NEAR(resized.pixels, expected / 2.0, 1e-3 * expected);
}

// The 35 mm frame's 36 mm side is the photo's long side, whether the photo
// was taken across or upright.
TEST(PhotoCalibration, EquivalentFocalLengthUsesTheLongSide)
{
    const VeskCore::Pointer0<DozuViD::Camera> across = photo("f35_landscape.jpg");
    const VeskCore::Pointer0<DozuViD::Camera> upright = photo("f35_portrait.jpg");
    ASSERT_EQ(across->getWidth(), 16u);
    ASSERT_EQ(upright->getWidth(), 8u);
    ASSERT_EQ(upright->getHeight(), 16u);
    for (const auto& camera : {across, upright}) {
        const ExifFocalLength f =
            DozuViD::exifFocalLength(camera->getImagePath(), camera->getWidth(), camera->getHeight());
        EXPECT_EQ(f.source, ExifFocalLength::Source::Equivalent35mm) << camera->getName();
        EXPECT_DOUBLE_EQ(f.pixels, 72.0 * 16.0 / 36.0) << camera->getName();
    }
    EXPECT_EQ(DozuViD::exifFocalLength(exifFixture("plain.jpg"), 16, 8).source, ExifFocalLength::Source::None);
}

// Known or guessed, the focal length is a start that the orientation
// refines; only a guessed one is autocalibrated.
TEST(PhotoCalibration, ImportedCalibrationsAreRefined)
{
    const auto known = DozuViD::makePhotoCalibration(3072, 2048, 2900.0);
    EXPECT_EQ(known->getFocals()(0), 2900.0);
    EXPECT_EQ(known->getFocals()(1), 2900.0);
    EXPECT_EQ(known->getPrincipalPoint()(0), 1535.5);
    EXPECT_EQ(known->getPrincipalPoint()(1), 1023.5);
    EXPECT_TRUE(known->getAdjustInternalParameters());
    EXPECT_TRUE(known->getUsePrecalibration());
    EXPECT_TRUE(known->getAdjustRadialDistortion());
    EXPECT_FALSE(known->getAdjustTangentialDistortion());
    EXPECT_FALSE(known->isAutocalibrated());
    const auto guessed = DozuViD::makePhotoCalibration(2048, 3072, 0.0);
    EXPECT_EQ(guessed->getFocals()(0), 1.2 * 3072);
    EXPECT_TRUE(guessed->getAdjustInternalParameters());
    EXPECT_TRUE(guessed->getUsePrecalibration());
    EXPECT_TRUE(guessed->isAutocalibrated());
    const std::string warning = DozuViD::guessedFocalWarning("Unknown camera, 2048 x 3072", 2048, 3072);
    EXPECT_EQ(warning.rfind("WARNING: Unknown camera, 2048 x 3072: ", 0), 0u) << warning;
    EXPECT_NE(warning.find("3686.4 px"), std::string::npos) << warning;
    EXPECT_NE(warning.find("being refined"), std::string::npos) << warning;
}

// One calibration per camera model, one warning for the model without a
// focal length, and a given calibration of the photo's size used as it is.
TEST(PhotoCalibration, AssignsOneCalibrationPerModel)
{
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = {photo("plain.jpg"), photo("focal_inch.jpg"),
                                                                 photo("focal_cm.jpg"), photo("plain.jpg")};
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> made;
    const std::vector<std::string> lines = DozuViD::assignPhotoCalibrations(cameras, {}, made);
    ASSERT_EQ(made.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("WARNING: Unknown camera, 16 x 8: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].find("WARNING"), std::string::npos) << lines[1];
    EXPECT_EQ(cameras[0]->getCalibration(), cameras[3]->getCalibration());
    EXPECT_EQ(cameras[1]->getCalibration(), cameras[2]->getCalibration());
    EXPECT_TRUE(cameras[0]->getCalibration()->isAutocalibrated());
    EXPECT_FALSE(cameras[1]->getCalibration()->isAutocalibrated());

    VeskCore::Pointer0<DozuViD::CameraCalibration> given(new DozuViD::CameraCalibration);
    given->setWidth(16);
    given->setHeight(8);
    given->setFocals(20.0, 20.5);
    made.clear();
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> more = {photo("plain.jpg"), photo("f35_portrait.jpg")};
    const std::vector<std::string> second = DozuViD::assignPhotoCalibrations(more, {given}, made);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(more[0]->getCalibration(), given);
    EXPECT_FALSE(given->getAdjustInternalParameters());
    EXPECT_NE(second[0].find("held fixed"), std::string::npos) << second[0];
    EXPECT_NE(more[1]->getCalibration(), given); // 8 x 16: not the given size
}
