#include "Interface/Batch/BatchPresetComboWidget.h"

#include <QHBoxLayout>

#include "Interface/Batch/BatchTreePresetEditWidget.h"

BatchPresetComboWidget::BatchPresetComboWidget(const QString& phase, QWidget* parent, const PresetStore& presets)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    mCategory = new BatchTreePresetEditWidget(BatchTreePresetEditWidget::CategoryMode, phase, this, presets);
    mPreset = new BatchTreePresetEditWidget(BatchTreePresetEditWidget::PresetMode, phase, this, presets);
    layout->addWidget(mCategory);
    layout->addWidget(mPreset);
    connect(mCategory, &BatchTreePresetEditWidget::presetChanged, this, &BatchPresetComboWidget::presetCategoryChanged);
    mCategory->setCurrentCategory("Close Range");
}

QString BatchPresetComboWidget::presetCategory() const
{
    return mCategory->currentValue();
}

QString BatchPresetComboWidget::presetName() const
{
    return mPreset->currentValue();
}

void BatchPresetComboWidget::presetCategoryChanged(const QString& value)
{
    mPreset->setCurrentCategory(value);
}
