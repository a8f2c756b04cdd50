/*
 * Collects the photos to add and hands them to the wizard as engine cameras. It fills in steps of
 * PhotoListPage: acceptedPaths filters additions by file name, beginLoading empties the wizard's
 * camera list, and loadingFinished stores the loaded cameras, then moves on or keeps the user here
 * with a shortened list. The wizard's camera list is what the later pages work from.
 */
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QWizard>

#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

AddNewImagesWizardAddPhotosPage::AddNewImagesWizardAddPhotosPage(const QStringList& photos,
                                                                 AddNewImagesWizard* wizard)
    : PhotoListPage(wizard->services(), 1, false, wizard), mInitialPhotos(photos)
{
    setObjectName("AddNewImagesWizardAddPhotosPage");
    setStyledTitle(tr("Add photos page"));
    setStyledSubTitle(tr("Add photos to the current workspace."));
    explanation()->setText(tr("This process allows you to add photos to the current workspace.\nPhotos can be "
                              "added by clicking on the 'Plus' Button or by dragging and dropping them."));
    explanation()->setWordWrap(true);
}

AddNewImagesWizard* AddNewImagesWizardAddPhotosPage::addWizard() const
{
    auto* owner = dynamic_cast<AddNewImagesWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void AddNewImagesWizardAddPhotosPage::initializePage()
{
    // Once: entering the page again (a restart) keeps the list as it is.
    addPhotos(mInitialPhotos);
    // A later entry then adds an empty list, so photos the user has taken out meanwhile do not
    // come back.
    mInitialPhotos.clear();
}

QStringList AddNewImagesWizardAddPhotosPage::acceptedPaths(const QStringList& paths)
{
    // The file names in use: the listed photos' and the oriented cameras'.
    QSet<QString> taken;
    // Folders play no part in the comparison: a listed a/IMG_1.JPG blocks b/img_1.jpg, as both
    // become img_1.jpg.
    for (const QString& listed : photoPaths())
        taken.insert(QFileInfo(listed).fileName().toCaseFolded());
    // The camera's name is compared with a whole file name, extension included, so this catches
    // cameras that are named after their files.
    for (const WorkspaceCameraPtr& camera : services().workspaceDocument().getCameras(false))
        taken.insert(QString::fromStdString(camera->getName()).toCaseFolded());

    QStringList accepted, refused;
    for (const QString& path : paths) {
        if (taken.contains(QFileInfo(path).fileName().toCaseFolded()))
            refused << path;
        else
            accepted << path;
    }
    if (!refused.isEmpty()) {
        QString text = tr("The following images were discarded\nbecause there exist other images with the same "
                          "name:\n\n");
        for (const QString& path : refused)
            text += path + "\n";
        services().showWarningMessageBox(text);
    }
    return accepted;
}

QString AddNewImagesWizardAddPhotosPage::progressTitle() const { return tr("Loading Photos"); }

bool AddNewImagesWizardAddPhotosPage::beginLoading()
{
    AddNewImagesWizard* owner = addWizard();
    if (!owner)
        return false;
    owner->cameras().clear();
    return true;
}

void AddNewImagesWizardAddPhotosPage::takeCameras(const LoadingResult& result)
{
    if (AddNewImagesWizard* owner = addWizard())
        owner->cameras() = result.cameras;
}

void AddNewImagesWizardAddPhotosPage::loadingFinished(const LoadingResult& result)
{
    // The cameras must be in the wizard before next() is called, because entering the calibration
    // page reads them to build its table.
    takeCameras(result);
    if (!result.aborted)
        emit inputCamerasUpdated();
    // The list cannot change during the run (the progress display is modal).
    if (result.paths.size() == photoList()->count()) {
        if (wizard())
            wizard()->next();
        return;
    }
    // Cuts the list to what was loaded, so its rows agree again with the wizard's cameras: of 5
    // listed photos with 1 unreadable, 4 rows and 4 cameras remain.
    setPhotoPaths(result.paths);
    services().showWarningMessageBox(tr("Some images have been not loaded."));
    listChanged();
    endLoadingRun();
}
