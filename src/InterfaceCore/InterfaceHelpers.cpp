/*
 * Finds mask files beside photos, plays sounds, reads calibration values from a text report, an
 * XML file or a calibration object, and splits a file of concatenated images. The mask lookup
 * builds a list of possible paths and takes the first that exists; the chime picks a sound path
 * and hands it to playSoundFile. Both calibration readers write into the caller's
 * CalibrationInternals as values arrive, so a false result can leave it partly updated. The report
 * reader depends on the exact order of its steps, because every helper moves the same stream
 * forward.
 */
#include "InterfaceCore/InterfaceHelpers.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <locale>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QXmlStreamReader>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/InterfaceCoreResources.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SoundPlayer.h"

namespace {

// Compared byte for byte, including the final blank; the version number behind it is parsed
// separately.
const char kReportHeader[] = "# Calibration results generated with Ovt Ruvek v. ";
constexpr std::streamsize kReportLine = 1024; // 1023 characters and the end

// The most pixels an image may claim per byte left in the file. A
// Huffman-coded JPEG spends at least one bit on every block of every
// component; with the widest sampling (4 x 1 beside 1 x 4) that is one bit
// per 128 pixels. The lossless formats stay within deflate's largest ratio,
// 1032:1, at one bit per pixel.
constexpr std::uint64_t kJpegPixelsPerByte = 1024;
// 8256 pixels a byte, so an image in 1000 bytes may claim at most 8,256,000 pixels.
constexpr std::uint64_t kLosslessPixelsPerByte = 1032 * 8;

// Whether the image the reader's header announces fits the bytes left and
// the photo decoders' pixel limit; a header without a size does not.
bool plausibleImageSize(QImageReader& reader, qint64 bytesLeft, const QString& path)
{
    // A size the reader can't tell is an invalid QSize of -1 x -1, so the test for values up to 0
    // catches it together with empty images.
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0) {
        VESK_FAIL("readConcatenatedImages: %s: an image without a size in its header at byte %lld",
                  qUtf8Printable(path), static_cast<long long>(reader.device()->pos()));
        return false;
    }
    // Both sides are widened before the multiplication: 65536 x 65536 is 2^32, which an int can't
    // hold.
    const std::uint64_t pixels = std::uint64_t(size.width()) * std::uint64_t(size.height());
    const std::uint64_t perByte = reader.format() == "jpeg" ? kJpegPixelsPerByte : kLosslessPixelsPerByte;
    // A negative count becomes 0, which refuses the image; cast directly it would turn into a huge
    // unsigned number and lift the limit.
    const std::uint64_t bytes = bytesLeft > 0 ? static_cast<std::uint64_t>(bytesLeft) : 0;
    // With 2000 bytes left a JPEG may have 2,048,000 pixels: 1600 x 1200 (1,920,000) passes and
    // 1920 x 1080 (2,073,600) does not, unless the decoders' limit is lower still.
    const std::uint64_t limit = std::min(DozuViD::PhotoFile::getMaxPixels(), bytes * perByte);
    if (pixels > limit) {
        VESK_FAIL("readConcatenatedImages: %s: an image of %d x %d pixels in %llu bytes (at most %llu pixels)",
                  qUtf8Printable(path), size.width(), size.height(), static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(limit));
        return false;
    }
    return true;
}

// A key that is not in the settings counts as off; getBool is asked only for a key that exists.
bool applicationFlag(const VeskCore::Settings& settings, const char* key)
{
    return settings.contains("Application", key) && settings.getBool("Application", key);
}

// The rest of the current line, at most 1023 characters (a longer one fails
// the stream).
std::string reportLine(std::istream& in)
{
    // Zeroed, so a stream that has already failed yields an empty string.
    char line[kReportLine] = {};
    in.getline(line, kReportLine);
    return line;
}

// Skips to just after the next ':' (across lines) and reads one number.
void reportValue(std::istream& in, double& value)
{
    // The maximum count means no limit. Without another ':' this runs to the end of the file, and
    // the extraction below then fails the stream.
    in.ignore(std::numeric_limits<std::streamsize>::max(), ':');
    // Read into a local first, because a failed extraction stores 0 in its target; this way the
    // caller's value survives.
    double read = 0.0;
    if (in >> read)
        value = read;
}

} // namespace

const QStringList& imageMaskSuffixes()
{
    // Built once on first use and shared by all callers through the reference.
    static const QStringList suffixes{".bim",      "_mask.png",  "_masked.png",  "_mask.jpg",   "_masked.jpg",
                                      "_mask.tif", "_masked.tif", "_mask.tiff", "_masked.tiff"};
    return suffixes;
}

std::vector<ImageMaskCandidate> imageMaskCandidates(const QString& folder, const QString& imageName,
                                                    const QStringList& suffixes)
{
    const QDir dir(folder);
    // An absolute imageName is taken as it is, and folder then plays no part.
    const QString full = dir.absoluteFilePath(imageName);
    // The last dot of the name, not of the folder.
    const QString name = QFileInfo(imageName).fileName();
    // For "IMG_1.JPG" the dot is at 5 of 9 characters, so 4 are cut from the end of the full path.
    // A name without a dot gives base equal to full, and both candidates of a suffix are then the
    // same path.
    const int dot = name.lastIndexOf('.');
    const QString base = dot < 0 ? full : full.left(full.size() - (name.size() - dot));
    std::vector<ImageMaskCandidate> candidates;
    // The suffix outranks the form of the name: IMG_1.bim comes before IMG_1.JPG_mask.png.
    for (const QString& suffix : suffixes) {
        candidates.push_back({full + suffix, suffix});
        candidates.push_back({base + suffix, suffix});
    }
    return candidates;
}

QString findImageMask(const QString& imagePath, const QString& imageName)
{
    if (imagePath.isEmpty())
        return QString();
    // The folder comes from imagePath alone and the file name from imageName alone, so the two may
    // differ.
    const QString folder = QFileInfo(imagePath).absolutePath();
    for (const ImageMaskCandidate& candidate : imageMaskCandidates(folder, imageName, imageMaskSuffixes()))
        if (QFileInfo::exists(candidate.path))
            return candidate.path;
    return QString();
}

int playSoundFile(const ApplicationContext& context, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return -1;
    context.sound().play(path);
    return 1;
}

void playFinishChime(const ApplicationContext& context)
{
    const VeskCore::Settings* settings = context.settings();
    // Without settings the chime counts as switched off.
    if (!settings || !applicationFlag(*settings, "PlayChimeOnFinish"))
        return;
    const QString builtIn = QDir(QString::fromStdString(context.tempPath())).absoluteFilePath("ding.wav");
    QString sound = builtIn;
    if (applicationFlag(*settings, "PlayCustomChimeOnFinish")) {
        const QString custom = QString::fromStdString(settings->getString("Application", "ChimeCustomSoundPath"));
        if (!custom.isEmpty() && QFileInfo::exists(custom))
            sound = custom;
        else
            VeskCore::logLine("Custom chime sound not found! Playing default sound :) Ding!");
    }
    // The copy is made only when the file is absent, since QFile::copy does not overwrite. The
    // resources must be registered first, or the ":/" path can't be opened. If the copy fails,
    // playSoundFile finds no file and nothing plays.
    if (sound == builtIn && !QFileInfo::exists(builtIn)) {
        initInterfaceCoreResources();
        // A file copied out of Qt's resources inherits their read-only permissions; the owner gets
        // write access back so that the copy can be replaced or deleted.
        if (QFile::copy(":/Audio/ding.wav", builtIn))
            QFile::setPermissions(builtIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    playSoundFile(context, sound);
}

bool readCalibrationReport(const std::string& path, CalibrationInternals* internals)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // The numbers use a decimal point whatever the program's global locale is.
    in.imbue(std::locale::classic());
    // Leaves out the literal's terminating zero, which the file does not contain.
    const std::size_t headerSize = sizeof kReportHeader - 1;
    std::string header(headerSize, '\0');
    in.read(&header[0], static_cast<std::streamsize>(headerSize));
    if (!in || header != kReportHeader)
        return false;
    double version = 0.0;
    // A range instead of an equality test, because 1.2 has no exact binary form. A report of
    // version 1.3 is refused here, before anything is written to internals.
    if (!(in >> version) || !(version > 1.19 && version < 1.21))
        return false;
    for (int i = 0; i < 4; ++i) // the rest of line 1, lines 2 to 4
        reportLine(in);
    char skipped[kReportLine] = {};
    // Stops at the first ':' and consumes it, so the next reportLine returns just the text behind
    // the label, including a leading blank if there is one.
    in.getline(skipped, kReportLine, ':');
    std::string model = reportLine(in);
    // A report with Windows line ends keeps its '\r' where the platform does not translate it.
    if (!model.empty() && model.back() == '\r')
        model.pop_back();
    // A failed or overlong line leaves the previous camera model in place instead of storing a
    // truncated one.
    if (in)
        internals->cameraModel = model;
    for (int i = 0; i < 3; ++i) // lines 6 to 8
        reportLine(in);
    // Labels are not checked: each value is the number after the next colon, so the order of these
    // calls is what assigns the fields. The reportLine between groups drops the rest of a line, so
    // that a colon there is not taken for the next value.
    reportValue(in, internals->fx);
    reportValue(in, internals->fy);
    reportLine(in);
    reportValue(in, internals->cx);
    reportValue(in, internals->cy);
    reportLine(in);
    // Skips one further whole line, between the principal point and the distortion terms.
    reportLine(in);
    reportValue(in, internals->k1);
    reportValue(in, internals->k2);
    reportValue(in, internals->k3);
    reportLine(in);
    reportValue(in, internals->p1);
    reportValue(in, internals->p2);
    reportLine(in);
    // A failed stream stays failed and the later reads do nothing, so one test covers all values
    // from fx to p2.
    if (!in)
        return false;
    reportValue(in, internals->skew);
    reportLine(in);
    // The skew line must be complete: if the file stops right after its digits, reportLine has
    // nothing to extract and fails the stream.
    return !in.fail();
}

bool readCalibrationInternalsXml(const std::string& path, CalibrationInternals* internals)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QXmlStreamReader xml(&file);
    bool found = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("CameraCalibration"))
            continue;
        // Visits the direct children only, until the end tag of CameraCalibration makes the call
        // return false.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("InternalOpenCV")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                const std::pair<const char*, double*> fields[] = {
                    {"fx", &internals->fx}, {"fy", &internals->fy}, {"cx", &internals->cx},
                    {"cy", &internals->cy}, {"p1", &internals->p1}, {"p2", &internals->p2},
                    {"k1", &internals->k1}, {"k2", &internals->k2}, {"k3", &internals->k3}};
                for (const auto& field : fields)
                    if (attributes.hasAttribute(QLatin1String(field.first)))
                        *field.second = attributes.value(QLatin1String(field.first)).toDouble();
                // Set even when the element carries none of the attributes. With several such
                // elements the later values overwrite the earlier ones.
                found = true;
            }
            // Moves to the child's end tag. Without it the next readNextStartElement would descend
            // into the child or stop at its end tag, and its siblings would be missed.
            xml.skipCurrentElement();
        }
    }
    // The whole document is parsed before this test, so an error behind the element still gives
    // false, although the fields are already written.
    if (xml.hasError())
        return false;
    return found;
}

// Both pointers must be set; they are dereferenced without a test.
void fillCalibrationInternals(const VeskCore::Pointer0<DozuViD::CameraCalibration>& calibration,
                              CalibrationInternals* internals)
{
    internals->cameraModel = calibration->getCameraModel();
    const Eigen::Vector2d focals = calibration->getFocals();
    const Eigen::Vector2d principal = calibration->getPrincipalPoint();
    internals->fx = focals(0);
    internals->fy = focals(1);
    internals->cx = principal(0);
    internals->cy = principal(1);
    const Eigen::VectorXd& distortion = calibration->getDistortion();
    // A model with fewer coefficients gives 0 for the missing ones, so fields from an earlier use
    // never linger.
    const auto coefficient = [&distortion](int i) { return i < distortion.size() ? distortion(i) : 0.0; };
    internals->k1 = coefficient(0);
    internals->k2 = coefficient(1);
    // OpenCV's order is k1, k2, p1, p2, k3: the tangential terms sit between the radial ones. A
    // vector of four entries therefore fills p1 and p2 and leaves k3 at 0.
    internals->p1 = coefficient(2);
    internals->p2 = coefficient(3);
    internals->k3 = coefficient(4);
    internals->skew = calibration->getSkew();
}

QList<QImage> readConcatenatedImages(const QString& path)
{
    QList<QImage> images;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return images;
    // At the top of each pass the position is where the next image should begin. Whatever ends the
    // loop, the images read so far are returned.
    while (file.pos() < file.size()) {
        const qint64 start = file.pos();
        QImageReader reader(&file);
        // The size is checked before anything is allocated for the pixels.
        if (!plausibleImageSize(reader, file.size() - start, path))
            break;
        QImage image;
        if (!reader.read(&image))
            break;
        images.append(image);
        // On to the next JPEG start (FF D8 FF), at least one byte past this
        // image's start whatever the reader left.
        if (file.pos() <= start && !file.seek(start + 1))
            break;
        // The last two bytes seen, which lets the search find the marker across single-byte reads.
        unsigned char previous = 0, last = 0;
        bool found = false;
        char byte = 0;
        while (file.getChar(&byte)) {
            previous = last;
            last = static_cast<unsigned char>(byte);
            char next = 0;
            // The third byte is only peeked at, so the position stays just behind D8.
            if (previous == 0xFF && last == 0xD8 && file.peek(&next, 1) == 1 && static_cast<unsigned char>(next) == 0xFF) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        // Back onto the FF of the marker: for one at byte 5000 the position is 5002 here, and the
        // next reader starts at 5000.
        file.seek(file.pos() - 2);
    }
    return images;
}
