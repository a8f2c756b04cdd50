#pragma once
// Page 0 of the import-workspace wizard: the project file's path, its load
// and photo check, and the choice of the merge method the two projects
// allow. A second Import or Browse while a load runs is ignored.
#include "Interface/Common/StyledWizardPage.h"

class ImportWorkspaceWizard;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class ImportWorkspaceWizardLoadPage : public StyledWizardPage {
public:
    ImportWorkspaceWizardLoadPage(const QString& initialPath, ImportWorkspaceWizard* wizard);

    void initializePage() override;
    bool isComplete() const override { return mLoaded; }
    int nextId() const override;

    bool imagesFound() const { return mImagesFound; }
    bool isLoading() const { return mLoading; }
    QLineEdit* pathEdit() const { return mPathEdit; }
    QPushButton* browseButton() const { return mBrowseButton; }
    QPushButton* importButton() const { return mImportButton; }
    QGroupBox* methodGroup() const { return mMethodGroup; }
    QRadioButton* controlPointsButton() const { return mControlPointsButton; }
    QRadioButton* nearbyCamerasButton() const { return mNearbyCamerasButton; }
    QRadioButton* sameSystemButton() const { return mSameSystemButton; }
    QLabel* controlPointsNote() const { return mControlPointsNote; }
    QLabel* imagesNote() const { return mImagesNote; }

    void browse();
    void importWorkspace();

private:
    void decideMethods();

    ImportWorkspaceWizard* mWizard;
    bool mLoaded = false;
    bool mImagesFound = false;
    bool mLoading = false;
    QLineEdit* mPathEdit;
    QPushButton* mBrowseButton;
    QPushButton* mImportButton;
    QGroupBox* mMethodGroup;
    QButtonGroup* mMethods;
    QRadioButton* mControlPointsButton;
    QRadioButton* mNearbyCamerasButton;
    QRadioButton* mSameSystemButton;
    QLabel* mControlPointsNote;
    QLabel* mImagesNote;
    QString mInitialPath;
};
