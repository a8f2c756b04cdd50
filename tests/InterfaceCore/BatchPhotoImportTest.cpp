// The batch job's photo import: one calibration per camera model, marked
// for the orientation to refine, a warning for a model whose focal length
// had to be guessed, and the calibrations a batch file gives held as given.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoCalibration.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceTestSupport.h"
#include "support/TestPaths.h"

namespace {

void copyFixture(const char* name, const QDir& to, const char* as)
{
    const QString from = QString::fromStdString(std::string(VESK_TEST_DATA_DIR) + "/exif/" + name);
    ASSERT_TRUE(QFile::copy(from, to.absoluteFilePath(as))) << name;
}

} // namespace

TEST(BatchPhotoImport, CalibrationsAreRefinedAndAGuessIsAnnounced)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir folder(dir.path());
    copyFixture("plain.jpg", folder, "a.jpg");
    copyFixture("plain.jpg", folder, "b.jpg");
    const QStringList camera{"-Make=Vesk", "-Model=Tester"};
    ASSERT_TRUE(InterfaceTest::taggedPhoto("focal_cm.jpg", folder.absoluteFilePath("c.jpg"), camera));
    ASSERT_TRUE(InterfaceTest::taggedPhoto("f35_portrait.jpg", folder.absoluteFilePath("d.jpg"), camera));
    SettingsQt settings(false, true);
    InterfaceTest::LogRecorder log;
    BatchPhotoImport import;
    const BatchPhotoImport::CameraList cameras = import.import(dir.path(), settings);
    ASSERT_EQ(cameras.size(), 4u);
    // a and b: no EXIF focal length, one calibration, guessed and flagged.
    EXPECT_EQ(cameras[0]->getCalibration(), cameras[1]->getCalibration());
    const auto guessed = cameras[0]->getCalibration();
    // The orientation tool's start: 1.2 x the long side.
    EXPECT_DOUBLE_EQ(guessed->getFocals()(0), 1.2 * 16);
    EXPECT_TRUE(guessed->isAutocalibrated());
    EXPECT_TRUE(guessed->getAdjustInternalParameters());
    EXPECT_TRUE(guessed->getUsePrecalibration());
    // c: 35 mm at 1574.8 pixels per centimetre; adjusted, not autocalibrated.
    const auto fromCm = cameras[2]->getCalibration();
    EXPECT_NEAR(fromCm->getFocals()(0), 35.0 * 157.48, 0.01);
    EXPECT_TRUE(fromCm->getAdjustInternalParameters());
    EXPECT_FALSE(fromCm->isAutocalibrated());
    // d: upright, 72 mm equivalent: (8 / 36 + 16 / 24) * 72 / 2.
    EXPECT_NEAR(cameras[3]->getCalibration()->getFocals()(0), 32.0, 1e-4);
    // One warning, for the one model without a focal length, logged too.
    ASSERT_EQ(import.warnings().size(), 1);
    const std::string warning = import.warnings().front().toStdString();
    // The orientation tool's warning, with the photos' real size.
    EXPECT_EQ(warning, DozuViD::guessedFocalWarning("Unknown camera, 16 x 8", 16, 8));
    EXPECT_NE(warning.find("19.2 px (1.2 x the long side of 16 x 8)"), std::string::npos) << warning;
    EXPECT_TRUE(log.contains(warning));
    EXPECT_EQ(import.calibrationNames().value("Unknown 16 x 8 px").toStdString(), "Autocalibrated (Unknown 16 x 8 px)");
    EXPECT_EQ(import.calibrationNames().value("Tester - 35 mm 16 x 8 px").toStdString(),
              "Adjusted (Tester - 35 mm 16 x 8 px)");
}

TEST(BatchPhotoImport, GivenCalibrationsAreUsedAsTheyAre)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir folder(dir.path());
    copyFixture("plain.jpg", folder, "a.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("f35_portrait.jpg", folder.absoluteFilePath("b.jpg"),
                                           {"-Make=Vesk", "-Model=Tester"}));
    VeskCore::Pointer0<DozuViD::CameraCalibration> given(new DozuViD::CameraCalibration);
    given->setWidth(16);
    given->setHeight(8);
    given->setFocals(21.0, 21.5);
    SettingsQt settings(false, true);
    BatchPhotoImport import;
    import.setGivenCalibrations({given});
    const BatchPhotoImport::CameraList cameras = import.import(dir.path(), settings);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->getCalibration(), given);
    EXPECT_FALSE(given->getAdjustInternalParameters());
    // The upright photo is not of the given size.
    EXPECT_NE(cameras[1]->getCalibration(), given);
    EXPECT_TRUE(import.warnings().isEmpty());
}
