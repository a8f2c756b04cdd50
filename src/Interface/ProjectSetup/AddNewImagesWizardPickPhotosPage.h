#pragma once
// The add-photos wizard's last page: the project's oriented cameras
// ("Images from workspace", several may be chosen) beside the new photos
// ("Images to add", thumbnails made on the thread pool behind the progress
// display). "Run Orientation", on while at least one nearby camera is
// chosen, merges the new photos next to the chosen cameras on the thread
// pool, the 3-D view's rendering stopped meanwhile. No photo placed: the
// warning, nothing changed, the wizard rejected. Otherwise the undo
// history is cleared (the merge changed the cloud in place), the placed
// photos become cameras of the project (AddPhotosMerge::addToProject), the
// cloud's render object and the workspace box follow, the count is told
// and the wizard accepted. The page never offers Next or Finish.
// A double click on a thumbnail shows its photo in a window of its own.
#include "Interface/ProjectSetup/AddPhotosMerge.h"

#include <QWizardPage>

class AddNewImagesWizard;
class CamerasListWidget;
class QListWidgetItem;
class QPushButton;

class AddNewImagesWizardPickPhotosPage : public QWizardPage {
    Q_OBJECT
public:
    explicit AddNewImagesWizardPickPhotosPage(AddNewImagesWizard* wizard);
    ~AddNewImagesWizardPickPhotosPage() override;

    void initializePage() override;
    bool isComplete() const override { return false; }
    bool validatePage() override { return isComplete(); }
    int nextId() const override { return -1; }

    CamerasListWidget* alignedList() const { return mAlignedList; }
    CamerasListWidget* newList() const { return mNewList; }
    QPushButton* runButton() const { return mRunButton; }

    // The merge Run Orientation runs (the cluster merger unless replaced).
    void setMergeFunction(AddPhotosMerge::MergeFunction merge) { mMerge = std::move(merge); }

    // While the page is current: hides the wizard's Finish button, which
    // the wizard shows anew whenever it lays out its buttons (after
    // entering a page, on every change of completeness).
    void hideFinishButton();

    // The photo window of an item (its tool tip is the photo's path): 400
    // pixels high, titled with the path, deleted when closed.
    void showPhoto(QListWidgetItem* item);

private slots:
    void alignedSelectionChanged();
    void alignButtonClicked();

private:
    AddNewImagesWizard* addWizard() const;
    void generateThumbnails();

    CamerasListWidget* mAlignedList;
    CamerasListWidget* mNewList;
    QPushButton* mRunButton;
    AddPhotosMerge::MergeFunction mMerge;
};
