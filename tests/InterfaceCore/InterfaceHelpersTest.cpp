// The shared helpers: the mask file beside a photo, the finish chime and
// sound files, the calibration report and XML readers, and a file of
// several images one after another.
#include <fstream>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SoundPlayer.h"

namespace {

class RecordingSound : public SoundPlayer {
public:
    void play(const QString& path) override { played << path; }
    QStringList played;
};

void writeText(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

} // namespace

TEST(InterfaceHelpers, MaskSearchOrder)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString photo = folder.absoluteFilePath("IMG_1.JPG");
    InterfaceTest::touch(photo);
    EXPECT_TRUE(findImageMask(photo, "IMG_1.JPG").isNull());
    InterfaceTest::touch(folder.absoluteFilePath("IMG_1_masked.tiff"));
    EXPECT_EQ(findImageMask(photo, "IMG_1.JPG"), folder.absoluteFilePath("IMG_1_masked.tiff"));
    // .bim first, and the full name before the base name.
    InterfaceTest::touch(folder.absoluteFilePath("IMG_1.bim"));
    EXPECT_EQ(findImageMask(photo, "IMG_1.JPG"), folder.absoluteFilePath("IMG_1.bim"));
    InterfaceTest::touch(folder.absoluteFilePath("IMG_1.JPG.bim"));
    EXPECT_EQ(findImageMask(photo, "IMG_1.JPG"), folder.absoluteFilePath("IMG_1.JPG.bim"));
    EXPECT_TRUE(findImageMask(QString(), "IMG_1.JPG").isNull());

    // A name without a dot, in a folder with one: each suffix twice, on the
    // whole name.
    ASSERT_TRUE(folder.mkdir("set.v2"));
    const QDir dotted(folder.absoluteFilePath("set.v2"));
    const auto candidates = imageMaskCandidates(dotted.path(), "IMG", imageMaskSuffixes());
    ASSERT_EQ(candidates.size(), 18u);
    EXPECT_EQ(candidates[0].path, dotted.absoluteFilePath("IMG.bim"));
    EXPECT_EQ(candidates[1].path, dotted.absoluteFilePath("IMG.bim"));
    EXPECT_EQ(candidates[17].path, dotted.absoluteFilePath("IMG_masked.tiff"));
    InterfaceTest::touch(dotted.absoluteFilePath("IMG_mask.jpg"));
    EXPECT_EQ(findImageMask(dotted.absoluteFilePath("IMG"), "IMG"), dotted.absoluteFilePath("IMG_mask.jpg"));
}

TEST(InterfaceHelpers, FinishChimeAndSoundFiles)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir temp(dir.path());
    SettingsQt settings(false, true);
    settings.setValue("Workspace", "TempPath", (dir.path() + "/").toStdString());
    RecordingSound sound;
    ApplicationContext context(&settings);
    context.setSound(&sound);
    const QString ding = temp.absoluteFilePath("ding.wav");

    // Off (the default): nothing copied, nothing played.
    playFinishChime(context);
    EXPECT_FALSE(QFile::exists(ding));
    EXPECT_TRUE(sound.played.isEmpty());

    // On: the built-in chime, a wave file, copied into the temporary folder.
    settings.setValue("Application", "PlayChimeOnFinish", true);
    playFinishChime(context);
    ASSERT_TRUE(QFile::exists(ding));
    QFile wave(ding);
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    const QByteArray head = wave.read(12);
    EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE"));
    wave.close();
    EXPECT_EQ(sound.played, QStringList{ding});
    // A file already there is kept.
    writeText(ding, "mine");
    playFinishChime(context);
    QFile kept(ding);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");

    // The custom sound when it exists, else the built-in one with a log line.
    settings.setValue("Application", "PlayCustomChimeOnFinish", true);
    settings.setValue("Application", "ChimeCustomSoundPath", temp.absoluteFilePath("bell.wav").toStdString());
    sound.played.clear();
    InterfaceTest::LogRecorder log;
    playFinishChime(context);
    EXPECT_TRUE(log.contains("Custom chime sound not found! Playing default sound :) Ding!"));
    InterfaceTest::touch(temp.absoluteFilePath("bell.wav"));
    playFinishChime(context);
    EXPECT_EQ(sound.played, (QStringList{ding, temp.absoluteFilePath("bell.wav")}));

    // Only existing regular files play.
    sound.played.clear();
    EXPECT_EQ(playSoundFile(context, ding), 1);
    EXPECT_EQ(playSoundFile(context, temp.absoluteFilePath("missing.wav")), -1);
    EXPECT_EQ(playSoundFile(context, dir.path()), -1);
    EXPECT_EQ(sound.played, QStringList{ding});
    // The null sound of a context without one still answers.
    EXPECT_EQ(playSoundFile(ApplicationContext::quiet(), ding), 1);
}

namespace {

std::string report(const char* version, bool withSkew)
{
    std::string text = std::string("# Calibration results generated with Ovt Ruvek v. ") + version +
                       "\n"
                       "# date: 2024-01-01\n"
                       "\n"
                       "# images: 12\n"
                       "Camera: Vesk Tester 24mm\n"
                       "\n"
                       "Internal parameters\n"
                       "-------------------\n"
                       "fx: 3000.5 fy: 3001.25\n"
                       "cx: 1500.75 cy: 999.5\n"
                       "Distortion\n"
                       "k1: -0.125 k2: 0.0625 k3: -0.001\n"
                       "p1: 0.0001 p2: -0.0002\n";
    if (withSkew)
        text += "skew: 0.5\n";
    return text;
}

} // namespace

TEST(InterfaceHelpers, CalibrationReportAndXmlReadBack)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).absoluteFilePath("report.txt");
    writeText(path, report("1.2", true));
    CalibrationInternals internals;
    ASSERT_TRUE(readCalibrationReport(path.toStdString(), &internals));
    EXPECT_EQ(internals.cameraModel, " Vesk Tester 24mm");
    EXPECT_EQ(internals.fx, 3000.5);
    EXPECT_EQ(internals.fy, 3001.25);
    EXPECT_EQ(internals.cx, 1500.75);
    EXPECT_EQ(internals.cy, 999.5);
    EXPECT_EQ(internals.k1, -0.125);
    EXPECT_EQ(internals.k2, 0.0625);
    EXPECT_EQ(internals.k3, -0.001);
    EXPECT_EQ(internals.p1, 0.0001);
    EXPECT_EQ(internals.p2, -0.0002);
    EXPECT_EQ(internals.skew, 0.5);

    struct Refused {
        const char* what;
        std::string text;
    };
    std::string crlf = report("1.2", true);
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    const Refused refused[] = {
        {"version 1.3", report("1.3", true)},
        {"another header", "# Calibration results generated by something else 1.2\n"},
        {"cut before the skew", report("1.2", false)},
        {"a line over 1023 characters", report("1.2", true).insert(60, std::string(1100, 'x'))},
        {"empty", ""},
    };
    for (const Refused& r : refused) {
        writeText(path, r.text);
        CalibrationInternals partial;
        EXPECT_FALSE(readCalibrationReport(path.toStdString(), &partial)) << r.what;
    }
    // Values read before the cut stay.
    writeText(path, report("1.2", false));
    CalibrationInternals cut;
    readCalibrationReport(path.toStdString(), &cut);
    EXPECT_EQ(cut.p2, -0.0002);
    writeText(path, crlf);
    CalibrationInternals windows;
    EXPECT_TRUE(readCalibrationReport(path.toStdString(), &windows));
    EXPECT_EQ(windows.cameraModel, " Vesk Tester 24mm");
    EXPECT_FALSE(readCalibrationReport((dir.path() + "/missing.txt").toStdString(), &windows));

    // XML: present attributes change their members only.
    const QString xml = QDir(dir.path()).absoluteFilePath("calibration.xml");
    writeText(xml, "<?xml version=\"1.0\"?>\n<Calibrations><CameraCalibration name=\"a\">"
                   "<Other fx=\"1\"/><InternalOpenCV fx=\"2000.5\" fy=\"2001\"/></CameraCalibration></Calibrations>\n");
    CalibrationInternals fromXml;
    fromXml.cx = 7.0;
    fromXml.cameraModel = "kept";
    ASSERT_TRUE(readCalibrationInternalsXml(xml.toStdString(), &fromXml));
    EXPECT_EQ(fromXml.fx, 2000.5);
    EXPECT_EQ(fromXml.fy, 2001.0);
    EXPECT_EQ(fromXml.cx, 7.0);
    EXPECT_EQ(fromXml.cameraModel, "kept");
    writeText(xml, "<?xml version=\"1.0\"?>\n<CameraCalibration><Internal fx=\"1\"/></CameraCalibration>\n");
    CalibrationInternals none;
    EXPECT_FALSE(readCalibrationInternalsXml(xml.toStdString(), &none));
    EXPECT_EQ(none.fx, 0.0);
    writeText(xml, "<CameraCalibration><InternalOpenCV fx=\"3\"/>");
    EXPECT_FALSE(readCalibrationInternalsXml(xml.toStdString(), &none)) << "not well-formed";
    EXPECT_FALSE(readCalibrationInternalsXml((dir.path() + "/missing.xml").toStdString(), &none));

    // A project calibration into the record.
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setCameraModel("Tester");
    calibration->setFocals(10.0, 11.0);
    calibration->setPrincipalPoint(5.0, 6.0);
    calibration->setSkew(0.25);
    calibration->setDistortion(0.1, 0.2, 0.3, 0.4, 0.5);
    CalibrationInternals filled;
    fillCalibrationInternals(calibration, &filled);
    EXPECT_EQ(filled.cameraModel, "Tester");
    EXPECT_EQ(filled.fx, 10.0);
    EXPECT_EQ(filled.cy, 6.0);
    EXPECT_EQ(filled.k1, 0.1);
    EXPECT_EQ(filled.k2, 0.2);
    EXPECT_EQ(filled.p1, 0.3);
    EXPECT_EQ(filled.p2, 0.4);
    EXPECT_EQ(filled.k3, 0.5);
    EXPECT_EQ(filled.skew, 0.25);
}

TEST(InterfaceHelpers, ConcatenatedImagesSplitIntoImages)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    auto encoded = [](int width, int height, const char* format, QColor colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const QString joined = QDir(dir.path()).absoluteFilePath("frames.jpg");
    QFile out(joined);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(encoded(32, 16, "JPG", Qt::red) + encoded(8, 24, "JPG", Qt::blue));
    out.close();
    const QList<QImage> two = readConcatenatedImages(joined);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].size(), QSize(32, 16));
    EXPECT_EQ(two[1].size(), QSize(8, 24));
    EXPECT_GT(qBlue(two[1].pixel(4, 12)), 200);

    const QString png = QDir(dir.path()).absoluteFilePath("one.png");
    QFile single(png);
    ASSERT_TRUE(single.open(QIODevice::WriteOnly));
    single.write(encoded(5, 7, "PNG", Qt::green));
    single.close();
    const QList<QImage> one = readConcatenatedImages(png);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].size(), QSize(5, 7));
    EXPECT_TRUE(readConcatenatedImages(QDir(dir.path()).absoluteFilePath("missing.jpg")).isEmpty());

    // A JPEG whose header claims 4000 x 4000 pixels in a few hundred bytes
    // is not decoded (the decoder would pad the missing data); the image
    // before it is kept.
    QByteArray claiming = encoded(16, 16, "JPG", Qt::gray);
    const int frame = claiming.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    for (int at : {frame + 5, frame + 7}) {
        claiming[at] = static_cast<char>(4000 >> 8);
        claiming[at + 1] = static_cast<char>(4000 & 0xFF);
    }
    const QString bomb = QDir(dir.path()).absoluteFilePath("claiming.jpg");
    QFile claimed(bomb);
    ASSERT_TRUE(claimed.open(QIODevice::WriteOnly));
    claimed.write(encoded(8, 8, "JPG", Qt::red) + claiming);
    claimed.close();
    const QList<QImage> first = readConcatenatedImages(bomb);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].size(), QSize(8, 8));
}
