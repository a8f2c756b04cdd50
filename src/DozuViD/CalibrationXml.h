#pragma once
// Calibration lists as XML files: a "calibrations" root with one empty
// "camera" element per calibration.
#include <string>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class CameraCalibration;

// True when the file was created and completely written.
bool writeToXml(const std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations, const std::string& path);
// Appends one new calibration per "camera" element. A missing or malformed
// file, or one whose first element is not "calibrations", logs the parser's
// message with line and column and returns false.
bool readFromXml(std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations, const std::string& path);

// Twelve significant digits, general notation, C locale.
std::string formatXmlDouble(double value);
// The leading number of the text; 0 for null, unreadable or out of range.
double parseXmlDouble(const char* text);

} // namespace DozuViD
