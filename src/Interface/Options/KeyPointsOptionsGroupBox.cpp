/*
 * Fills a two-row grid with labels and shared editors; each editor loads and stores its own
 * setting, so the box keeps no pointers to them.
 */
#include "Interface/Options/KeyPointsOptionsGroupBox.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

KeyPointsOptionsGroupBox::KeyPointsOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Animation Track"), parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Color")), 0, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "KeyPointsColor", this), 0, 1);
    grid->addWidget(new QLabel(tr("Size")), 1, 0);
    // The first 0.1 is the minimum, which keeps the size above zero; the second is the step.
    grid->addWidget(RenderingEditors::spinBox(store, "KeyPointsSize", 0.1, 0.1, this), 1, 1);
}
