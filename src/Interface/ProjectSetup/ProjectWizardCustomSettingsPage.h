#pragma once
// The wizards' page of the settings mode "Custom": the raw keys of one
// engine category of the application's store in the settings tree, every
// edit stored at once, with the help text of the selected key below.
// Leaving it forwards marks the category's settings as custom.
#include <QString>

#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class SettingsModeWidget;
class SettingsQt;
class SettingsWidget;

class ProjectWizardCustomSettingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    // hidePresets: the switch offers only "Advanced" and "Custom".
    ProjectWizardCustomSettingsPage(const QString& category, bool hidePresets, QWidget* parent = nullptr);

    // The store edited: the one set here, else the new-project wizard's
    // application store, else the running application's.
    void setSettings(SettingsQt* settings) { mSettings = settings; }

    // Re-binds the tree to the store and this category.
    void initializePage() override;
    bool validatePage() override;

    const QString& category() const { return mCategory; }
    SettingsWidget* settingsWidget() const { return mSettingsWidget; }
    SettingsModeWidget* modeWidget() const { return mModeWidget; }
    QLabel* descriptionLabel() const { return mDescriptionLabel; }

private slots:
    void onSettingsModeChanged(int mode);
    void onCategoryKeySelected(QString category, QString key);

private:
    SettingsQt* store() const;

    QString mCategory;
    SettingsQt* mSettings = nullptr;
    SettingsWidget* mSettingsWidget;
    SettingsModeWidget* mModeWidget;
    QLabel* mDescriptionLabel;
};
