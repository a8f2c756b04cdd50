// The camera helpers on photos tagged with exiftool: model texts, the
// initial calibration, image sizes, GPS positions, the UTM zone of a
// position (checked against cs2cs) and the resolution factor.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceTestSupport.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"

namespace {

// The check is EXPECT, not ASSERT, because GoogleTest's ASSERT macros need a function returning
// void. A photo that fails to load is reported with its path, and the camera still goes back to
// the caller. Callers that pass loadedCamera(path).get() straight into a helper rely on the
// temporary pointer living until the end of that full expression.
VeskCore::Pointer0<DozuViD::Camera> loadedCamera(const QString& path)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(path.toStdString())) << path.toStdString();
    return camera;
}

struct DescribedModel {
    QString text, maker, model, lens;
    float focal = -1.0f, perMillimetre = -1.0f;
    // The odd starting values expose a helper that leaves an output untouched: 99 matches no
    // expected EXIF size, and the -1 focal length above fails the cases that expect 0.
    unsigned width = 0, height = 0, exifWidth = 99, exifHeight = 99, exifMax = 99;
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration;
};

// The maker, model and lens texts that describeCameraModel fills in are inputs of
// makeCameraCalibration, so the order of the two calls matters. The numbers go to both by address,
// so the tests see them as they stand after the second call.
DescribedModel describe(DozuViD::Camera* camera)
{
    DescribedModel d;
    d.text = describeCameraModel(camera, &d.maker, &d.model, &d.lens, &d.focal, &d.perMillimetre, &d.width,
                                 &d.height, &d.exifWidth, &d.exifHeight, &d.exifMax);
    d.calibration = makeCameraCalibration(camera, d.maker, d.model, d.lens, &d.focal, &d.perMillimetre, &d.width,
                                          &d.height, &d.exifWidth, &d.exifHeight, &d.exifMax);
    return d;
}

struct ModelCase {
    // Serves as failure label and, with spaces turned into underscores, as file name, so it has to
    // differ between cases. The test's last block opens no_EXIF.jpg by name and depends on the
    // case "no EXIF".
    const char* what;
    const char* fixture;
    QStringList tags;
    QString text;
    double focal;
};

} // namespace

TEST(CameraModelHelpers, ModelTextsAndFocalLengthsFromExif)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QStringList camera{"-Make=Vesk", "-Model=Tester"};
    // The # after a tag name makes exiftool take the raw number, here EXIF unit 2, inches. The two
    // resolutions differ so that the result tells them apart: 4300 * 24 / 25.4 = 4062.99 is
    // expected, where 4000 would give 3779.53.
    const QStringList inch = camera + QStringList{"-FocalLength=24", "-FocalPlaneResolutionUnit#=2",
                                                  "-FocalPlaneXResolution=4000", "-FocalPlaneYResolution=4300"};
    // Expected focal lengths are in pixels, and 0 means that the tags do not yield one. The
    // millimetre case gives 157.48 * 35 = 5511.8, the same as 4000 per inch. For the 105 mm
    // equivalent, (0.4444 + 0.3333) * 105 / 2 = 40.83.
    const std::vector<ModelCase> cases = {
        // No EXIF block: the loaded size alone.
        {"no EXIF", "plain.jpg", {}, "Unknown 16 x 8 px", 0.0},
        {"make and model alone", "plain.jpg", camera, "Tester 16 x 8 px", 0.0},
        {"focal plane in inches", "plain.jpg", inch, "Tester - 24 mm 16 x 8 px", 4300.0 * 24.0 / 25.4},
        // Millimetres (EXIF 2.3's unit 4) count, at 1 mm a unit.
        {"focal plane in millimetres", "focal_mm.jpg", camera, "Tester - 35 mm 16 x 8 px", 157.48 * 35.0},
        {"unknown unit, 35 mm given", "focal_nounit.jpg", camera + QStringList{"-FocalLengthIn35mmFormat=50"},
         "Tester - 35 mm 16 x 8 px", 0.0},
        // (16 / 36 + 8 / 24) * 36 / 2; a three-digit value is read whole.
        {"35 mm equivalent", "plain.jpg", camera + QStringList{"-FocalLength=24.4", "-FocalLengthIn35mmFormat=36"},
         "Tester - 24.4 mm 16 x 8 px", 14.0},
        {"focal length to the hundredth", "plain.jpg", camera + QStringList{"-FocalLength=4.49"},
         "Tester - 4.49 mm 16 x 8 px", 0.0},
        {"35 mm equivalent of 105", "plain.jpg",
         camera + QStringList{"-FocalLength=50", "-FocalLengthIn35mmFormat=105"}, "Tester - 50 mm 16 x 8 px",
         (16.0 / 36.0 + 8.0 / 24.0) * 105.0 * 0.5},
        {"resized photo", "focal_resized.jpg", camera, "Tester - 35 mm 16 x 8 px / 32 x 16 px",
         4000.0 * 35.0 / 25.4},
    };
    for (const ModelCase& c : cases) {
        const QString path = QDir(dir.path()).absoluteFilePath(QString(c.what).replace(' ', '_') + ".jpg");
        // A photo that cannot be written ends the whole test, since the later blocks build on the
        // same tagging and on a file from this loop.
        ASSERT_TRUE(InterfaceTest::taggedPhoto(c.fixture, path, c.tags)) << c.what;
        VeskCore::Pointer0<DozuViD::Camera> photo = loadedCamera(path);
        const DescribedModel d = describe(photo.get());
        EXPECT_EQ(d.text.toStdString(), c.text.toStdString()) << c.what;
        // Relative to one part in a thousand for large values, but never tighter than 0.001, so
        // that an expected 0 still has a tolerance.
        EXPECT_NEAR(d.focal, c.focal, 1e-3 * std::max(1.0, c.focal)) << c.what;
        // The loaded size holds for the resized photo too, whose text also names 32 x 16.
        EXPECT_EQ(d.width, 16u) << c.what;
        EXPECT_EQ(d.height, 8u) << c.what;
    }

    // Two photos of one camera share a text; the EXIF values reach the
    // outputs and the calibration.
    const QString first = QDir(dir.path()).absoluteFilePath("first.jpg");
    const QString second = QDir(dir.path()).absoluteFilePath("second.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("plain.jpg", first, inch));
    ASSERT_TRUE(InterfaceTest::taggedPhoto("plain.jpg", second, inch));
    const DescribedModel a = describe(loadedCamera(first).get());
    const DescribedModel b = describe(loadedCamera(second).get());
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.maker, "Vesk");
    EXPECT_EQ(a.model, "Tester");
    // None of the tags written names a lens: the expected text is the focal length with one
    // decimal, while the description shows "24 mm".
    EXPECT_EQ(a.lens, "24.0 mm");
    EXPECT_NEAR(a.focal, 4062.99f, 0.01f);
    EXPECT_NEAR(a.perMillimetre, 169.29f, 0.01f);
    EXPECT_EQ(a.exifWidth, 16u);
    EXPECT_EQ(a.exifHeight, 8u);
    // Stays 0 when the EXIF size equals the loaded one; the resized photo below gives its long
    // EXIF side, 32.
    EXPECT_EQ(a.exifMax, 0u);
    const DozuViD::CameraCalibration& fromExif = *a.calibration;
    EXPECT_NEAR(fromExif.getFocals()(0), 4062.99, 0.01);
    EXPECT_EQ(fromExif.getFocals()(0), fromExif.getFocals()(1));
    // Pixel centres lie on whole coordinates, so the middle of 16 x 8 is ((16 - 1) / 2, (8 - 1) /
    // 2).
    EXPECT_EQ(fromExif.getPrincipalPoint(), Eigen::Vector2d(7.5, 3.5));
    EXPECT_FALSE(fromExif.isAutocalibrated());
    EXPECT_TRUE(fromExif.getAdjustInternalParameters());
    EXPECT_TRUE(fromExif.getUsePrecalibration());
    EXPECT_TRUE(fromExif.getAdjustRadialDistortion());
    EXPECT_FALSE(fromExif.getAdjustTangentialDistortion());
    EXPECT_EQ(fromExif.getCameraMaker(), "Vesk");
    EXPECT_EQ(fromExif.getCameraModel(), "Tester");
    EXPECT_EQ(fromExif.getLens(), "24.0 mm");
    EXPECT_EQ(fromExif.getWidth(), 16);
    EXPECT_EQ(fromExif.getExifWidth(), 16);
    EXPECT_NEAR(fromExif.getCcdWidth(), 169.29, 0.01);

    // A photo stored at half its EXIF size: the focal length is halved.
    const QString resized = QDir(dir.path()).absoluteFilePath("resized.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("focal_resized.jpg", resized, camera));
    const DescribedModel half = describe(loadedCamera(resized).get());
    EXPECT_EQ(half.exifMax, 32u);
    // The factor is 16 / 32, giving 2755.9. Only the calibration is scaled: the table above
    // expects the unscaled 5511.8 from the focal output for the same fixture.
    EXPECT_NEAR(half.calibration->getFocals()(0), 0.5 * 4000.0 * 35.0 / 25.4, 0.01);

    // Without a focal length: 1.2 x the long side, as every host starts,
    // autocalibrated.
    const DescribedModel guess = describe(loadedCamera(QDir(dir.path()).absoluteFilePath("no_EXIF.jpg")).get());
    const double longSide = std::max(guess.calibration->getWidth(), guess.calibration->getHeight());
    // Without this check a calibration of size 0 would pass the next two, as 1.2 * 0 equals a
    // focal length of 0. Here the long side is 16 and the focal length 19.2.
    EXPECT_GT(longSide, 0.0);
    EXPECT_DOUBLE_EQ(guess.calibration->getFocals()(0), 1.2 * longSide);
    EXPECT_DOUBLE_EQ(guess.calibration->getFocals()(1), 1.2 * longSide);
    EXPECT_TRUE(guess.calibration->isAutocalibrated());
    EXPECT_TRUE(guess.calibration->getAdjustInternalParameters());
    EXPECT_FALSE(guess.calibration->getAdjustTangentialDistortion());
    EXPECT_EQ(guess.calibration->getExifWidth(), 0);
}

TEST(CameraModelHelpers, ImageSizesAndGpsPositions)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QImage png(40, 30, QImage::Format_RGB32);
    png.fill(Qt::gray);
    ASSERT_TRUE(png.save(folder.absoluteFilePath("photo.png")));
    InterfaceTest::touch(folder.absoluteFilePath("nothing.jpg"));
    {
        // The enclosing block closes the streams, so the text is flushed to disk before the sizes
        // are read. The stream for empty.jpg only creates the file.
        std::ofstream text(folder.absoluteFilePath("K.txt").toStdString());
        text << "fx 711\n";
        std::ofstream empty(folder.absoluteFilePath("empty.jpg").toStdString());
        // The length 6 is needed because the data starts with a zero byte: built from the literal
        // alone, the string would end there and be empty.
        std::ofstream(folder.absoluteFilePath("raw.png").toStdString(), std::ios::binary)
            << std::string("\0\1\2\3\4\5", 6);
    }
    // Has to exist before the reads below, whose messages are checked afterwards.
    VeskTest::LogCapture log;
    EXPECT_EQ(readImageSize(folder.absoluteFilePath("photo.png")), QSize(40, 30));
    EXPECT_EQ(readImageSize(QString::fromStdString(std::string(VESK_TEST_DATA_DIR) + "/exif/plain.jpg")), QSize(16, 8));
    EXPECT_FALSE(readImageSize(folder.absoluteFilePath("nothing.jpg")).isValid());
    EXPECT_FALSE(readImageSize(folder.absoluteFilePath("missing.jpg")).isValid());
    EXPECT_FALSE(readImageSize(folder.absoluteFilePath("K.txt")).isValid());
    EXPECT_FALSE(readImageSize(folder.absoluteFilePath("empty.jpg")).isValid());
    EXPECT_FALSE(readImageSize(folder.absoluteFilePath("raw.png")).isValid());
    // A file that is no photograph says so in one plain line, the batch
    // runner's.
    const std::string lines = log.text();
    // The line break right after the name is part of the match: this message gives no reason in
    // brackets, unlike the ones below.
    EXPECT_NE(lines.find("not a photograph: K.txt\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("not a photograph: nothing.jpg (not a JPEG, PNG, BMP or PNM image: the file starts with text)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("not a photograph: empty.jpg (the file is empty)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("not a photograph: raw.png (not a JPEG, PNG, BMP or PNM image: the file starts with bytes 00 01 "
                         "02 03)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("not a photograph: missing.jpg (cannot open)\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Assert failed"), std::string::npos) << lines;
    // An image that can be read leaves no message.
    EXPECT_EQ(lines.find("photo.png"), std::string::npos) << lines;

    // camera.jpg: 46.5 N, 11.25 E, 1200 m; a copy south of the equator and
    // below sea level.
    const QString north = folder.absoluteFilePath("north.jpg");
    const QString south = folder.absoluteFilePath("south.jpg");
    const QString interop = folder.absoluteFilePath("interop.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("camera.jpg", north));
    ASSERT_TRUE(InterfaceTest::taggedPhoto("camera.jpg", south,
                                           {"-GPSLatitude=45.5", "-GPSLatitudeRef=S", "-GPSLongitude=70.25",
                                            "-GPSLongitudeRef=W", "-GPSAltitudeRef#=1", "-GPSAltitude=12.5"}));
    // Interoperability tags 1 and 2 are no GPS position.
    ASSERT_TRUE(InterfaceTest::taggedPhoto("interop.jpg", interop));
    EXPECT_TRUE(hasGpsPosition(loadedCamera(north).get()));
    // In the GPS directory the numbers 1 and 2 stand for the latitude's reference and the
    // latitude, so a lookup by number alone would take these tags for a position.
    EXPECT_FALSE(hasGpsPosition(loadedCamera(interop).get()));
    // The order is latitude, longitude, altitude. The signs come from the reference tags: 45.5
    // with S reads as -45.5, and altitude reference 1 makes 12.5 m negative.
    const Eigen::Vector3d n = readGpsPosition(loadedCamera(north).get());
    EXPECT_NEAR(n(0), 46.5, 1e-9);
    EXPECT_NEAR(n(1), 11.25, 1e-9);
    EXPECT_NEAR(n(2), 1200.0, 1e-9);
    const Eigen::Vector3d s = readGpsPosition(loadedCamera(south).get());
    EXPECT_NEAR(s(0), -45.5, 1e-9);
    EXPECT_NEAR(s(1), -70.25, 1e-9);
    EXPECT_NEAR(s(2), -12.5, 1e-9);

    // The rationals as stored, whatever digits libexif's text of them shows:
    // exiftool writes 25' 55.6444" as 2504/45 seconds, 4.444" as 40/9 and
    // 1060.123404 m as 249129/235.
    const QString fine = folder.absoluteFilePath("fine.jpg");
    ASSERT_TRUE(InterfaceTest::taggedPhoto("camera.jpg", fine,
                                           {"-n", "-GPSLatitude=33.4321234567", "-GPSLongitude=117.00123456789",
                                            "-GPSLongitudeRef=W", "-GPSAltitude=1060.123404"}));
    const Eigen::Vector3d f = readGpsPosition(loadedCamera(fine).get());
    // The tolerance is tight enough to tell the stored fraction from the decimal passed to
    // exiftool: 2504/45 seconds differs from 33.4321234567 degrees by about 9e-11 degrees.
    EXPECT_NEAR(f(0), 33 + 25 / 60.0 + 2504 / 45.0 / 3600, 1e-11);
    EXPECT_NEAR(f(1), -(117 + 40 / 9.0 / 3600), 1e-11);
    EXPECT_NEAR(f(2), 249129 / 235.0, 1e-9);
}

namespace {

// The UTM coordinates cs2cs gives for the zone (easting, northing).
bool cs2csUtm(int zone, bool south, double latitude, double longitude, double& easting, double& northing)
{
    std::ostringstream command;
    // The default of six significant digits would round the coordinates before cs2cs sees them.
    command.precision(15);
    // Longitude goes first, as +proj=longlat expects. The -- keeps printf from reading a negative
    // longitude such as -179.5 as an option.
    command << "printf -- '" << longitude << " " << latitude << "\\n' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to "
            << "+proj=utm +zone=" << zone << (south ? " +south" : "") << " +datum=WGS84";
    int status = 0;
    std::istringstream out(VeskTest::runCommand(command.str(), status));
    // Reads the first two numbers and ignores the height after them. Output that does not start
    // with numbers counts as failure, even with exit status 0.
    return status == 0 && static_cast<bool>(out >> easting >> northing);
}

} // namespace

TEST(CameraModelHelpers, TheUtmZoneOfAPositionAgreesWithCs2cs)
{
    InterfaceTest::ensureApplication();
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    // Zones are 6 degrees wide from 180 W: 11.25 gives (11.25 + 180) / 6 = 31.9, hence zone 32,
    // and 18.4 gives 33.07, hence 34. At exactly 12 the quotient is 32, which the usual
    // round-down-plus-one rule would make zone 33, but the list order makes it 32.
    struct Position {
        double latitude, longitude;
        const char* zone;
    };
    // Both hemispheres; a zone edge (12 E between 32 and 33) takes the first
    // of the list; the equator takes the northern zone.
    const Position positions[] = {{46.5, 11.25, "WGS_1984_UTM_Zone_32N"}, {-33.9, 18.4, "WGS_1984_UTM_Zone_34S"},
                                  {45.0, 12.0, "WGS_1984_UTM_Zone_32N"},  {0.0, -179.5, "WGS_1984_UTM_Zone_1N"},
                                  {-0.2, 179.9, "WGS_1984_UTM_Zone_60S"}};
    for (const Position& p : positions) {
        const WktParser zone = findUtmProjection(p.latitude, p.longitude);
        EXPECT_EQ(zone.name(), p.zone) << p.latitude << " " << p.longitude;
        ASSERT_TRUE(zone.isSupportedProjection());
        // What follows the prefix is, for example, "32N"; stoi stops at the letter, which the next
        // line reads as the hemisphere.
        const int number = std::stoi(zone.name().substr(std::string("WGS_1984_UTM_Zone_").size()));
        const bool south = zone.name().back() == 'S';
        double easting = 0.0, northing = 0.0;
        ASSERT_TRUE(cs2csUtm(number, south, p.latitude, p.longitude, easting, northing));
        // The conversion works in place: latitude and longitude go in, easting and northing come
        // out of the same two variables. The comparison allows 1 mm.
        double first = p.latitude, second = p.longitude;
        zone.geographicToProjected(first, second);
        EXPECT_NEAR(first, easting, 1e-3) << zone.name();
        EXPECT_NEAR(second, northing, 1e-3) << zone.name();
    }
}

TEST(CameraModelHelpers, ResolutionScaleFactor)
{
    auto cameraOf = [](unsigned width, unsigned height) {
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        // The size is handed over with the path, so no image file is needed.
        camera->setImagePath("missing.jpg", width, height);
        return camera;
    };
    EXPECT_DOUBLE_EQ(resolutionScaleFactor({cameraOf(3000, 2000)}, 0.0), 1.0);
    // The mean long side, bounded by the maximum resolution.
    EXPECT_DOUBLE_EQ(resolutionScaleFactor({cameraOf(2000, 6000), cameraOf(6000, 4000)}, 3000.0), 1.0);
    // A camera without a size still counts in the mean: (6000 + 0) / 2 = 3000 gives 1, while
    // leaving it out would give 0.5.
    EXPECT_NEAR(resolutionScaleFactor({cameraOf(2000, 6000), cameraOf(0, 0)}, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(resolutionScaleFactor({cameraOf(1500, 1000)}, 0.0), 2.0, 1e-12);
    // Created only now, so that the single line expected comes from the call with no cameras,
    // which returns the neutral factor 1.
    InterfaceTest::LogRecorder log;
    EXPECT_EQ(resolutionScaleFactor({}, 0.0), 1.0);
    EXPECT_EQ(log.lines().size(), 1u);
}
