#pragma once
// A calibration as an XML internals file, the form the calibration dialogs'
// "Import parameters from file" reads (readCalibrationInternalsXml): a
// "CameraCalibration" root with one "InternalOpenCV" element whose
// attributes are fx, fy, cx, cy, k1, k2, k3, p1, p2 and skew (C locale,
// 17 significant digits), and the camera model.
#include <QString>

namespace DozuViD {
class CameraCalibration;
}

// False when the file could not be written completely (nothing is left
// behind then).
bool writeCalibrationInternalsXml(const DozuViD::CameraCalibration& calibration, const QString& path);
