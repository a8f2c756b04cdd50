/*
 * Arranges the editors in two grids, colours above and sizes below, and stacks them in one
 * vertical layout. RenderingEditors creates each editor for its key in the store, so the group
 * itself holds no values.
 */
#include "Interface/Options/ControlPointsOptionsGroupBox.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

ControlPointsOptionsGroupBox::ControlPointsOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Control Points"), parent)
{
    auto* colours = new QGridLayout;
    colours->addWidget(new QLabel(tr("Structured Color")), 0, 0);
    colours->addWidget(RenderingEditors::colorButton(store, "ControlPointsColor", this), 0, 1);
    colours->addWidget(new QLabel(tr("Unstructured Color")), 1, 0);
    colours->addWidget(RenderingEditors::colorButton(store, "UnstructuredControlPointsColor", this), 1, 1);
    colours->addWidget(new QLabel(tr("Text Color")), 2, 0);
    colours->addWidget(RenderingEditors::colorButton(store, "ControlPointsTextColor", this), 2, 1);

    // Two settings share a row here: captions go in columns 0 and 2, editors in columns 1 and 3.
    auto* sizes = new QGridLayout;
    sizes->addWidget(new QLabel(tr("Points Size")), 0, 0);
    sizes->addWidget(RenderingEditors::spinBox(store, "ControlPointsSize", 0.1, 0.1, this), 0, 1);
    sizes->addWidget(new QLabel(tr("Text Size")), 0, 2);
    sizes->addWidget(RenderingEditors::spinBox(store, "ControlPointsTextSize", 0.1, 1.0, this), 0, 3);
    sizes->addWidget(new QLabel(tr("Hint size")), 1, 0);
    sizes->addWidget(RenderingEditors::spinBox(store, "ControlPointsHintsSize", 10.0, 1.0, this), 1, 1);
    sizes->addWidget(new QLabel(tr("Epipolar line width")), 1, 2);
    sizes->addWidget(RenderingEditors::spinBox(store, "EpipolarLineWidth", 1.0, 1.0, this), 1, 3);

    // The grids were created without a parent. Adding them to this layout, which belongs to the
    // group box, gives them and their captions an owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(colours);
    layout->addLayout(sizes);
}
