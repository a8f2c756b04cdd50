#pragma once
// Pages 1 and 3 of the import-workspace wizard. With constraints (page 1)
// the user pairs control points of the open project with the loaded
// project's (equal names are paired on entry) and Align merges by them;
// without (page 3) Align merges under the identity. Align ends the wizard.
#include <QList>
#include <QPair>

#include "Interface/Common/StyledWizardPage.h"

class ImportWorkspaceWizard;
class QCheckBox;
class QListWidget;
class QPushButton;
class WorkspaceControlPoint;

class ImportWorkspaceWizardAlignPage : public StyledWizardPage {
    Q_OBJECT
public:
    using Constraint = QPair<WorkspaceControlPoint*, WorkspaceControlPoint*>;

    ImportWorkspaceWizardAlignPage(bool withConstraints, ImportWorkspaceWizard* wizard);

    void initializePage() override;
    bool isComplete() const override { return false; }
    int nextId() const override { return -1; }

    const QList<Constraint>& constraints() const { return mConstraints; }
    void addConstraint(const Constraint& constraint);
    bool merged() const { return mMerged; }
    QListWidget* constraintList() const { return mList; }
    QPushButton* addButton() const { return mAdd; }
    QPushButton* removeButton() const { return mRemove; }
    QCheckBox* bundleAdjustmentBox() const { return mBundleAdjustment; }
    QPushButton* alignButton() const { return mAlign; }

private slots:
    void alignButtonClicked();
    void addConstraintButtonClicked();
    void removeConstraintButtonClicked();

private:
    void updateButtons();
    void pickConstraint();
    void pairControlPointsByName();

    ImportWorkspaceWizard* mWizard;
    QList<Constraint> mConstraints;
    QListWidget* mList = nullptr;
    QPushButton* mAdd = nullptr;
    QPushButton* mRemove = nullptr;
    QCheckBox* mBundleAdjustment = nullptr;
    QPushButton* mAlign;
    bool mWithConstraints;
    bool mMerged = false;
};
