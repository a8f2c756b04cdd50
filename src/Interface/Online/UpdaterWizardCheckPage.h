#pragma once
// Waits for the version check and moves on by itself to the page its
// result names; Next stays disabled.
#include "Interface/Common/StyledWizardPage.h"
#include "InterfaceCore/UpdateManager.h"

class UpdaterWizardCheckPage : public StyledWizardPage {
    Q_OBJECT
public:
    UpdaterWizardCheckPage(UpdateManager& manager, QWidget* parent = nullptr);

    void initializePage() override;
    bool isComplete() const override { return false; }
    int nextId() const override { return mNext; }

private slots:
    void onVersionChecked(UpdateManager::UpdateManagerNetworkResponse response);

private:
    UpdateManager& mManager;
    int mNext;
};
