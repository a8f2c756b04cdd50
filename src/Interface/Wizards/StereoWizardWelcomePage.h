#pragma once
// The dense point cloud wizard's first page: what the wizard does.
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class QWizard;

class StereoWizardWelcomePage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit StereoWizardWelcomePage(QWizard* wizard);

    void initializePage() override;
    bool validatePage() override { return true; }

private:
    QLabel* mLabel = nullptr;
};
