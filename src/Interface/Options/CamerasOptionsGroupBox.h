#pragma once
// The rendering options' "Cameras" group: the camera pyramids' colour, opacity
// and scale (Rendering/CameraPyramidColor, CameraPyramidApha 0 to 1,
// CameraPyramidScale 0 to 5).
#include <QGroupBox>

class SettingsQt;

class CamerasOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CamerasOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
