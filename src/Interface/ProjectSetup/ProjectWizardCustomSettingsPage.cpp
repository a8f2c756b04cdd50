/*
 * Binds a settings tree to one category of a SettingsQt store and shows the selected key's
 * description under it. Each entry to the page binds the tree anew through store(), so a store set
 * since construction takes effect. Leaving with Next writes the custom marks, while a change of
 * the mode switch stores the mode and has the wizard choose its page again.
 */
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "Interface/ProjectSetup/SettingsDescriptions.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/ProjectSetup/SettingsWidget.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"

ProjectWizardCustomSettingsPage::ProjectWizardCustomSettingsPage(const QString& category, bool hidePresets,
                                                                 QWidget* parent)
    : StyledWizardPage(parent), mCategory(category)
{
    setObjectName("ProjectWizardCustomSettingsPage" + category);
    setStyledTitle(tr("Project Wizard"));
    setStyledSubTitle(tr("Customize Settings"));

    mSettingsWidget = new SettingsWidget(this);
    mModeWidget = new SettingsModeWidget(SettingsModeWidget::CustomMode, hidePresets, this);
    mDescriptionLabel = new QLabel(QStringLiteral("Dummy\nDummy"), this);
    mDescriptionLabel->setWordWrap(true);

    connect(mModeWidget, &SettingsModeWidget::modeChanged, this,
            &ProjectWizardCustomSettingsPage::onSettingsModeChanged);
    connect(mSettingsWidget, &SettingsWidget::categoryKeySelected, this,
            &ProjectWizardCustomSettingsPage::onCategoryKeySelected);

    auto* layout = new QVBoxLayout(this);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(mModeWidget, 0, Qt::AlignRight);
    layout->addLayout(modeRow);
    layout->addWidget(mSettingsWidget);
    layout->addWidget(mDescriptionLabel);
    // Sized with two lines of description, then emptied.
    adjustSize();
    mDescriptionLabel->setText(QString());
}

// A store given through setSettings wins over the wizard's. With neither, the result is null, and
// validatePage and onSettingsModeChanged then skip their writes.
SettingsQt* ProjectWizardCustomSettingsPage::store() const
{
    if (mSettings)
        return mSettings;
    if (const auto* owner = ProjectSetupState::of(wizard()))
        return owner->applicationStore();
    return nullptr;
}

void ProjectWizardCustomSettingsPage::initializePage()
{
    {
        // The switch must go back to Custom without reaching onSettingsModeChanged, which would
        // write the mode and turn the page during initialization. The block ends with these
        // braces.
        const QSignalBlocker blocker(mModeWidget);
        mModeWidget->setMode(SettingsModeWidget::CustomMode);
    }
    if (const auto* owner = ProjectSetupState::of(wizard()))
        mSettingsWidget->setPrompts(owner->services().context().prompts());
    mSettingsWidget->setDefaults(store());
    mSettingsWidget->setSettings(store());
    mSettingsWidget->setFilters(QStringList{mCategory});
}

bool ProjectWizardCustomSettingsPage::validatePage()
{
    if (SettingsQt* settings = store()) {
        settings->setValue(mCategory.toStdString(), "PresetCategory", "Custom settings used");
        settings->setValue(mCategory.toStdString(), "Preset", "Custom settings used");
    }
    return true;
}

void ProjectWizardCustomSettingsPage::onSettingsModeChanged(int mode)
{
    if (SettingsQt* settings = store()) {
        // Both values are stored before the wizard moves, so that the route chosen below can
        // depend on them. WasPresetsChoosen is true for mode 0 and false for other modes.
        settings->setValue("Presets", "SettingsMode", mode);
        settings->setValue("Presets", "WasPresetsChoosen", mode == 0);
    }
    if (QWizard* owner = wizard()) {
        // Going back and then forward makes the preceding page's nextId run again, which can lead
        // to another page for the new mode. back() does not call validatePage, so switching this
        // way does not write the custom marks.
        owner->back();
        owner->next();
    }
}

void ProjectWizardCustomSettingsPage::onCategoryKeySelected(QString category, QString key)
{
    mDescriptionLabel->setText(SettingsDescriptions::instance().description(category, key));
}
