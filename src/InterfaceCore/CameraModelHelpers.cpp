/*
 * Reads a photo's EXIF values and turns them into a camera description, a starting calibration, a
 * position and a UTM zone. describeCameraModel fills a set of outputs that makeCameraCalibration
 * then takes through the same pointers, a focal length of 0 meaning that one must be guessed.
 * hasGpsPosition guards readGpsPosition, whose latitude and longitude suit findUtmProjection.
 * Image sizes come from the file header where it will do and from a full decode otherwise. The
 * EXIF functions open a reader of their own per call, so they share nothing.
 */
#include "InterfaceCore/CameraModelHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QStringList>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "Output/EpsgCode.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "Workspace/ToEnginePath.h"

namespace {

// Tag numbers of the EXIF standard. The GPS ones are small because they are numbered within a
// directory of their own.
enum : unsigned short {
    kMake = 0x010F,
    kModel = 0x0110,
    kFocalLength = 0x920A,
    kFocalLength35mm = 0xA405,
    kFocalPlaneUnit = 0xA210,
    kFocalPlaneXResolution = 0xA20E,
    kFocalPlaneYResolution = 0xA20F,
    kPixelXDimension = 0xA002,
    kPixelYDimension = 0xA003,
    kGpsLatitudeRef = 1,
    kGpsLatitude = 2,
    kGpsLongitudeRef = 3,
    kGpsLongitude = 4,
    kGpsAltitudeRef = 5,
    kGpsAltitude = 6,
};

// The leading decimal number of a text in the C locale; 0 when none.
double leadingDecimal(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromStdString(text).trimmed();
    int end = 0;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.' ||
                                  bytes[end] == '-' || bytes[end] == '+' || bytes[end] == 'e' || bytes[end] == 'E'))
        ++end;
    bool ok = false;
    // The run of number-like characters may end in something that is no number, so it is shortened
    // from the right until it converts: "4.5e" fails, then "4.5" gives 4.5. "35 mm" stops at the
    // blank and gives 35, and a text that starts with a letter other than e gives 0.
    for (int length = end; length > 0; --length) {
        const double value = bytes.left(length).toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return 0.0;
}

// A numeric tag as stored (libexif's text drops the unit of some and names
// others in words), else its text read as a number; 0 when absent.
double exifNumber(const VeskCore::ExifReader& exif, unsigned short tag)
{
    double value = 0.0;
    if (exif.getTagNumber(tag, value) && std::isfinite(value))
        return value;
    return leadingDecimal(exif.getTagValue(tag));
}

// Millimetres per focal-plane resolution unit: inch, centimetre or
// millimetre by name (any case) or by EXIF code (2, 3, 4); 0 otherwise.
double millimetresPerFocalPlaneUnit(const VeskCore::ExifReader& exif)
{
    // Passing through c_str() ends the text at its first NUL, so padding stored behind the name
    // does not spoil the comparisons.
    const QString name = QString::fromUtf8(exif.getTagValue(kFocalPlaneUnit).c_str()).trimmed().toLower();
    if (name == "inch" || name == "inches")
        return 25.4;
    if (name == "centimeter" || name == "centimetre" || name == "centimeters" || name == "centimetres")
        return 10.0;
    if (name == "millimeter" || name == "millimetre" || name == "millimeters" || name == "millimetres")
        return 1.0;
    // The stored code is asked only when the text is none of the known names.
    double code = 0.0;
    if (exif.getTagNumber(kFocalPlaneUnit, code)) {
        if (code == 2.0)
            return 25.4;
        if (code == 3.0)
            return 10.0;
        if (code == 4.0)
            return 1.0;
    }
    return 0.0;
}

unsigned exifDimension(const VeskCore::ExifReader& exif, unsigned short tag)
{
    if (!exif.hasTag(tag))
        return 0;
    // The range is tested before the cast because converting a double outside the range of
    // unsigned is undefined. Negative values and those from 2^32 up count as not given, and a
    // fraction is cut off.
    const double value = exifNumber(exif, tag);
    return value > 0.0 && value < 4294967296.0 ? static_cast<unsigned>(value) : 0u;
}

// Degrees, minutes, seconds as comma-separated numbers.
double sexagesimal(const std::string& text)
{
    // Each further part weighs a sixtieth of the one before: "48, 30, 36" gives 48 + 30/60 +
    // 36/3600 = 48.51. The result carries no hemisphere; readGpsPosition applies the sign.
    double degrees = 0.0;
    double unit = 1.0;
    for (const QString& part : QString::fromUtf8(text.c_str()).split(',', Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        degrees += leadingDecimal(part.toStdString()) / unit;
        unit *= 60.0;
    }
    return degrees;
}

} // namespace

// The numeric outputs are set first, so they are defined even when the file has no EXIF block.
// maker, model and lens are written only where a tag is found, and the maker note's lens type is
// appended to lens, so old text passed in would remain.
QString describeCameraModel(DozuViD::Camera* camera, QString* maker, QString* model, QString* lens,
                            float* focalLengthPixels, float* pixelsPerMillimetre, unsigned* width, unsigned* height,
                            unsigned* exifWidth, unsigned* exifHeight, unsigned* exifMaxDimension)
{
    QString text = "Unknown";
    *focalLengthPixels = 0.0f;
    *pixelsPerMillimetre = 0.0f;
    *exifMaxDimension = 0;
    *exifWidth = 0;
    *exifHeight = 0;
    *width = camera->getWidth();
    *height = camera->getHeight();

    VeskCore::ExifReader exif;
    if (exif.open(camera->getImagePath())) {
        // Without both make and model the focal length stays 0, even if the photo has one, and
        // makeCameraCalibration falls back to its guess. The lens type further down is read
        // regardless.
        if (exif.hasTag(kMake) && exif.hasTag(kModel)) {
            *maker = QString::fromUtf8(exif.getTagValue(kMake).c_str());
            *model = QString::fromUtf8(exif.getTagValue(kModel).c_str());
            text = *model;
            if (exif.hasTag(kFocalLength)) {
                *lens = QString::fromUtf8(exif.getTagValue(kFocalLength).c_str());
                const double f35 = exif.hasTag(kFocalLength35mm) ? exifNumber(exif, kFocalLength35mm) : 0.0;
                const double f = exifNumber(exif, kFocalLength);
                // To the hundredth: lenses of 4.49 and 4.3 mm are not one.
                text += QString(" - %1 mm").arg(std::round(f * 100.0) / 100.0, 0, 'g', 6);
                double millimetresPerUnit = 0.0, resolution = 0.0;
                // The focal-plane tags take precedence over the 35 mm equivalent, and their
                // presence decides, not their values. With an unknown unit or a zero resolution
                // both outputs stay 0.
                const bool focalPlane = f > 0.0 && exif.hasTag(kFocalPlaneUnit) && exif.hasTag(kFocalPlaneXResolution) &&
                                        exif.hasTag(kFocalPlaneYResolution);
                // With 4000 pixels per inch and f = 50 mm the focal length is 4000 * 50 / 25.4 =
                // 7874 pixels, at 157.5 pixels per millimetre. The 35 mm branch averages the two
                // sides of a 36 x 24 mm frame: 6000 x 4000 pixels and 50 mm give (166.67 + 166.67)
                // * 50 * 0.5 = 8333 pixels. It leaves the pixels per millimetre at 0.
                if (focalPlane) {
                    millimetresPerUnit = millimetresPerFocalPlaneUnit(exif);
                    resolution = std::max(exifNumber(exif, kFocalPlaneXResolution),
                                          exifNumber(exif, kFocalPlaneYResolution));
                    if (resolution != 0.0 && millimetresPerUnit != 0.0) {
                        *focalLengthPixels = static_cast<float>(resolution * f / millimetresPerUnit);
                        *pixelsPerMillimetre = static_cast<float>(resolution / millimetresPerUnit);
                    }
                } else if (f35 > 0.0) {
                    *focalLengthPixels = static_cast<float>((*width / 36.0 + *height / 24.0) * f35 * 0.5);
                }
                *exifWidth = exifDimension(exif, kPixelXDimension);
                *exifHeight = exifDimension(exif, kPixelYDimension);
                *exifMaxDimension = std::max(*exifWidth, *exifHeight);
                // The loaded size stands in for the missing one, so the text below shows no second
                // size. exifMaxDimension stays 0 on purpose for the caller: makeCameraCalibration
                // then does not rescale.
                if (*exifMaxDimension == 0) {
                    *exifWidth = *width;
                    *exifHeight = *height;
                }
            }
        }
        if (exif.hasMakerNoteTag("Lens Type")) {
            const QString type = QString::fromUtf8(exif.getMakerNoteValue("Lens Type").c_str());
            *lens += QString(" - Lens %1").arg(type);
            text += QString(" / %1").arg(type);
        }
    }
    text += QString(" %1 x %2 px").arg(*width).arg(*height);
    // Without an EXIF size there is none to compare.
    const bool exifSize = *exifWidth != 0 && *exifHeight != 0;
    // Keeps resized photos apart from those loaded at their EXIF size, since the text is the key
    // of a shared calibration. A 6000 x 4000 photo loaded at half size ends in " 3000 x 2000 px /
    // 6000 x 4000 px".
    if (exifSize && (*width != *exifWidth || *height != *exifHeight))
        text += QString(" / %1 x %2 px").arg(*exifWidth).arg(*exifHeight);
    return text;
}

// Expects the pointers as describeCameraModel left them. width and height are also outputs: when
// either is 0 and a focal length must be guessed, both are replaced by the size read from the
// file.
VeskCore::Pointer0<DozuViD::CameraCalibration>
makeCameraCalibration(DozuViD::Camera* camera, QString maker, QString model, QString lens, float* focalLengthPixels,
                      float* pixelsPerMillimetre, unsigned* width, unsigned* height, unsigned* exifWidth,
                      unsigned* exifHeight, unsigned* exifMaxDimension)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    // The engine counts pixel centres from 0: the image centre of W x H
    // pixels is ((W - 1) / 2, (H - 1) / 2).
    if (*focalLengthPixels <= 0.0f) {
        // The start every host takes without a focal length.
        if (*width == 0 || *height == 0) {
            // An unreadable file gives an invalid size of -1 x -1. The clamp to 0 comes before the
            // cast, which would otherwise turn -1 into 4294967295.
            const QSize size = readImageSize(QString::fromStdString(camera->getImagePath()));
            *width = static_cast<unsigned>(std::max(size.width(), 0));
            *height = static_cast<unsigned>(std::max(size.height(), 0));
        }
        const double focal = DozuViD::guessedFocalLength(*width, *height);
        calibration->setAutocalibrated(true);
        calibration->setAdjustInternalParameters(true);
        calibration->setUsePrecalibration(true);
        calibration->setAdjustRadialDistortion(true);
        calibration->setAdjustTangentialDistortion(false);
        calibration->setFocals(focal, focal);
        // The double literal matters: it makes the subtraction floating-point instead of unsigned.
        // A width of 6000 puts the centre at 2999.5.
        calibration->setPrincipalPoint((*width - 1.0) * 0.5, (*height - 1.0) * 0.5);
    } else {
        // Long sides are compared, so a photo stored turned by 90 degrees keeps a scale of 1. A
        // focal length of 7874 pixels with an EXIF long side of 6000, loaded at 3000, becomes 0.5
        // * 7874 = 3937.
        const unsigned longSide = std::max(camera->getWidth(), camera->getHeight());
        const float scale =
            *exifMaxDimension != 0 ? static_cast<float>(longSide) / static_cast<float>(*exifMaxDimension) : 1.0f;
        const double focal = static_cast<double>(scale * *focalLengthPixels);
        calibration->setFocals(focal, focal);
        calibration->setPrincipalPoint((camera->getWidth() - 1.0) * 0.5, (camera->getHeight() - 1.0) * 0.5);
        calibration->setSkew(0.0);
        calibration->setDistortion(0.0, 0.0, 0.0, 0.0, 0.0);
        // This flag distinguishes a start from EXIF from a guessed one; the four settings after it
        // are the same in both branches.
        calibration->setAutocalibrated(false);
        calibration->setAdjustInternalParameters(true);
        calibration->setUsePrecalibration(true);
        calibration->setAdjustRadialDistortion(true);
        calibration->setAdjustTangentialDistortion(false);
    }
    calibration->setCameraMaker(maker.toStdString());
    calibration->setCameraModel(model.toStdString());
    calibration->setLens(lens.toStdString());
    calibration->setExifWidth(static_cast<std::int32_t>(*exifWidth));
    calibration->setExifHeight(static_cast<std::int32_t>(*exifHeight));
    calibration->setWidth(static_cast<std::int32_t>(*width));
    calibration->setHeight(static_cast<std::int32_t>(*height));
    calibration->setCcdWidth(*pixelsPerMillimetre);
    return calibration;
}

QSize readImageSize(const QString& path)
{
    QImageReader reader(path);
    const QSize header = reader.size();
    const QByteArray format = reader.format();
    // A TIFF header counts only from 512 pixels on both sides; one that says 160 x 120 leads to a
    // full decode. For other formats the limit of 0 merely rejects Qt's invalid size of -1 x -1.
    const int least = format == "tiff" ? 512 : 0;
    if (header.width() >= least && header.height() >= least)
        return header;
    // No ImageMagick here: the photo decoders read the whole file.
    QSize size = header;
    try {
        std::uint32_t w = 0, h = 0;
        DozuViD::PhotoFile::decodeSize(toEnginePath(path), w, h);
        size = QSize(static_cast<int>(w), static_cast<int>(h));
    } catch (const std::exception& e) {
        // When decoding throws, size still holds the header's value. A small TIFF that the
        // decoders refuse therefore returns Qt's size without a log line, and only a file with no
        // usable size at all is reported.
        if (!size.isValid() || size.isEmpty())
            VeskCore::logLine(notPhotographLine(path, e.what()).toStdString());
    }
    return size;
}

QString notPhotographLine(const QString& path, const std::string& problem)
{
    const QFileInfo info(path);
    QString line = "not a photograph: " + info.fileName();
    QString reason;
    // Emptiness is tested first because it explains the failure better than a decoder's message.
    // That message is used when the path is no regular file, when Qt recognizes the content, or
    // when the suffix is an image's. Other files, such as a text file, get the bare line.
    if (info.isFile() && info.size() == 0) {
        reason = "the file is empty";
    } else if (!info.isFile() || !QImageReader(path).format().isEmpty() ||
               QImageReader::supportedImageFormats().contains(info.suffix().toLower().toLatin1())) {
        // The decoder's message without the path it names.
        reason = QString::fromStdString(problem);
        // The longer pattern goes first: "cannot open: /a/b.jpg" becomes "cannot open", whereas
        // removing the blank and path first would leave the colon behind.
        reason.remove(": " + path).remove(" " + path);
    }
    if (!reason.isEmpty())
        line += " (" + reason + ")";
    return line;
}

bool hasGpsPosition(DozuViD::Camera* camera)
{
    VeskCore::ExifReader exif;
    // The altitude is required too, so a photo with only latitude and longitude counts as having
    // no position.
    return exif.open(camera->getImagePath()) && exif.hasTag(kGpsLatitude) && exif.hasTag(kGpsLongitude) &&
           exif.hasTag(kGpsAltitude);
}

// Order of the result is latitude, longitude, altitude. An altitude or angle not stored as a
// number is parsed from its text.
Eigen::Vector3d readGpsPosition(DozuViD::Camera* camera)
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    VeskCore::ExifReader exif;
    if (!exif.open(camera->getImagePath()))
        return position;
    // The rationals as stored: libexif's text of a rational has about as
    // many decimals as its denominator has digits (4.4 for 40/9 seconds of
    // longitude, a metre off), too few for a survey.
    const auto angle = [&exif](unsigned short tag) {
        std::vector<double> parts;
        if (!exif.getTagNumbers(tag, parts))
            return sexagesimal(exif.getTagValue(tag));
        // Weighted as in sexagesimal, but from unrounded numbers: 9, 7 and 40/9 give 9 + 0.116667
        // + 0.001235 = 9.117901 degrees.
        double degrees = 0.0, unit = 1.0;
        for (const double part : parts) {
            degrees += part / unit;
            unit *= 60.0;
        }
        return degrees;
    };
    position(0) = angle(kGpsLatitude);
    position(1) = angle(kGpsLongitude);
    // The angles are stored without a sign and the hemisphere in a tag of its own. Any text other
    // than "S" or "W" leaves the value positive, that is north or east.
    if (exif.getTagValue(kGpsLatitudeRef) == "S")
        position(0) = -position(0);
    if (exif.getTagValue(kGpsLongitudeRef) == "W")
        position(1) = -position(1);
    if (!exif.getTagNumber(kGpsAltitude, position(2)))
        position(2) = leadingDecimal(exif.getTagValue(kGpsAltitude));
    // The reference is a byte (1 below sea level); libexif shows it in words.
    double below = 0.0;
    if ((exif.getTagNumber(kGpsAltitudeRef, below) && below == 1.0) || exif.getTagValue(kGpsAltitudeRef) == "1")
        position(2) = -position(2);
    return position;
}

WktParser findUtmProjection(double latitude, double longitude)
{
    // The finite tests are needed besides the ranges: NaN compares false with both limits and
    // would reach the cast to int, which is undefined for it.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90.0 ||
        std::abs(longitude) > 180.0)
        return WktParser(std::string());
    // Zone z spans (6z - 186, 6z - 180]: its central meridian 6z - 183 is
    // the nearest, the western one on a border.
    const int zone = std::clamp(static_cast<int>(std::ceil((longitude + 180.0) / 6.0)), 1, 60);
    // EPSG numbers these zones 32601 to 32660 north and 32701 to 32760 south. Longitude 9 gives
    // ceil(189 / 6) = 32, so latitude 48 selects 32632 and latitude -33 selects 32732. Longitude
    // -180 gives 0, which the clamp raises to zone 1.
    return WktParser(EpsgCode::utmZoneText((latitude < 0.0 ? 32700 : 32600) + zone));
}

double resolutionScaleFactor(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras, double maxResolution)
{
    // Answered here because an empty list has no mean image side to divide by.
    if (cameras.empty()) {
        VeskCore::logLine("resolutionScaleFactor: no cameras, the factor is 1");
        return 1.0;
    }
    const double d = DozuViD::ScaledReprojectionThresholds::workingResolution(cameras, maxResolution);
    // Amounts to 3000 / d: a working side of 6000 pixels gives 0.5, one of 1500 gives 2.
    return 0.0251 / d / 8.366666666666667e-6;
}
