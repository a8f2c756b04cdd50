#pragma once
// The rendering options' "Control Points" group: the structured and
// unstructured points' colours, the labels' colour and size, the points'
// size, and the control-point image viewer's hint size and epipolar line
// width (read by that viewer, not the 3-D view).
#include <QGroupBox>

class SettingsQt;

class ControlPointsOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ControlPointsOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
