#pragma once
// The textured mesh wizard's last page: whether the run succeeded, and the
// end-of-processing chime.
#include "Interface/Common/StyledWizardPage.h"

class MainWindow;
class QLabel;
class TexturedMeshWizard;

class TexturedMeshWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    TexturedMeshWizardResultPage(TexturedMeshWizard* wizard, MainWindow& window);

    void initializePage() override;
    int nextId() const override { return -1; }

    QLabel* outcomeLabel() const { return mLabel; }

private:
    MainWindow& mWindow;
    QLabel* mLabel;
};
