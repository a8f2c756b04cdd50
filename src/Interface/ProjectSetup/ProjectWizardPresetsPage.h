#pragma once
// The wizard page that picks a preset for one phase (Miravel, Stereo or
// Surface): a category (the kind of scene), then a preset (the effort),
// from the preset store's files <root>/<category>/<phase>/<file>.xml.
// Applying the choice copies the preset's values of the phase into the
// application's settings store, with the phase's PresetCategory and Preset
// and the remembered positions under Presets; masking, resuming, verbose
// output and profiling keep their values. Each preset starts from the
// values persisted in the user's settings, overlaid with its file.
//
// The page carries the settings mode switch: another mode is written to
// Presets/SettingsMode (and WasPresetsChoosen) and the wizard steps back
// and forward, so that its routing shows that mode's page.
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"
#include "InterfaceCore/PresetStore.h"

class QComboBox;
class QLabel;
class QWizard;
class SettingsModeWidget;
class SettingsQt;

class ProjectWizardPresetsPage : public StyledWizardPage {
    Q_OBJECT
public:
    // One preset: its shown name and its own store.
    struct PresetEntry {
        QString name;
        std::unique_ptr<SettingsQt> settings;
    };

    // title: the phase's page title (translated by the creator); phase: its
    // settings category. The settings are the window's (its context's
    // store).
    ProjectWizardPresetsPage(const QString& title, const QString& phase, QWizard* wizard, const InterfaceServices& services);
    ~ProjectWizardPresetsPage() override;

    // Where the presets are found (the application's roots by default).
    void setPresetStore(const PresetStore& store) { mStore = store; }

    // Lists the presets afresh, selects the positions applied last and
    // applies them.
    void initializePage() override;
    // Applies the choice; false when nothing is chosen.
    bool validatePage() override;
    bool isComplete() const override;

    const QString& phase() const { return mPhase; }
    const QString& pageTitle() const { return mTitle; }
    QComboBox* categoryComboBox() const { return mCategories; }
    QComboBox* presetComboBox() const { return mPresets; }
    QLabel* categoryDescription() const { return mCategoryDescription; }
    QLabel* presetDescription() const { return mPresetDescription; }
    SettingsModeWidget* modeSwitch() const { return mModeSwitch; }
    // The presets of the category at the index, in combo-box order.
    const std::vector<PresetEntry>& presetsOf(int category) const;

    // The translation of a category or preset name of the page's table;
    // other names as they are.
    static QString translatedName(const QString& name);

protected slots:
    void onSettingsModeChanged(int mode);
    void onCategoryIndexChanged(int index);
    void onPresetsIndexChanged(int index);

private:
    QString categoryKey() const { return "Last" + mPhase + "Category"; }
    QString presetKey() const { return "Last" + mPhase + "Preset"; }

    QString mTitle;
    QString mPhase;
    InterfaceServices mServices;
    SettingsQt* mSettings;
    PresetStore mStore;
    QComboBox* mCategories;
    QComboBox* mPresets;
    QLabel* mCategoryDescription;
    QLabel* mPresetDescription;
    SettingsModeWidget* mModeSwitch;
    QStringList mCategoryNames;
    std::vector<std::vector<PresetEntry>> mPresetLists;
};
