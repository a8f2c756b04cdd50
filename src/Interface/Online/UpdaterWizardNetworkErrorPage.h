#pragma once
// The last page when the check failed: without an update service set, it
// says so and where to set it; otherwise the network failed.
#include "Interface/Common/StyledWizardPage.h"

class UpdateManager;

class UpdaterWizardNetworkErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit UpdaterWizardNetworkErrorPage(const UpdateManager& manager, QWidget* parent = nullptr);
    int nextId() const override { return -1; }
    void initializePage() override;

private:
    const UpdateManager& mManager;
};
