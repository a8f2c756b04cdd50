#pragma once
// The "camera" element of the calibration exchange: one calibration as the
// attributes cameraModel, lense (upper case, blanks removed), w, h,
// ccdwidth, fx, fy, cx, cy, k1, k2, k3, p1, p2 (required), skew and
// reliable (optional), numbers in the C locale. Replies carry a list of
// them under a "calibrations" root; a push carries one.
#include <QString>

class QXmlStreamAttributes;

namespace DozuViD {
class CameraCalibration;
}

class OnlineCalibrationXml {
public:
    // The values of one element.
    struct Camera {
        QString cameraModel, lens;
        int width = 0, height = 0;
        double ccdWidth = 0, fx = 0, fy = 0, cx = 0, cy = 0;
        double k1 = 0, k2 = 0, k3 = 0, p1 = 0, p2 = 0;
        bool hasSkew = false;
        double skew = 0;
        bool reliable = false;
    };

    // The text as the exchange compares it: upper case, every blank removed.
    static QString normalized(const QString& text);

    // False when a required attribute is missing or a number does not read.
    static bool read(const QXmlStreamAttributes& attributes, Camera& camera);

    // One element for the calibration, its model and lens normalized, its
    // numbers with twelve significant digits; no XML declaration.
    static QString element(const DozuViD::CameraCalibration& calibration, bool reliable);

    // Whether the element describes the calibration: model and lens
    // normalized, and the image size.
    static bool matches(const Camera& camera, const DozuViD::CameraCalibration& calibration);

    // Gives the calibration the element's values: focal lengths, principal
    // point, CCD width, distortion, skew when given; not autocalibrated, no
    // pre-run; internals and radial distortion refined unless reliable,
    // tangential distortion only then and when p1 or p2 exceeds 1e-8.
    static void apply(const Camera& camera, DozuViD::CameraCalibration& calibration);
};
