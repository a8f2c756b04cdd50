#pragma once
// What the orthophoto page records in the settings when it is left (group
// "Interface"): the project it was used on (the cameras' centres'
// SHA-256), the ground sample distance, the output size, the reference mode
// and the entries of that mode: distance, turn and offsets from the control
// points' plane, or the extent, its turn and the axis. The current view
// records no entries. A record only: nothing reads these keys back, and the
// page starts from its own defaults each time.
#include <string>

#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"

namespace VeskCore {
class Settings;
}

struct OrthoPlacementValues;

struct OrthoPhotoPageSettings {
    OrthoPhotoPageSettings() = default;
    // The page's entries and ground sample distance.
    OrthoPhotoPageSettings(const OrthoPlacementValues& entries, double gsd);

    std::string workspaceSha;
    double groundSampleDistance = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    OrthoPhotoReferenceMode mode = OrthoPhotoReferenceMode::Axis;
    // Control points.
    double distance = 0, rotation = 0, x = 0, y = 0;
    // Axis plane.
    OrthoCameraPlacement::Extent extent;
    double extentRotation = 0;
    OrthoPhotoAxis axis = OrthoPhotoAxis::PlusZ;

    void write(VeskCore::Settings& settings) const;
};
