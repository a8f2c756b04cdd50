/*
 * Builds the utilities menu and opens what its entries stand for. Most slots make a dialog or
 * wizard on the stack, give it the main window's services and pass it to DialogRunner; the quality
 * index window lives on the heap and stays open by itself. The masking program and the camera
 * capture go through helper objects that the menu owns and that setters can replace. The matches
 * viewer entry gets its state from the document's changed signal, which is connected in
 * createToolBar and not in the constructor.
 */
#include "Interface/Shell/UtilsMenu.h"

#include "Interface/Shell/EntryReasons.h"

#include <exception>

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Batch/BatchDialog.h"
#include "Interface/Calibration/CameraCalibrationWizard.h"
#include "Interface/Common/ExternalMaskingTool.h"
#include "Interface/ImportExport/DecomposeEquirectangularPanoramasDialog.h"
#include "Interface/ImportExport/ExtractMPOFilesDialog.h"
#include "Interface/Inspection/MatchesViewerWizard.h"
#include "Interface/Inspection/QualityIndexDialog.h"
#include "Interface/Online/AubrelDialog.h"
#include "Interface/Online/SteamWorkshopDialog.h"
#include "Interface/Orthophoto/DEMViewerDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/InstallRegistry.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Shell/TetheredCamera.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// The three helpers are made up front because the slots use them without a null test.
UtilsMenu::UtilsMenu(MainWindow* parent)
    : Menu(parent), mWindow(parent), mRegistry(new InstallRegistry), mMaskingTool(new ExternalMaskingTool),
      mCamera(new TetheredCamera)
{
    setIdentity(tr("&Utilities"), "UtilsMenu");

    mTivora = createAction("Tivora", tr("Launch Tivora"), ":/Icons/TivoraFromCorvane.png");
    mImageQuality = createAction("ImageQuality", tr("Image Quality Index Utility"));
    mMpoFiles = createAction("ExtractMPO", tr("Extract MPO files"));
    mPanoramas = createAction("Panoramas", tr("Decompose equirectangular panoramas"));
    mAubrel = createAction("Aubrel", tr("Open Aubrel - Cloud computing service"));
    mCalibration = createAction("CameraCalibration", tr("Launch Camera Calibration"));
    mDslr = createAction("Dslr", tr("DSLR remote shooting"));
    mDemViewer = createAction("DemViewer", tr("DEM Viewer Utility"));
    mMatchesViewer = createAction("MatchesViewer", tr("Matches Viewer"));
    mBatch = createAction("Batch", tr("Batch"));
    // The order of this list is the order of the entries in the menu.
    for (QAction* entry : {mTivora, mImageQuality, mMpoFiles, mPanoramas, mAubrel, mCalibration, mDslr, mDemViewer,
                           mMatchesViewer, mBatch})
        addAction(entry);

    connect(mTivora, &QAction::triggered, this, &UtilsMenu::openTivora);
    connect(mImageQuality, &QAction::triggered, this, &UtilsMenu::openImageQIUtility);
    connect(mMpoFiles, &QAction::triggered, this, &UtilsMenu::openMPOFilesUtility);
    connect(mPanoramas, &QAction::triggered, this, &UtilsMenu::openEquirectangularPanoramasUtility);
    connect(mAubrel, &QAction::triggered, this, &UtilsMenu::openAubrel);
    connect(mCalibration, &QAction::triggered, this, &UtilsMenu::openRuvek);
    connect(mDemViewer, &QAction::triggered, this, &UtilsMenu::openDemViewerUtility);
    connect(mMatchesViewer, &QAction::triggered, this, &UtilsMenu::openMatchesViewer);
    connect(mDslr, &QAction::triggered, this, &UtilsMenu::openDslrManager);
    connect(mBatch, &QAction::triggered, this, &UtilsMenu::launchBatchDriver);
    // Needs both the action and the registry, so it comes after the entries are made.
    updateTivora();
}

// Defined here because the header only forward-declares the helper classes, and a unique_ptr needs
// the complete type to delete its object.
UtilsMenu::~UtilsMenu() = default;

QToolBar* UtilsMenu::createToolBar()
{
    connect(&mWindow->workspaceDocument(), &WorkspaceDocument::changed, this, &UtilsMenu::workspaceChanged);
    // Sets the entry's state once by hand, as the signal reports only later changes.
    workspaceChanged(false);
    return makeToolBar("UtilsToolBar", {mTivora});
}

// Frees the registry held before and re-evaluates the entry, whose state depends on it. The new
// one must not be null: updateTivora uses it at once.
void UtilsMenu::setInstallRegistry(std::unique_ptr<InstallRegistry> registry)
{
    mRegistry = std::move(registry);
    updateTivora();
}

// The tool must not be null, as openTivora calls it without a test.
void UtilsMenu::setMaskingTool(std::unique_ptr<ExternalMaskingTool> tool) { mMaskingTool = std::move(tool); }

// The camera must not be null either; openDslrManager asks it first whether it is installed.
void UtilsMenu::setTetheredCamera(std::unique_ptr<TetheredCamera> camera) { mCamera = std::move(camera); }

// An empty program path hides and disables the entry. The tool bar holds the same action, so its
// button follows.
void UtilsMenu::updateTivora()
{
    const bool configured = !mRegistry->programPath("Tivora").isEmpty();
    mTivora->setVisible(configured);
    mTivora->setEnabled(configured);
}

void UtilsMenu::openTivora()
{
    // Read again at each launch, so the start uses what the registry answers now and not what it
    // answered when the entry was last updated.
    const QString program = mRegistry->programPath("Tivora");
    if (!mMaskingTool->start(program, {}))
        mWindow->showErrorMessageBox("Unable to open Tivora");
}

// Gives the plug-in page's address, or an empty string when the settings are missing, the key is
// absent or the result is not a usable web address. openDslrManager words its question by that.
QString UtilsMenu::downloadPage() const
{
    const VeskCore::Settings* settings = mWindow->context().settings();
    if (!settings || !settings->contains("Help", "WebSiteAddress"))
        return QString();
    // Spaces are trimmed first, since a trailing one would hide a slash from the loop. A site
    // ending in "//" loses both, so exactly one slash, that of the appended path, follows it.
    QString site = QString::fromStdString(settings->getString("Help", "WebSiteAddress")).trimmed();
    while (site.endsWith('/'))
        site.chop(1);
    const QUrl url(site + "/remote-dslr-sync-shooting-plugin-download-ovt-corvane/", QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An empty setting leaves just the path, which has neither scheme nor host and so yields an
    // empty string. A setting written without its scheme is turned down in the same way.
    return url.isValid() && (scheme == "https" || scheme == "http") && !url.host().isEmpty() ? url.toString()
                                                                                            : QString();
}

QString UtilsMenu::tetheredCaptureWarning()
{
    return tr("This feature is still considered as experimental - make sure to backup your existing data on every "
              "memory card.") +
           "\n\n" +
           tr("The DSLR remote shooting manager drives its cameras through libgphoto2: every camera that libgphoto2 "
              "supports for remote capture over USB (\"gphoto2 --list-cameras\" lists them), also several cameras at "
              "the same time. Please report any problem to our support or on our forums.");
}

// Without the driver it ends after offering the download. With it, the user accepts the warning,
// the camera shoots, and the pictures go to the new-project target or, if none is set, to the log.
void UtilsMenu::openDslrManager()
{
    UserPrompts& prompts = mWindow->context().prompts();
    if (!mCamera->isInstalled()) {
        const QString page = downloadPage();
        // The text promises that OK leads to the page only when there is one to open.
        const QString text = page.isEmpty()
                                 ? tr("An additional download is required to launch the DSLR remote shooting "
                                      "utility. Please visit our web site to download the plug-in.")
                                 : tr("An additional download is required to launch the DSLR remote shooting "
                                      "utility. Please visit our web site, or press OK to go to the plug-in "
                                      "download page.");
        const int answer = prompts.askQuestion(tr("Additional download required"), text,
                                               QMessageBox::Ok | QMessageBox::Cancel, UserPrompts::Box::Information);
        // Without a page, OK merely closes the box, as Cancel does.
        if (answer == QMessageBox::Ok && !page.isEmpty())
            QDesktopServices::openUrl(QUrl(page, QUrl::StrictMode));
        return;
    }
    const int answer = prompts.askQuestion(tr("Experimental feature warning"), tetheredCaptureWarning(),
                                           QMessageBox::Ok | QMessageBox::Cancel, UserPrompts::Box::Warning);
    if (answer != QMessageBox::Ok)
        return;
    // Exceptions must not leave a slot and pass through Qt's event handling. The new-project
    // target runs inside the block too, so what it throws also ends in the log.
    try {
        const QStringList pictures = mCamera->shoot(nullptr);
        // No pictures means nothing to report, so no project is started and nothing is logged.
        if (pictures.isEmpty())
            return;
        if (mNewProject)
            mNewProject(pictures);
        else
            VeskCore::logLine("DSLR manager: ", pictures.size(), " pictures taken");
    } catch (const std::exception&) {
        VeskCore::logLine("Could not start the DSLR manager: the libgphoto2 driver failed. Please contact support.");
    }
}

void UtilsMenu::openDemViewerUtility()
{
    // The dialog is destroyed when the slot returns, so nothing may keep a pointer to it beyond
    // run. The same holds for the other stack dialogs of this menu.
    DEMViewerDialog dialog(mWindow->services(), mWindow);
    DialogRunner::run(mWindow->context(), dialog);
}

void UtilsMenu::openMatchesViewer()
{
    const InterfaceServices services = mWindow->services();
    // Checked before the wizard is built; a true result means it must not open.
    if (services.warnIfPhotosMissing(true))
        return;
    MatchesViewerWizard wizard(services, mWindow);
    DialogRunner::run(mWindow->context(), wizard);
}

void UtilsMenu::openRuvek()
{
    CameraCalibrationWizard wizard(mWindow->services(), mWindow, 0);
    wizard.restart();
    wizard.show();
    DialogRunner::run(mWindow->context(), wizard);
}

void UtilsMenu::openImageQIUtility()
{
    MainWindow* window = mWindow;
    // Must outlive this slot, hence the heap. The callback captures the main window by value,
    // which as the dialog's parent exists for as long as the dialog does.
    auto* dialog = new QualityIndexDialog(
        window->services(),
        [window](const QStringList& photos) {
            // Asks for the services when photos are handed over, not when the dialog was opened.
            ProjectWizard wizard(window->services(), false, photos);
            DialogRunner::run(window->context(), wizard);
        },
        window);
    // Without this, each closed window would stay in memory until the main window is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void UtilsMenu::launchBatchDriver()
{
    WorkspaceDocument& document = mWindow->workspaceDocument();
    // An unchanged project goes straight on. A changed one raises the save question, and a false
    // answer stops the batch dialog from opening.
    if (document.isChanged() && !mWindow->askToSaveChanges())
        return;
    BatchDialog dialog(document);
    DialogRunner::run(mWindow->context(), dialog);
}

void UtilsMenu::workspaceChanged(bool /*wsChangedFromLastSave*/)
{
    // An empty reason enables the entry: two cameras give an empty string, while one or none gives
    // the sentence that says why it is disabled.
    EntryReasons::setEnabled(mMatchesViewer, getNumberOfCameras(mWindow->workspaceDocument(), false) > 1
                                                 ? QString()
                                                 : tr("The project needs at least 2 oriented cameras."));
}

void UtilsMenu::openMPOFilesUtility()
{
    ExtractMPOFilesDialog dialog(mWindow->services(), mWindow);
    DialogRunner::run(mWindow->context(), dialog);
}

void UtilsMenu::openEquirectangularPanoramasUtility()
{
    DecomposeEquirectangularPanoramasDialog dialog(mWindow->services(), mWindow);
    DialogRunner::run(mWindow->context(), dialog);
}

void UtilsMenu::openAubrel()
{
    AubrelDialog dialog(mWindow->services(), mWindow);
    DialogRunner::run(mWindow->context(), dialog);
}

void UtilsMenu::openSteamWorkshopUploader()
{
    // Gets the main window's services but not the window itself as parent, unlike most dialogs
    // here.
    SteamWorkshopDialog dialog(mWindow->services());
    DialogRunner::run(mWindow->context(), dialog);
}
