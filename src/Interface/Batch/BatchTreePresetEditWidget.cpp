#include "Interface/Batch/BatchTreePresetEditWidget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>


BatchTreePresetEditWidget::BatchTreePresetEditWidget(int mode, const QString& phase, QWidget* parent,
                                                     const PresetStore& presets)
    : QWidget(parent), mMode(mode), mPhase(phase), mPresets(presets)
{
    auto* layout = new QVBoxLayout(this);
    mLabel = new QLabel(this);
    mCombo = new QComboBox(this);
    layout->addWidget(mLabel);
    layout->addWidget(mCombo);
    connect(mCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BatchTreePresetEditWidget::comboBoxCurrentIndexChanged);
}

QString BatchTreePresetEditWidget::currentValue() const
{
    return mCombo->count() == 0 ? QString() : mCombo->currentData().toString();
}

void BatchTreePresetEditWidget::comboBoxCurrentIndexChanged(int)
{
    emit presetChanged(mCombo->currentText());
}

void BatchTreePresetEditWidget::setCurrentCategory(const QString& category)
{
    mCombo->clear();
    if (mMode == PresetMode) {
        mLabel->setText(tr("Preset Name"));
        for (const QString& file : mPresets.presetFiles(category, mPhase)) {
            const QString base = QFileInfo(file).baseName();
            mCombo->addItem(PresetStore::chooserPresetName(base), base);
        }
        if (mCombo->count() > 0)
            mCombo->setCurrentIndex(0);
    } else {
        mLabel->setText(tr("Preset Category"));
        for (const QString& folder : mPresets.categoryNames())
            mCombo->addItem(folder, folder);
        const int index = mCombo->findText(category);
        if (index >= 0)
            mCombo->setCurrentIndex(index);
    }
}

void BatchTreePresetEditWidget::setCurrentName(const QString& name)
{
    if (mMode != PresetMode)
        return;
    const int index = mCombo->findText(name);
    if (index >= 0)
        mCombo->setCurrentIndex(index);
}
