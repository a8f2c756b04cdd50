#pragma once
// The speed keys of the 3-D view (KeyBinding/Camera_SpeedMore and
// Camera_SpeedLess, Page Up and Page Down by default): in the orbit and
// pivot styles they step Rendering/CameraZoomSpeed by 0.1, in free look
// Rendering/CameraTopSpeed by 10, three times that with Shift, within the
// setting's range. The new value goes into the settings, whose listener
// hands it to the camera controller.
#include <QString>

namespace VeskCore {
class Settings;
}

class CameraSpeedKeys {
public:
    struct Range {
        double minimum;
        double maximum;
    };

    // What a speed key did: the setting changed, its new value and the
    // message for the view ("Zoom speed: 1.1"). Empty key for any other key.
    struct Change {
        QString key;
        double value = 0.0;
        QString message;
        bool isNull() const { return key.isEmpty(); }
    };

    // The ranges of the two settings; the render widget passes the store's
    // ranges.
    CameraSpeedKeys(Range zoomSpeed, Range topSpeed);

    // For a key pressed in the given camera style; stores the value.
    Change apply(VeskCore::Settings& settings, int key, bool shift, int cameraStyle) const;

private:
    Range mZoomSpeed;
    Range mTopSpeed;
};
