#pragma once
// The store a wizard's pages edit in a test: the copy of the last wizard
// given to edit(), else the application's store.
class SettingsQt;

struct WizardEditedSettings {
    explicit WizardEditedSettings(SettingsQt& application) : application(application) {}
    template <class Wizard>
    void edit(Wizard& wizard)
    {
        store = &wizard.editedSettings();
    }
    SettingsQt& edited() { return store ? *store : application; }

    SettingsQt& application;
    SettingsQt* store = nullptr;
};
