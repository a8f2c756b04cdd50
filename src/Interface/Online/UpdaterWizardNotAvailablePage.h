#pragma once
// The last page when no newer version exists.
#include "Interface/Common/StyledWizardPage.h"

class UpdaterWizardNotAvailablePage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit UpdaterWizardNotAvailablePage(QWidget* parent = nullptr);
    int nextId() const override { return -1; }
};
