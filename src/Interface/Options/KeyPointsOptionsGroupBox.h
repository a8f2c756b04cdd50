#pragma once
// The rendering options' "Animation Track" group: the colour and size of the
// camera animation track's key points.
#include <QGroupBox>

class SettingsQt;

class KeyPointsOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit KeyPointsOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
