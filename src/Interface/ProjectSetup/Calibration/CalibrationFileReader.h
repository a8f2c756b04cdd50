#pragma once
// How the calibration dialogs read parameters from a file the user picks (a
// calibration report or an XML internals file): the reader fills the
// calibration it is given and answers true, or false with the reason.
#include <functional>

#include <QString>

namespace DozuViD {
class CameraCalibration;
}

using CalibrationFileReader =
    std::function<bool(const QString& path, DozuViD::CameraCalibration& calibration, QString& error)>;

// The program's reader: an ".xml" file as XML internals
// (readCalibrationInternalsXml), any other as a calibration report
// (readCalibrationReport); the focal lengths, principal point, distortion
// and skew they give replace the calibration's.
CalibrationFileReader calibrationFileReader();
