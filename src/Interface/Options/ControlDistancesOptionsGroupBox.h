#pragma once
// The rendering options' "Control Distances" group: the distance lines'
// colour, their labels' colour and size.
#include <QGroupBox>

class SettingsQt;

class ControlDistancesOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ControlDistancesOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);
};
