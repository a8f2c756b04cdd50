/*
 * Builds the Import menu and starts each import. Point clouds and meshes share importModels, which
 * loads the chosen files in one go with the loader factory held by the drop handler's targets; the
 * other entries open a dialog or wizard of their own. Which entries are enabled follows from two
 * sources: the document's changed signal, and a check just before the menu opens, because the
 * loader can arrive without the document changing.
 */
#include "Interface/Shell/ImportMenu.h"

#include "InterfaceCore/StartFolder.h"

#include <memory>

#include <QDir>
#include <QFileInfo>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/ImportExport/ImportAndTextureMeshDialog.h"
#include "Interface/ImportExport/ImportFromVistrelAppDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/MobileImport/PortableDevices.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/ModelLoading.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

ImportMenu::ImportMenu(MainWindow* parent) : Menu(parent), mWindow(parent)
{
    setIdentity(tr("&Import"), "ImportMenu");
    mPointCloud = createAction("PointCloud", tr("Import point cloud"), QString(), QKeySequence(),
                               tr("Import a point cloud into the current workspace"));
    mMesh = createAction("Mesh", tr("Import mesh"), QString(), QKeySequence(),
                         tr("Import a mesh into the current workspace"));
    mTexturedMesh = createAction("MeshWithUVMap", tr("Import mesh with UV map"), QString(), QKeySequence(),
                                 tr("Import a mesh file with uv map and compute texture on it"));
    mWorkspace = createAction("Workspace", tr("Import and merge another workspace"), QString(), QKeySequence(),
                              tr("Import another workspace and merge it with the current one..."));
    addAction(mPointCloud);
    addAction(mMesh);
    addAction(mTexturedMesh);
    // Photos from the mobile app's project on a phone, into a new project.
    mVistrel = createAction("VistrelApp", tr("Import photos from the Vistrel App"), QString(), QKeySequence(),
                            tr("Copy the photos of a Vistrel App project from a phone or tablet into a new project"));
    addSeparator();
    addAction(mVistrel);
    connect(mVistrel, &QAction::triggered, this, &ImportMenu::importFromVistrelApp);
    addSeparator();
    addAction(mWorkspace);
    connect(mPointCloud, &QAction::triggered, this, &ImportMenu::importPointCloud);
    connect(mMesh, &QAction::triggered, this, &ImportMenu::importMesh);
    connect(mTexturedMesh, &QAction::triggered, this, &ImportMenu::importAndTextureMesh);
    connect(mWorkspace, &QAction::triggered, this, &ImportMenu::importWorkspace);
    connect(&parent->workspaceDocument(), &WorkspaceDocument::changed, this, &ImportMenu::workspaceChanged);
    // The model entries wait for the loader the shell installs.
    connect(this, &QMenu::aboutToShow, this, &ImportMenu::updateModelEntries);
}

// Looks an entry up by the last part of its object name, so "Mesh" finds the action named with the
// menu's own object name, a slash and "Mesh". An unknown key gives null.
QAction* ImportMenu::action(const QString& key) const
{
    for (QAction* a : actions())
        if (a->objectName() == objectName() + QLatin1Char('/') + key)
            return a;
    return nullptr;
}

// Builds the file dialog's filter from what the mesh reader supports. With the extensions obj and
// ply it gives "All supported formats (*.obj *.ply);;OBJ ( *.obj );;PLY ( *.ply )", so the joint
// filter comes first and is followed by one per format.
QString ImportMenu::modelFileFilter()
{
    QString all;
    QStringList each;
    for (const std::string& e : VeskIO::MeshReader::supportedExtensions()) {
        const QString extension = QString::fromStdString(e).toLower();
        all += QStringLiteral("*.%1 ").arg(extension);
        each << QStringLiteral("%1 ( *.%2 )").arg(extension.toUpper(), extension);
    }
    return tr("All supported formats (") + all.trimmed() + QLatin1Char(')') +
           (each.isEmpty() ? QString() : QStringLiteral(";;") + each.join(QStringLiteral(";;")));
}

bool ImportMenu::haveModelLoader() const { return bool(mWindow->dropHandler().targets().modelLoader); }

// The signal's argument is not needed: the states are worked out afresh from the document. Each
// entry gets the reason why it cannot be used, or an empty string when it can.
void ImportMenu::workspaceChanged(bool)
{
    const WorkspaceDocument& document = mWindow->workspaceDocument();
    // The leading :: is needed because QMenu has an isEmpty member of its own, which would hide
    // the free function for documents.
    EntryReasons::setEnabled(mWorkspace, ::isEmpty(document) ? tr("There is no project to merge into: open or "
                                                                  "create one first.")
                                                               : QString());
    EntryReasons::setEnabled(mTexturedMesh, document.getNumberOfPointClouds() > 0
                                                ? QString()
                                                : tr("The project needs oriented cameras and a sparse point cloud "
                                                     "to texture a mesh from its photos."));
    updateModelEntries();
}

void ImportMenu::updateModelEntries()
{
    const QString why = haveModelLoader() ? QString() : tr("Models load once the 3-D view is ready.");
    EntryReasons::setEnabled(mPointCloud, why);
    EntryReasons::setEnabled(mMesh, why);
}

void ImportMenu::importPointCloud()
{
    importModels(tr("Select one or more point clouds to import"), tr("Import point cloud"));
}

void ImportMenu::importMesh() { importModels(tr("Select one or more meshes to import"), tr("Import mesh")); }

// Loads the chosen files one after another under one progress display and one step named by the
// caller. A missing factory, a cancelled choice or a factory that gives no loader ends it before
// any progress is shown.
void ImportMenu::importModels(const QString& caption, const QString& step)
{
    const auto& factory = mWindow->dropHandler().targets().modelLoader;
    if (!factory)
        return;
    ApplicationContext& context = mWindow->context();
    VeskCore::Settings* settings = context.settings();
    const QString folder = projectStartFolder(mWindow->workspaceDocument().filePath(), settings, "Imports");
    const QStringList files = context.prompts().chooseFiles(caption, folder, modelFileFilter());
    if (files.isEmpty())
        return;
    // Stored before loading, so the folder of the first file is remembered even when the import
    // fails.
    if (settings)
        settings->setValue("Directories", "Imports", QFileInfo(files.front()).absolutePath().toStdString());
    std::unique_ptr<ModelLoading> loader = factory();
    if (!loader)
        return;
    VeskCore::ProgressScope shown(context.progress(), "Loading...", true, true);
    VeskCore::ProgressBar& progress = shown.progress();
    // One tick per file; a file that fails gets none, as the loop is left before the update.
    progress.resetGlobalTicks(unsigned(files.size()), "Loading...");
    bool aborted = false;
    QMetaObject::Connection abort;
    // Aborting is possible only when the context's progress is a ProgressBarQt; with another kind,
    // aborted stays false and the connection stays empty.
    if (ProgressBarQt* bar = ProgressBarQt::of(&context))
        abort = connect(bar, &ProgressBarQt::aborted, this, [&aborted] { aborted = true; });
    bool failed = false;
    // The files read before a failure or an abort stay, as one step.
    loader->beginOneStep(step);
    for (const QString& file : files) {
        // Inside this progress: the loader starts none of its own and shows
        // nothing; a failure ends the selection.
        failed = !loader->loadFileInProgress(file);
        // An abort is looked at between files. If it comes while the second of three files loads,
        // and that file still succeeds, two files stay and the third is not read.
        if (failed || aborted)
            break;
        progress.updateGlobal("Loading...");
    }
    // The slot writes to a local variable by reference, so it must be cut off before this function
    // returns. Disconnecting an empty connection does nothing.
    disconnect(abort);
    // Closes the step opened before the loop; the loop is left by break and not by return, so a
    // failure or an abort comes through here too.
    loader->endOneStep();
    // An abort is not a failure: the models read so far get their render options and no warning
    // appears.
    if (!failed)
        loader->updateRenderOptions();
    // The progress is gone before the one box about the failure opens.
    shown.finish();
    if (failed) {
        // The loader's own explanation is preferred, and the general sentence stands in when it
        // has none.
        const QString failure = loader->failure();
        mWindow->services().showWarningMessageBox(
            failure.isEmpty() ? tr("One or more models were not loaded because there was an error while importing "
                                   "them.")
                              : failure);
    }
}

void ImportMenu::importAndTextureMesh()
{
    const InterfaceServices services = mWindow->services();
    ImportAndTextureMeshDialog dialog(services, mWindow);
    DialogRunner::run(services.context(), dialog);
}

void ImportMenu::importWorkspace()
{
    // Refused while the open project's photos are missing.
    const InterfaceServices services = mWindow->services();
    if (services.warnIfPhotosMissing(true))
        return;
    ImportWorkspaceWizard wizard(services, mWindow);
    DialogRunner::run(services.context(), wizard);
}

// Copies the photos from the device first and opens the new-project wizard on them once the
// transfer has finished. The dialog is created on the heap because its end is reported by a
// signal, not by this function's return.
void ImportMenu::importFromVistrelApp()
{
    const InterfaceServices services = mWindow->services();
    auto* dialog = new ImportFromVistrelAppDialog(
        services,
        mDevices ? mDevices
                 : ImportFromVistrelAppDialog::DeviceManagerFactory([] { return PortableDevices::systemManager(); }),
        mWindow);
    // The services are captured by value because the callback belongs to the dialog and may run
    // after this function's locals are gone. An empty list means that the copy failed, and then no
    // wizard opens.
    dialog->setTransferFinished([services](const QStringList& files) {
        if (files.isEmpty()) {
            services.showWarningMessageBox(tr("Error during copy. Please make sure the device is connected and you "
                                              "have the proper read/write permission."));
            return;
        }
        ProjectWizard wizard(services, false, files);
        DialogRunner::run(services.context(), wizard);
    });
    // deleteLater and not a direct delete, since the dialog is still emitting the signal when the
    // slot is called.
    connect(dialog, &ImportFromVistrelAppDialog::ended, dialog, &QObject::deleteLater);
    dialog->run();
}
