/*
 * Ties a spin box to the line width setting: the constructor loads the value, and the slot stores
 * each later change.
 */
#include "Interface/Common/SectionsOptionsGroupBox.h"

#include <QDoubleSpinBox>
#include <QFormLayout>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

SectionsOptionsGroupBox::SectionsOptionsGroupBox(const ApplicationContext& context, QWidget* parent)
    : QGroupBox(tr("Sections"), parent), mContext(context), mLineWidth(new QDoubleSpinBox)
{
    mLineWidth->setRange(0.01, 0.5);
    mLineWidth->setSingleStep(0.01);
    mLineWidth->setDecimals(2);
    const VeskCore::Settings* settings = context.settings();
    // Without settings or without the key the box starts at 0.1. The spin box clamps to the range
    // set above, so a stored 0.8 shows as 0.5.
    mLineWidth->setValue(settings && settings->contains("Rendering", "LineWidth")
                             ? settings->getDouble("Rendering", "LineWidth")
                             : 0.1);
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Line Width:"), mLineWidth);
    // Connected after the initial setValue(), so building the group does not write a default or
    // clamped value into the settings.
    connect(mLineWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SectionsOptionsGroupBox::onLineWidthSpinBoxValueChanged);
}

void SectionsOptionsGroupBox::onLineWidthSpinBoxValueChanged(double value)
{
    if (VeskCore::Settings* settings = mContext.settings())
        settings->setValue("Rendering", "LineWidth", value);
}
