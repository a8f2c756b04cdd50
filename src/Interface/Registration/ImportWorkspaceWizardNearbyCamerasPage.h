#pragma once
// Page 2 of the import-workspace wizard: cameras of the open project and of
// the loaded one that look at the same place, chosen in two thumbnail
// lists; Align merges by the feature matches of every chosen pair and ends
// the wizard. A double click shows a photo.
#include "Interface/Common/StyledWizardPage.h"

class CamerasListWidget;
class ImportWorkspaceWizard;
class QItemSelection;
class QListWidgetItem;
class QPushButton;

class ImportWorkspaceWizardNearbyCamerasPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ImportWorkspaceWizardNearbyCamerasPage(ImportWorkspaceWizard* wizard);

    void initializePage() override;
    bool isComplete() const override { return false; }
    int nextId() const override { return -1; }

    CamerasListWidget* fixedList() const { return mFixed; }
    CamerasListWidget* movingList() const { return mMoving; }
    QPushButton* alignButton() const { return mAlign; }
    bool merged() const { return mMerged; }

private slots:
    void onAlignButtonClicked();
    void onFixedListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onMovingListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private:
    void showCameraPreview(QListWidgetItem* item);

    ImportWorkspaceWizard* mWizard;
    CamerasListWidget* mFixed;
    CamerasListWidget* mMoving;
    QPushButton* mAlign;
    bool mMerged = false;
};
