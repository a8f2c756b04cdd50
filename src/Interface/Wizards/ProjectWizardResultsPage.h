#pragma once
// The new-project wizard's last page after a run whose orientation
// succeeded: what the run added to the project, every input photograph
// with whether it was oriented (a double click opens the photograph in the
// desktop's viewer), the calibrations shared with the calibration exchange
// when Application/SendCalibrationData allows it, and the end-of-processing
// chime. Cancel is hidden: the only way out is Finish.
#include "Interface/Common/StyledWizardPage.h"

class COCmanager;
class ProjectWizard;
class QLabel;
class QTableWidget;
class WorkspaceDocument;

class ProjectWizardResultsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectWizardResultsPage(ProjectWizard* wizard);

    void initializePage() override;
    bool validatePage() override { return true; }
    int nextId() const override { return -1; }

    QLabel* outcomeLabel() const { return mOutcome; }
    // How each phase of the run ended: its summary line, then its stages'.
    QLabel* runSummaryLabel() const { return mRunSummary; }
    // One row per input camera; the camera's name item holds the
    // DozuViD::Camera pointer (as void*) under Qt::UserRole.
    QTableWidget* camerasTable() const { return mTable; }
    // The exchange the calibrations go to; null (the default) for the
    // application's.
    void setCalibrationSharing(COCmanager* manager) { mSharing = manager; }

    // What the run added, as the page states it.
    QString outcomeText(ProjectWizard& wizard) const;
    // Pushes the calibrations of the project's oriented cameras, each with
    // the names of the cameras that use it; the number of messages sent.
    static int shareCalibrations(const WorkspaceDocument& document, COCmanager& manager);

private:
    ProjectWizard* projectWizard() const;
    void fillTable(ProjectWizard& wizard);

    QLabel* mOutcome;
    QLabel* mRunSummary;
    QLabel* mSummaryLabel;
    QTableWidget* mTable;
    COCmanager* mSharing = nullptr;
};
