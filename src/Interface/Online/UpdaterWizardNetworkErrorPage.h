#pragma once
// The last page when the check failed.
#include "Interface/Common/StyledWizardPage.h"

class UpdaterWizardNetworkErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit UpdaterWizardNetworkErrorPage(QWidget* parent = nullptr);
    int nextId() const override { return -1; }
};
