/*
 * Sorts dropped files by suffix and hands them to the batch dialog, a model loader, the project
 * loader, the photo wizards or the core object import. Before the drop, accepts() looks for one
 * usable file; after it, process() lets the first local file choose the single branch that runs.
 * Whether the workspace is empty is read once in process() and passed down, and it decides whether
 * openProject() and loadModels() can do without their question. The functions in mTargets are
 * optional, so each is tested before it is called.
 */
#include "Interface/Shell/DropHandler.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "Interface/Common/DialogRunner.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Shell/Application.h"
#include "Interface/Batch/BatchDialog.h"
#include "Interface/Shell/FileMenu.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/ModelLoading.h"
#include "VeskCore/Logger.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/ProjectImport.h"
#include "Workspace/WorkspaceDocumentKinds.h"

DropHandler::DropHandler(MainWindow& window) : mWindow(window) {}

QString DropHandler::localPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

QString DropHandler::suffixOf(const QUrl& url)
{
    const QString path = localPath(url);
    return path.isEmpty() ? QString() : QFileInfo(path).suffix();
}

QString DropHandler::projectSuffix() const
{
    // The cast is unchecked, so the menu under FileMenuId must be a FileMenu.
    const auto* fileMenu = static_cast<FileMenu*>(mWindow.menu(MainWindow::FileMenuId));
    QString extension = fileMenu->projectExtension();
    // QFileInfo::suffix() gives no leading dot, so one in the menu's extension is cut off before
    // the two are compared: ".Abc" becomes "abc".
    if (extension.startsWith('.'))
        extension.remove(0, 1);
    return extension.toLower();
}

QStringList DropHandler::modelSuffixes()
{
    QStringList list;
    for (const std::string& extension : VeskIO::MeshReader::supportedExtensions())
        list << QString::fromStdString(extension).toLower();
    return list;
}

bool DropHandler::accepts(const QList<QUrl>& urls) const
{
    const QString project = projectSuffix();
    // Without a loader the list stays empty, so no suffix can match as a model.
    const QStringList models = mTargets.modelLoader ? modelSuffixes() : QStringList();
    const bool photos = mTargets.newProject || mTargets.addPhotos;
    // One matching file is enough, and URLs that are not local files are passed over.
    for (const QUrl& url : urls) {
        if (localPath(url).isEmpty())
            continue;
        const QString suffix = suffixOf(url);
        const QString lower = suffix.toLower();
        if ((photos && Application::isSupportedImageFormat(suffix)) || lower == project || lower == "xml" ||
            lower == "mqvk" || models.contains(suffix))
            return true;
    }
    return false;
}

void DropHandler::process(const QList<QUrl>& urls)
{
    // Keeps the order of the drop, since the first path left decides the branch.
    QStringList paths;
    for (const QUrl& url : urls)
        if (!localPath(url).isEmpty())
            paths << localPath(url);
    if (paths.isEmpty())
        return;
    mWindow.raise();
    WorkspaceDocument& document = mWindow.workspaceDocument();
    const bool workspaceEmpty = isEmpty(document);
    const QString suffix = QFileInfo(paths.first()).suffix().toLower();

    if (suffix == "xml") {
        // The user can still back out here, before the dialog is built. The dialog takes all the
        // paths, not just the first.
        if (!mWindow.askToSaveChanges())
            return;
        BatchDialog dialog(document, paths, &mWindow);
        DialogRunner::run(mWindow.context(), dialog);
        return;
    }
    // loadModels() calls the loader factory without testing it, and an empty std::function would
    // throw, so this test must come first.
    if (mTargets.modelLoader && modelSuffixes().contains(suffix)) {
        loadModels(paths, workspaceEmpty);
        return;
    }
    if (suffix == projectSuffix()) {
        openProject(paths.first(), workspaceEmpty);
        return;
    }
    if ((mTargets.newProject || mTargets.addPhotos) && (Application::isSupportedImageFormat(suffix) || suffix == "bim")) {
        addPhotos(paths, workspaceEmpty);
        return;
    }
    if (suffix == "mqvk") {
        ProjectImport(document).fromMirvoQVK(paths.first());
        return;
    }
    VeskCore::logLine("MainWindow::dropEvent: format " + suffix.toStdString() + " is not supported");
    mWindow.showErrorMessageBox(QObject::tr("This file format is not supported"));
}

void DropHandler::openProject(const QString& path, bool workspaceEmpty)
{
    WorkspaceDocument& document = mWindow.workspaceDocument();
    // Without a merge target there is nothing to choose, so a filled workspace goes straight to
    // the save question below.
    if (!workspaceEmpty && mTargets.mergeProject) {
        const QString informative = QObject::tr("Do you want to merge this project?") + "\n" +
                                    QObject::tr("Press 'Merge' to merge it to the currently load workspace") + "\n" +
                                    QObject::tr("Press 'Cleanup' to close the current one first and load the new one.") +
                                    "\n";
        const int answer = mWindow.context().prompts().askLabelledQuestion(
            QObject::tr("Action required"), informative, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            {{QMessageBox::Yes, QObject::tr("Merge")}, {QMessageBox::No, QObject::tr("Cleanup")}});
        if (answer == QMessageBox::Yes) {
            mTargets.mergeProject(path);
            return;
        }
        // Cancel leaves the workspace as it is.
        if (answer != QMessageBox::No)
            return;
    }
    // Reached with an empty workspace, without a merge target, or after Cleanup. The merge has
    // returned by then and does not ask here.
    if (mWindow.askToSaveChanges())
        document.load(path, true);
}

void DropHandler::addPhotos(const QStringList& paths, bool workspaceEmpty)
{
    // An empty workspace does not fall through to the add wizard: with no newProject target the
    // drop does nothing.
    if (workspaceEmpty) {
        if (mTargets.newProject)
            mTargets.newProject(paths);
        return;
    }
    if (AddNewImagesWizard::projectTakesNewPhotos(mWindow.services()) && mTargets.addPhotos)
        mTargets.addPhotos(paths);
}

void DropHandler::loadModels(const QStringList& paths, bool workspaceEmpty)
{
    std::unique_ptr<ModelLoading> loader = mTargets.modelLoader();
    if (!loader)
        return;
    bool load = workspaceEmpty;
    if (!workspaceEmpty) {
        const QString informative =
            QObject::tr("Do you want to cleanup the workspace before importing the new models?") + "\n" +
            QObject::tr("Press `Load` to cleanup the workspace before importing.") + "\n" +
            QObject::tr("Press `Merge` to import the models in the current workspace.") + "\n";
        // Here Yes stands for Load and No for Merge, whereas in openProject() Yes is the merge.
        const int answer = mWindow.context().prompts().askLabelledQuestion(
            QObject::tr("Action required"), informative, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            {{QMessageBox::Yes, QObject::tr("Load")}, {QMessageBox::No, QObject::tr("Merge")}});
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return;
        load = answer == QMessageBox::Yes;
    }
    bool allLoaded = true;
    if (load) {
        // The first opens the new project; the rest join it until one fails.
        allLoaded = loader->openModel(paths.first());
        for (int i = 1; allLoaded && i < paths.size(); ++i)
            allLoaded = loader->loadFile(paths[i]);
    } else {
        loader->beginOneStep(QObject::tr("Import models"));
        // loadFile() stands first in the expression so that it runs even after a failure: with
        // three files of which the second fails, all three are tried and the result is false. When
        // the workspace is replaced instead, the third would be skipped.
        for (const QString& path : paths)
            allLoaded = loader->loadFile(path) && allLoaded;
        loader->endOneStep();
    }
    // The render options are refreshed only when every file was loaded. Otherwise a warning
    // appears unless the loader has already reported the failure, and the loader's own text is
    // preferred to the general one.
    if (allLoaded)
        loader->updateRenderOptions();
    else if (!loader->failureReported())
        mWindow.showWarningMessageBox(
            loader->failure().isEmpty()
                ? QObject::tr("One or more models were not loaded because there was an error while importing them.")
                : loader->failure());
}
