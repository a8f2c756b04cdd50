#pragma once
// The starting calibration of photographs that come without one: the focal
// length in pixels from the photo's EXIF block, or a guess when the block
// gives none, with the principal point at the image centre. Such a
// calibration is only a start: it is marked for the orientation to refine
// (internal parameters and radial distortion, with the pre-run that
// estimates them; a guessed focal length also as autocalibrated), the way
// the import of photographs prepares every calibration it makes.
#include <string>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ExifReader;
}

namespace DozuViD {

class Camera;
class CameraCalibration;

struct ExifFocalLength {
    enum class Source {
        None,          // no usable EXIF focal length
        FocalPlane,    // FocalLength with FocalPlaneX/YResolution and its unit
        Equivalent35mm // FocalLengthIn35mmFilm over the long side (36 mm)
    };
    double pixels = 0.0; // positive only when source is not None
    Source source = Source::None;
};

// The focal length in pixels of a photo loaded at width x height. First
// FocalLength (mm) with the larger of FocalPlaneXResolution and
// FocalPlaneYResolution in the unit of FocalPlaneResolutionUnit (2 inch,
// 3 centimetre, 4 millimetre; others unknown), rescaled to the loaded size
// when PixelX/YDimension give another long side; else the 35 mm equivalent
// times the long side over 36 mm, whatever the photo's orientation.
ExifFocalLength exifFocalLength(const VeskCore::ExifReader& exif, unsigned int width, unsigned int height);
// None when the file has no EXIF block.
ExifFocalLength exifFocalLength(const std::string& path, unsigned int width, unsigned int height);

// The starting focal length without EXIF data: 1.2 times the long side.
double guessedFocalLength(unsigned int width, unsigned int height);

// A calibration for photos of width x height with the focal length in
// pixels (a guess when not positive), principal point at ((w - 1) / 2,
// (h - 1) / 2), no distortion and the flags of an imported photo's
// calibration: adjust internal parameters, use the pre-run and adjust
// radial distortion on, tangential off, autocalibrated when the focal
// length was guessed.
VeskCore::Pointer0<CameraCalibration> makePhotoCalibration(unsigned int width, unsigned int height,
                                                           double focalPixels);

// The warning a run gives once per camera model whose focal length was
// guessed: what was assumed and that the orientation refines it.
std::string guessedFocalWarning(const std::string& model, unsigned int width, unsigned int height);

// The camera model of a photo as far as its EXIF block tells: make and
// model ("Unknown camera" without), the focal length in millimetres when
// given, and the image size, e.g. "Vesk Scene Renderer, 8.0 mm, 640 x 480".
std::string photoModel(const Camera& camera);

// The calibration of a list given by the user that fits the camera: the
// first of the camera's image size, else the first whose size is not set;
// null when none fits.
VeskCore::Pointer0<CameraCalibration>
givenCalibrationFor(const std::vector<VeskCore::Pointer0<CameraCalibration>>& given, const Camera& camera);

// Gives every camera a calibration: a given one of the camera's image size
// (or one whose size is not set), held fixed as given; else one per camera
// model (photoModel) from its first photo's EXIF focal length, or a guess,
// marked for refinement (makePhotoCalibration; its camera-model text is the
// model). Returns one line per calibration made or used, a guessed focal
// length's as the warning of guessedFocalWarning (starting "WARNING: "), in
// the order of the cameras; fills calibrations with them in the same order.
std::vector<std::string> assignPhotoCalibrations(const std::vector<VeskCore::Pointer0<Camera>>& cameras,
                                                 const std::vector<VeskCore::Pointer0<CameraCalibration>>& given,
                                                 std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations);

} // namespace DozuViD
