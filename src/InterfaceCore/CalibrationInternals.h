#pragma once
// The internal parameters of one camera as a calibration report or an XML
// calibration file gives them (InterfaceHelpers.h reads them).
#include <string>

struct CalibrationInternals {
    std::string cameraModel; // camera model or name, UTF-8
    double fx = 0.0, fy = 0.0; // focal lengths in pixels
    double cx = 0.0, cy = 0.0; // principal point in pixels
    double k1 = 0.0, k2 = 0.0, k3 = 0.0; // radial distortion
    double p1 = 0.0, p2 = 0.0; // tangential distortion
    double skew = 0.0;
};
