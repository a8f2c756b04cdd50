/*
 * Lays out a colour button and two sliders in a labelled grid, with RenderingEditors building each
 * editor for its key in the store.
 */
#include "Interface/Options/CamerasOptionsGroupBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

CamerasOptionsGroupBox::CamerasOptionsGroupBox(SettingsQt& store, QWidget* parent) : QGroupBox(tr("Cameras"), parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Frustum Color")), 0, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "CameraPyramidColor", this), 0, 1);
    grid->addWidget(new QLabel(tr("Alpha Value")), 1, 0);
    // The maximum is given in hundredths: 100 stands for 1.0 here, and 500 for 5.0 in the scale
    // below.
    grid->addWidget(RenderingEditors::hundredthsSlider(store, "CameraPyramidApha", 100, this), 1, 1);
    grid->addWidget(new QLabel(tr("Scale")), 2, 0);
    grid->addWidget(RenderingEditors::hundredthsSlider(store, "CameraPyramidScale", 500, this), 2, 1);
}
