#pragma once
// The wizard page on which the user collects the photographs of a
// reconstruction: a list of image paths (the file dialog, drops, removal,
// a context menu), read on Next as a job of Common/JobRunner into one
// engine camera per file whose pixel size reads (headers only), before the
// wizard goes on. Next is a two-phase validatePage: the first call starts
// the run and keeps the wizard on the page (a Next during the run changes
// nothing); the run's end calls the wizard's next(), whose second call lets
// it go. The progress display shows the run; its abort ends the run with the
// cameras made so far. Going back or closing the wizard during a run drops
// it: it stops after its current photo and hands nothing over.
//
// The new-project and add-photos wizards' pages derive from it: they decide
// which paths are listed, how many are needed, the texts, whether camera
// names are made unique within a run, and what the end of a run does.
// Cameras are named after their file names in UTF-8. A line under the
// list says why Next is disabled.
#include <memory>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskCore/memory/Pointer0.h"

class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
namespace DozuViD {
class Camera;
}
namespace VeskCore {
class JobControl;
}

class PhotoListPage : public StyledWizardPage {
    Q_OBJECT
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

    // What a run made: the paths that became cameras and their cameras, in
    // list order.
    struct LoadingResult {
        QStringList paths;
        std::vector<CameraPtr> cameras;
        bool aborted = false;
    };

    // Drops a run still going and waits until it has stopped.
    ~PhotoListPage() override;

    // At least the page's minimum of photos listed.
    bool isComplete() const override;
    bool validatePage() override;
    // Going back drops a run still going.
    void cleanupPage() override;

    QListWidget* photoList() const { return mPhotoList; }
    QPushButton* addButton() const { return mAddButton; }
    QPushButton* removeButton() const { return mRemoveButton; }
    // Why Next is disabled (PhotoListRules::nextBlockedText), under the
    // list; hidden while enough photos are listed.
    QLabel* nextBlockedLabel() const { return mNextBlocked; }
    // The listed paths in list order.
    QStringList photoPaths() const;
    bool isLoading() const { return mRun != nullptr; }

    // "%1 image(s) will be used during computation", or the empty list's
    // text.
    static QString subTitleFor(int photos);
    // The file name, or "name (n)" with the first n from 0 not given yet in
    // the run (the last tried after 9999); remembered in given.
    static QString uniqueName(const QString& fileName, QSet<QString>& given);

public slots:
    void browseForPhotos();
    void removeSelectedPhotosFromList();
    void showContextMenu(const QPoint& position);
    void userIsDraggingFiles(QDragEnterEvent* event);
    void userDroppedFiles(QDropEvent* event);

protected:
    // minimumPhotos: what isComplete needs; uniqueNames: cameras of one run
    // get unique names ("name (n)").
    PhotoListPage(const InterfaceServices& services, int minimumPhotos, bool uniqueNames, QWidget* parent);

    const InterfaceServices& services() const { return mServices; }
    QLabel* explanation() const { return mExplanation; }
    QVBoxLayout* pageLayout() const { return mLayout; }

    // Appends the paths (backslashes made forward slashes) that
    // acceptedPaths lets through; after refuseNonPhotographs the files that
    // are not photographs are left out and named in one warning.
    void addPhotos(const QStringList& paths);
    // After a change of the list by the user: completeChanged and the
    // subtitle.
    void listChanged();
    void updateSubTitle();
    void updateNextBlocked();
    // Replaces the list by the paths.
    void setPhotoPaths(const QStringList& paths);
    // From now on addPhotos refuses the files that are not photographs.
    void refuseNonPhotographs() { mRefuseNonPhotographs = true; }

    // The normalised paths of one addition that are listed.
    virtual QStringList acceptedPaths(const QStringList& paths) { return paths; }
    virtual QString progressTitle() const = 0;
    // On the GUI thread before a run: empties the wizard's cameras; false
    // when the page is in no wizard of its kind (the run does not start).
    virtual bool beginLoading() = 0;
    // On the GUI thread when a run has ended. The default hands the
    // cameras over (takeCameras) and lets the wizard go on.
    virtual void loadingFinished(const LoadingResult& result);
    virtual void takeCameras(const LoadingResult& result) = 0;
    // Drops the finished run, so that the next Next starts a new one.
    void endLoadingRun();

private:
    class LoadingRun;

    static LoadingResult loadPhotos(const QStringList& paths, bool uniqueNames, VeskCore::JobControl& control,
                                    const LoadingRun& run);
    void dropLoadingRun();

    InterfaceServices mServices;
    int mMinimumPhotos;
    bool mUniqueNames;
    bool mRefuseNonPhotographs = false;
    QVBoxLayout* mLayout;
    QLabel* mExplanation;
    QListWidget* mPhotoList;
    QPushButton* mAddButton;
    QPushButton* mRemoveButton;
    QLabel* mNextBlocked;
    // The run started by the last Next, until it is ended or dropped.
    std::shared_ptr<LoadingRun> mRun;
};
