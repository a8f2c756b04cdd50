/*
 * Finds a starting focal length for photographs and gives each camera a calibration.
 * assignPhotoCalibrations drives the rest: it first looks for a fitting given calibration, and
 * otherwise groups cameras by the text of photoModel and makes one calibration per group. The EXIF
 * values of a group's first photo pass through exifFocalLength to makePhotoCalibration, where a
 * focal length of 0 means that a guess is used. Cameras of a group share one calibration object,
 * so a later change to it applies to all of them.
 */
#include "DozuViD/PhotoCalibration.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskCore/ExifReader.h"

namespace DozuViD {

namespace {

// EXIF tags.
constexpr unsigned short kMake = 0x010F;
constexpr unsigned short kModel = 0x0110;
constexpr unsigned short kFocalLength = 0x920A;
constexpr unsigned short kPixelXDimension = 0xA002;
constexpr unsigned short kPixelYDimension = 0xA003;
constexpr unsigned short kFocalPlaneXResolution = 0xA20E;
constexpr unsigned short kFocalPlaneYResolution = 0xA20F;
constexpr unsigned short kFocalPlaneResolutionUnit = 0xA210;
constexpr unsigned short kFocalLengthIn35mmFilm = 0xA405;

// Millimetres per resolution unit; 0 for an unknown unit.
double millimetresPerUnit(double unit)
{
    if (unit == 2.0)
        return 25.4;
    if (unit == 3.0)
        return 10.0;
    if (unit == 4.0)
        return 1.0;
    return 0.0;
}

// A missing tag reads as 0, which the callers treat as absent by testing for values above 0.
double number(const VeskCore::ExifReader& exif, unsigned short tag)
{
    double value = 0.0;
    return exif.getTagNumber(tag, value) ? value : 0.0;
}

} // namespace

ExifFocalLength exifFocalLength(const VeskCore::ExifReader& exif, unsigned int width, unsigned int height)
{
    ExifFocalLength result;
    // The long side is used throughout, so a portrait photo gets the same focal length as a
    // landscape one.
    const double longSide = std::max(width, height);
    const double focal = number(exif, kFocalLength);
    const double resolution =
        std::max(number(exif, kFocalPlaneXResolution), number(exif, kFocalPlaneYResolution));
    // An absent or unknown unit gives 0, which skips the focal-plane branch and also avoids a
    // division by zero.
    const double mm = millimetresPerUnit(number(exif, kFocalPlaneResolutionUnit));
    if (focal > 0.0 && resolution > 0.0 && mm > 0.0) {
        // The resolution is that of the sensor's full frame: a photo stored
        // smaller than PixelX/YDimension say has proportionally fewer pixels
        // per millimetre.
        const double exifLongSide = std::max(number(exif, kPixelXDimension), number(exif, kPixelYDimension));
        const double scale = exifLongSide > 0.0 ? longSide / exifLongSide : 1.0;
        // Pixels per millimetre times millimetres: 50 mm at 4000 pixels per inch is 50 * 4000 /
        // 25.4 = 7874 px. If EXIF says 6000 pixels on the long side and the photo is loaded at
        // 3000, the scale 0.5 makes it 3937 px.
        result.pixels = focal * resolution / mm * scale;
        result.source = ExifFocalLength::Source::FocalPlane;
        return result;
    }
    const double f35 = number(exif, kFocalLengthIn35mmFilm);
    if (f35 > 0.0 && longSide > 0.0) {
        // The 35 mm frame is 36 x 24 mm: its long side is the photo's.
        result.pixels = f35 * longSide / 36.0;
        result.source = ExifFocalLength::Source::Equivalent35mm;
    }
    return result;
}

ExifFocalLength exifFocalLength(const std::string& path, unsigned int width, unsigned int height)
{
    VeskCore::ExifReader exif;
    if (!exif.open(path))
        return ExifFocalLength();
    return exifFocalLength(exif, width, height);
}

double guessedFocalLength(unsigned int width, unsigned int height)
{
    // A 4000 x 3000 photo gives 4800 px. The same function feeds the calibration and the warning
    // text, so the two agree.
    return 1.2 * std::max(width, height);
}

VeskCore::Pointer0<CameraCalibration> makePhotoCalibration(unsigned int width, unsigned int height,
                                                           double focalPixels)
{
    // The negated test also sends NaN to the guess.
    const bool guessed = !(focalPixels > 0.0);
    const double f = guessed ? guessedFocalLength(width, height) : focalPixels;
    VeskCore::Pointer0<CameraCalibration> calibration(new CameraCalibration);
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = f;
    // Pixel centres lie at whole coordinates, so a width of 4000 has its centre at 1999.5. The
    // cast comes before the subtraction because an unsigned width of 0 would wrap around.
    K(0, 2) = (static_cast<double>(width) - 1.0) / 2.0;
    K(1, 2) = (static_cast<double>(height) - 1.0) / 2.0;
    calibration->setK(K);
    calibration->setWidth(static_cast<std::int32_t>(width));
    calibration->setHeight(static_cast<std::int32_t>(height));
    calibration->setAdjustInternalParameters(true);
    calibration->setUsePrecalibration(true);
    calibration->setAdjustRadialDistortion(true);
    calibration->setAdjustTangentialDistortion(false);
    // Set only for a guess; a focal length passed in by the caller leaves it false.
    calibration->setAutocalibrated(guessed);
    return calibration;
}

std::string guessedFocalWarning(const std::string& model, unsigned int width, unsigned int height)
{
    char text[512];
    // The text is cut off at 511 characters if the model name is very long, and is still
    // terminated.
    std::snprintf(text, sizeof text,
                  "WARNING: %s: no focal length in the EXIF data or a calibration; the focal length was "
                  "estimated at %.1f px (1.2 x the long side of %u x %u) and is being refined by the orientation",
                  model.c_str(), guessedFocalLength(width, height), width, height);
    return text;
}

// The result is also the grouping key of assignPhotoCalibrations, so any change to this text
// changes which photos share a calibration. A different image size, including the same size turned
// to portrait, makes a different model.
std::string photoModel(const Camera& camera)
{
    std::string name, focal;
    VeskCore::ExifReader exif;
    if (exif.open(camera.getImagePath())) {
        name = exif.getTagValue(kMake);
        const std::string type = exif.getTagValue(kModel);
        if (!type.empty())
            name += (name.empty() ? "" : " ") + type;
        const double mm = number(exif, kFocalLength);
        if (mm > 0.0) {
            char text[32];
            // One decimal goes into the key: 8.01 mm and 8.04 mm both read 8.0 mm and fall into
            // one group.
            std::snprintf(text, sizeof text, ", %.1f mm", mm);
            focal = text;
        }
    }
    // Also reached when the file has no readable EXIF block; such photos of equal size all share
    // one model.
    if (name.empty())
        name = "Unknown camera";
    return name + focal + ", " + std::to_string(camera.getWidth()) + " x " + std::to_string(camera.getHeight());
}

VeskCore::Pointer0<CameraCalibration>
givenCalibrationFor(const std::vector<VeskCore::Pointer0<CameraCalibration>>& given, const Camera& camera)
{
    // Two passes, so that an exact size wins wherever it stands in the list: with an unsized
    // calibration first and a 640 x 480 one second, a 640 x 480 camera gets the second.
    for (const VeskCore::Pointer0<CameraCalibration>& c : given)
        if (c && c->getWidth() == static_cast<std::int32_t>(camera.getWidth()) &&
            c->getHeight() == static_cast<std::int32_t>(camera.getHeight()))
            return c;
    // Both sides must be unset; a calibration with just one side given never fits here.
    for (const VeskCore::Pointer0<CameraCalibration>& c : given)
        if (c && c->getWidth() <= 0 && c->getHeight() <= 0)
            return c;
    return VeskCore::Pointer0<CameraCalibration>();
}

// The cameras must not be null. New entries are appended to calibrations, which is not cleared
// first.
std::vector<std::string> assignPhotoCalibrations(const std::vector<VeskCore::Pointer0<Camera>>& cameras,
                                                 const std::vector<VeskCore::Pointer0<CameraCalibration>>& given,
                                                 std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations)
{
    std::vector<std::string> lines;
    std::map<std::string, VeskCore::Pointer0<CameraCalibration>> models;
    char text[512];
    for (const VeskCore::Pointer0<Camera>& camera : cameras) {
        const unsigned int w = camera->getWidth(), h = camera->getHeight();
        if (VeskCore::Pointer0<CameraCalibration> known = givenCalibrationFor(given, *camera)) {
            // A given calibration may fit many cameras but is listed and reported once. One that
            // the caller had already put into calibrations gets no line.
            if (std::find(calibrations.begin(), calibrations.end(), known) == calibrations.end()) {
                calibrations.push_back(known);
                const Eigen::Vector2d f = known->getFocals(), c = known->getPrincipalPoint();
                std::snprintf(text, sizeof text,
                              "%u x %u: the given calibration (focal %.2f %.2f px, principal point %.2f %.2f px), "
                              "held fixed",
                              w, h, f(0), f(1), c(0), c(1));
                lines.push_back(text);
            }
            // None of its flags are touched, unlike those of a calibration made below.
            camera->setCalibration(known);
            continue;
        }
        const std::string model = photoModel(*camera);
        // A reference into the map, null when the model is new; assigning through it below stores
        // the calibration for later photos of the model.
        VeskCore::Pointer0<CameraCalibration>& calibration = models[model];
        if (!calibration) {
            // Only the first photo of a model supplies the focal length. The key holds it to one
            // decimal, so slightly different values in later photos are not used.
            const ExifFocalLength exif = exifFocalLength(camera->getImagePath(), w, h);
            calibration = makePhotoCalibration(w, h, exif.pixels);
            calibration->setCameraModel(model);
            calibrations.push_back(calibration);
            // Here exif.pixels was 0, so makePhotoCalibration has already put in the guess that
            // the warning reports.
            if (exif.source == ExifFocalLength::Source::None) {
                lines.push_back(guessedFocalWarning(model, w, h));
            } else {
                std::snprintf(text, sizeof text, "%s: focal length %.1f px from the EXIF data (%s), to be refined",
                              model.c_str(), exif.pixels,
                              exif.source == ExifFocalLength::Source::FocalPlane
                                  ? "focal length and focal-plane resolution"
                                  : "35 mm equivalent");
                lines.push_back(text);
            }
        }
        camera->setCalibration(calibration);
    }
    return lines;
}

} // namespace DozuViD
