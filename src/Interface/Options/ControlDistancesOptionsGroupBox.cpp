/*
 * Lays out two colour buttons and a text size box in a grid, each row pairing a caption in column
 * 0 with its editor in column 1. RenderingEditors ties each editor to its key, so the constructor
 * is all there is.
 */
#include "Interface/Options/ControlDistancesOptionsGroupBox.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

ControlDistancesOptionsGroupBox::ControlDistancesOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Control Distances"), parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Line Color")), 0, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "ControlDistancesColor", this), 0, 1);
    grid->addWidget(new QLabel(tr("Text Color")), 1, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "ControlDistancesTextColor", this), 1, 1);
    grid->addWidget(new QLabel(tr("Text Size")), 2, 0);
    grid->addWidget(RenderingEditors::spinBox(store, "ControlDistancesTextSize", 0.1, 1.0, this), 2, 1);
}
