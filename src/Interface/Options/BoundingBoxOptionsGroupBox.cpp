/*
 * Lays out two labelled colour buttons in a grid, one row each. RenderingEditors builds each
 * button from the store and a key, so this class keeps no state or slots of its own.
 */
#include "Interface/Options/BoundingBoxOptionsGroupBox.h"

#include <QGridLayout>
#include <QLabel>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

BoundingBoxOptionsGroupBox::BoundingBoxOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Bounding Box"), parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Box Color")), 0, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "BBColor", this), 0, 1);
    grid->addWidget(new QLabel(tr("Border Color")), 1, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "BBBorderColor", this), 1, 1);
}
