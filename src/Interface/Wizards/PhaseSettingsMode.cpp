/*
 * Builds the mode switch for a settings page and writes the mode, or the mark for custom settings,
 * into the settings store.
 */
#include "Interface/Wizards/PhaseSettingsMode.h"

#include <QHBoxLayout>
#include <QString>
#include <QWizard>

#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "InterfaceSettings/SettingsQt.h"

QHBoxLayout* settingsModeRow(SettingsModeWidget*& modeSwitch)
{
    modeSwitch = new SettingsModeWidget(SettingsModeWidget::AdvancedMode, false, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(modeSwitch, 0, Qt::AlignRight);
    return row;
}

void applySettingsMode(SettingsQt* settings, QWizard* wizard, int mode)
{
    if (settings) {
        settings->setValue("Presets", "WasPresetsChoosen", mode == 0);
        settings->setValue("Presets", "SettingsMode", mode);
    }
    // Going back and then forward enters the page again through nextId, which works from the
    // stored mode, so the store has to be written before this step.
    if (wizard) {
        wizard->back();
        wizard->next();
    }
}

void markCustomSettings(SettingsQt* settings, const char* group)
{
    if (!settings)
        return;
    settings->setQString(group, "PresetCategory", QStringLiteral("Custom settings used"));
    settings->setQString(group, "Preset", QStringLiteral("Custom settings used"));
}
