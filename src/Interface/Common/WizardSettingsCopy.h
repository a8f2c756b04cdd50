#pragma once
// A wizard's working copy of the application's settings: made when the
// wizard is, handed to its pages through the services, written into the
// application's store on Finish (only what the wizard changed: what the
// application changed meanwhile, the folder a file dialog used, stays);
// Cancel drops it and leaves the store as it was.
#include <memory>

class InterfaceServices;
class SettingsQt;

class WizardSettingsCopy {
public:
    // Points the services at the copy.
    explicit WizardSettingsCopy(InterfaceServices& services);
    ~WizardSettingsCopy();
    WizardSettingsCopy(const WizardSettingsCopy&) = delete;
    WizardSettingsCopy& operator=(const WizardSettingsCopy&) = delete;

    SettingsQt& copy() const { return *mCopy; }
    // The values the copy changed, into the application's store (nothing
    // without one); how many.
    int commit();

private:
    SettingsQt* mStore;
    std::unique_ptr<SettingsQt> mCopy;
    // The copy as it was made.
    std::unique_ptr<SettingsQt> mMade;
};
