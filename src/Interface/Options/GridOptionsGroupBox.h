#pragma once
// The rendering options' "Grid" group: the ground grid's colour and whether it is
// shown.
#include <QGroupBox>

class SettingsQt;

class GridOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit GridOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
