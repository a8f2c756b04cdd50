#include "Interface/Common/WizardSettingsCopy.h"

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceSettings/SettingsQt.h"

WizardSettingsCopy::WizardSettingsCopy(InterfaceServices& services)
    : mStore(services.settingsStore()), mCopy(std::make_unique<SettingsQt>(false, true))
{
    // The embedded defaults (their ranges and marks), then every value of
    // the application's store.
    if (mStore)
        mCopy->copyCategory(*mStore, QString());
    mMade = std::make_unique<SettingsQt>(*mCopy);
    services.setSettingsStore(mCopy.get());
}

WizardSettingsCopy::~WizardSettingsCopy() = default;

int WizardSettingsCopy::commit()
{
    if (!mStore)
        return 0;
    return mCopy->commitChangesTo(*mStore, *mMade);
}
