#pragma once
// The dense point cloud wizard's page after a successful run: the message,
// and the end-of-processing chime.
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class QWizard;

class StereoWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    StereoWizardResultPage(QWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    bool validatePage() override { return true; }
    int nextId() const override { return -1; }

private:
    InterfaceServices mServices;
    QLabel* mLabel = nullptr;
};
