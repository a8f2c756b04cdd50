/*
 * Offers the settings modes in a combo box whose entries carry the mode as data, so that modes are
 * found by value and not by position, which shifts when the presets are hidden.
 */
#include "Interface/ProjectSetup/SettingsModeWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

SettingsModeWidget::SettingsModeWidget(int mode, bool hidePresets, QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    mCombo = new QComboBox(this);
    if (!hidePresets)
        mCombo->addItem(QIcon(), tr("Presets"), int(PresetsMode));
    mCombo->addItem(QIcon(), tr("Advanced"), int(AdvancedMode));
    mCombo->addItem(QIcon(), tr("Custom"), int(CustomMode));
    mLabel = new QLabel(tr("Settings: "), this);
    connect(mCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsModeWidget::onModeComboBoxCurrentIndexChanged);
    // A mode without an entry, such as PresetsMode with hidden presets, leaves the first entry,
    // Advanced, selected. No outside receiver is connected yet, so the starting mode has to be
    // read from mode.
    setMode(Mode(mode));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLabel);
    layout->addWidget(mCombo);
}

SettingsModeWidget::SettingsModeWidget(int mode, QWidget* parent) : SettingsModeWidget(mode, false, parent) {}

SettingsModeWidget::SettingsModeWidget(QWidget* parent) : SettingsModeWidget(PresetsMode, false, parent) {}

int SettingsModeWidget::mode() const
{
    return mCombo->currentData(Qt::UserRole).toInt();
}

void SettingsModeWidget::setMode(Mode mode)
{
    const int index = mCombo->findData(int(mode), Qt::UserRole);
    if (index >= 0)
        mCombo->setCurrentIndex(index);
}

void SettingsModeWidget::onModeComboBoxCurrentIndexChanged(int index)
{
    // The index is -1 when nothing is selected, and then there is no mode to report.
    if (index >= 0)
        emit modeChanged(mCombo->itemData(index, Qt::UserRole).toInt());
}
