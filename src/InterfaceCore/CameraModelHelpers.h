#pragma once
// What a photograph's file says about its camera: the camera-model text
// under which photos share one calibration, the initial calibration made
// from the same EXIF values, the image size read without decoding where
// possible, the GPS position, the WGS 84 UTM zone of a position and the
// scale factor that adapts pixel thresholds to the photos' resolution.
//
// Reentrant, no state between calls: the GUI thread and the drivers' worker
// threads call them. Missing metadata leaves the defaults ("Unknown", zero
// focal length, zero EXIF sizes); only a file that is no photograph is
// reported, with one plain log line.
#include <string>
#include <vector>

#include <QSize>
#include <QString>

#include <Eigen/Core>

#include "Output/WktParser.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
class CameraCalibration;
} // namespace DozuViD

// The camera-model text of the camera's photo: "Unknown", or the EXIF model
// with " - <f> mm" and " / <lens type>", then " W x H px" and, when the EXIF
// gives a pixel size that differs from the loaded one, " / W x H px"
// ("Unknown 640 x 480 px", "X - 35 mm 16 x 8 px / 32 x 16 px"). Fills the outputs
// (maker, model, lens as the EXIF texts; the focal length in pixels and the
// pixels per millimetre of the focal plane, 0 when unknown; the loaded and
// the EXIF sizes and the larger EXIF side, 0 when not given). Callers pass
// empty maker, model and lens.
QString describeCameraModel(DozuViD::Camera* camera, QString* maker, QString* model, QString* lens,
                            float* focalLengthPixels, float* pixelsPerMillimetre, unsigned* width, unsigned* height,
                            unsigned* exifWidth, unsigned* exifHeight, unsigned* exifMaxDimension);

// A new calibration from what describeCameraModel gave for the same photo:
// without a focal length the guess of every host
// (DozuViD::guessedFocalLength, 1.2 x the long side; a size not given is
// read from the photo's file into width and height), autocalibrated; else
// the EXIF focal length
// rescaled to the loaded image. Principal point at the image centre, both
// marked for the orientation to refine.
VeskCore::Pointer0<DozuViD::CameraCalibration>
makeCameraCalibration(DozuViD::Camera* camera, QString maker, QString model, QString lens, float* focalLengthPixels,
                      float* pixelsPerMillimetre, unsigned* width, unsigned* height, unsigned* exifWidth,
                      unsigned* exifHeight, unsigned* exifMaxDimension);

// The pixel size of an image file: Qt's header read first, then the whole
// photo decoded; invalid when neither reads it, and then logs its
// notPhotographLine.
QSize readImageSize(const QString& path);

// The one line that says a file is skipped: "not a photograph: K.txt" for a
// file in no image format; with the reason in brackets for one that is
// empty, named or made as an image but does not decode ("not a photograph:
// a.jpg (cannot decode: ...)", "... notes.jpg (not a JPEG, PNG, BMP or PNM
// image: the file starts with text)"). problem is the photo decoder's
// message.
QString notPhotographLine(const QString& path, const std::string& problem);

// Whether the photo's EXIF block has GPSLatitude, GPSLongitude and
// GPSAltitude.
bool hasGpsPosition(DozuViD::Camera* camera);
// Latitude and longitude in decimal degrees (negative south and west) and
// the altitude in metres (negative below sea level). Test hasGpsPosition
// first: without an EXIF block the result is zero.
Eigen::Vector3d readGpsPosition(DozuViD::Camera* camera);

// The WGS 84 UTM zone whose central meridian is nearest to the longitude,
// in the position's hemisphere (north at latitude 0; the western of two
// equally near zones). An empty parser for a position off the globe.
WktParser findUtmProjection(double latitude, double longitude);

// 0.0251 / d / 8.366666666666667e-6, d the mean longer image side of the
// cameras bounded by maxResolution when that is positive (1 at 3000). An
// empty list gives 1 (and a log line).
double resolutionScaleFactor(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras, double maxResolution);
