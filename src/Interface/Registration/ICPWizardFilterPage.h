#pragma once
// The Multi-ICP wizard's object choice: any unstructured dense clouds and
// meshes, and optionally one structured leader for the structured group.
// Every selection change rewrites both selections of the shared record.
#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class QCheckBox;
class QLabel;
class QListWidget;
class WorkspaceObject;

class ICPWizardFilterPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardFilterPage(ICPWizard* wizard);

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override;

    void addObjectItem(const WorkspaceObject& object);

private slots:
    void onObjectNamesListSelectionChanged();

private:
    ICPWizard* mWizard;
    QListWidget* mUnstructuredList;
    QCheckBox* mUseStructured;
    QLabel* mLeaderLabel;
    QListWidget* mStructuredList;
};
