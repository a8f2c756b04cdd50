#pragma once
// The mesh wizard's page after a successful run: the message, and the
// end-of-processing chime.
#include "Interface/Common/StyledWizardPage.h"

class MainWindow;
class QLabel;
class QWizard;

class MeshWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    MeshWizardResultPage(QWizard* wizard, MainWindow& window);

    void initializePage() override;
    bool validatePage() override { return true; }
    int nextId() const override { return -1; }

private:
    MainWindow& mWindow;
    QLabel* mLabel = nullptr;
};
