#pragma once
// The rendering options' "Bounding Box" group: the colours of the workspace
// bounding box and of its border (Rendering/BBColor, BBBorderColor).
#include <QGroupBox>

class SettingsQt;

class BoundingBoxOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit BoundingBoxOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
