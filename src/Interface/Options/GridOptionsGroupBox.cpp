/*
 * Builds two settings rows, a labelled colour button and a check box, with both editors created by
 * RenderingEditors on the same store.
 */
#include "Interface/Options/GridOptionsGroupBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"

GridOptionsGroupBox::GridOptionsGroupBox(SettingsQt& store, QWidget* parent) : QGroupBox(tr("Grid"), parent)
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Grid Color")), 0, 0);
    grid->addWidget(RenderingEditors::colorButton(store, "GridColor", this), 0, 1);
    // Spans both columns, since the check box carries its own label.
    grid->addWidget(RenderingEditors::checkBox(store, "ShowGrid", tr("Show Grid"), this), 1, 0, 1, 2);
}
