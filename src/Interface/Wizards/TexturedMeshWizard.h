#pragma once
// The textured mesh wizard: one mesh of the open project (among those with
// camera visibility), textured from the photographs of the chosen oriented
// cameras, into a new textured mesh. Welcome page (mesh and cameras), the
// settings page (modes 0 and 1: the texture phase has no presets) or the
// custom settings page (mode 2), the run page and the result page. Every
// page edits the wizard's copy of the application's settings (committed on
// Finish), and the driver reads that copy itself.
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardSettingsCopy.h"
#include "Interface/Wizards/PhaseWizardRules.h"


class TexturedMeshWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { WelcomePage = 0, SettingsPage = 1, CustomSettingsPage = 2, RunPage = 3, ResultPage = 4 };

    explicit TexturedMeshWizard(const InterfaceServices& services);
    // Finish commits the pages' settings to the application's store;
    // Cancel leaves it as it was.
    void done(int result) override;
    // The copy the pages edit.
    SettingsQt& editedSettings() const { return mSettingsCopy.copy(); }

    int nextId() const override;

    bool succeeded() const { return mSucceeded; }
    void setSucceeded(bool value) { mSucceeded = value; }
    const PhaseWizardRules::PageIds& pageIds() const { return mIds; }
    const InterfaceServices& services() const { return mServices; }

private:
    InterfaceServices mServices;
    // Made before the pages: they edit it.
    WizardSettingsCopy mSettingsCopy{mServices};
    PhaseWizardRules::PageIds mIds;
    bool mSucceeded = false;
};
