#pragma once
// The textured mesh wizard's last page: whether the run succeeded, and the
// end-of-processing chime.
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class TexturedMeshWizard;

class TexturedMeshWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    TexturedMeshWizardResultPage(TexturedMeshWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    int nextId() const override { return -1; }

    QLabel* outcomeLabel() const { return mLabel; }

private:
    InterfaceServices mServices;
    QLabel* mLabel;
};
