/*
 * Turns a speed key into one clamped step of a setting, stores it and returns a Change that
 * describes it. The key bindings and the current value are read from the settings at each call, so
 * the object itself holds only the two ranges.
 */
#include "Rendering/CameraSpeedKeys.h"

#include <algorithm>

#include <QCoreApplication>

#include "Rendering/CameraStyleController.h"
#include "VeskCore/Settings/Settings.h"

CameraSpeedKeys::CameraSpeedKeys(Range zoomSpeed, Range topSpeed) : mZoomSpeed(zoomSpeed), mTopSpeed(topSpeed) {}

CameraSpeedKeys::Change CameraSpeedKeys::apply(VeskCore::Settings& settings, int key, bool shift,
                                               int cameraStyle) const
{
    double sign;
    // Any other key returns here, before a setting is written.
    if (key == settings.getInt("KeyBinding", "Camera_SpeedMore"))
        sign = 1.0;
    else if (key == settings.getInt("KeyBinding", "Camera_SpeedLess"))
        sign = -1.0;
    else
        return Change();
    const double factor = shift ? 3.0 : 1.0;

    Change change;
    if (cameraStyle == CameraStyleController::FreeLook) {
        const double value = settings.getDouble("Rendering", "CameraTopSpeed") + sign * 10.0 * factor;
        change.key = QStringLiteral("CameraTopSpeed");
        // std::clamp needs minimum <= maximum. At a limit the unchanged value is still stored and
        // reported.
        change.value = std::clamp(value, mTopSpeed.minimum, mTopSpeed.maximum);
        change.message = QCoreApplication::translate("CameraSpeedKeys", "Movement speed: %1").arg(change.value);
    } else {
        // From 1.0, the faster key gives 1.1, or 1.3 with Shift.
        const double value = settings.getDouble("Rendering", "CameraZoomSpeed") + sign * 0.1 * factor;
        change.key = QStringLiteral("CameraZoomSpeed");
        change.value = std::clamp(value, mZoomSpeed.minimum, mZoomSpeed.maximum);
        change.message = QCoreApplication::translate("CameraSpeedKeys", "Zoom speed: %1").arg(change.value);
    }
    settings.setValue("Rendering", change.key.toStdString(), change.value);
    return change;
}
