/*
 * Builds the Export entries, enables them according to what the document holds, and runs the
 * matching export when one is triggered. The document's changed signal leads to
 * onWorkspaceChanged, which gives a disabled entry its reason. The mesh, textured mesh and dense
 * cloud exports count their content again before opening a dialog, because their slots are public
 * and can be called without the entry. Control points and the processing report go through targets
 * registered with setTarget, so this menu need not know what they open.
 */
#include "Interface/Shell/ExportMenu.h"

#include <QCoreApplication>
#include <QDate>
#include <QImage>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/ImportExport/ExportMVSMeshDialog.h"
#include "Interface/ImportExport/ExportMVSPointDialog.h"
#include "Interface/ImportExport/ExportTexturedMeshDialog.h"
#include "Interface/ImportExport/ExportZuZDialog.h"
#include "Interface/ImportExport/ProjectExport.h"
#include "Interface/ImportExport/ViewPdfPage.h"
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/ScreenShotDialog.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Keys into mTargets. setTarget must be given exactly these strings, or the entry finds no target
// and does nothing.
const char* const kControlPointsTarget = "ControlPoints";
const char* const kProcessingReportTarget = "ProcessingReport";

} // namespace

ExportMenu::ExportMenu(MainWindow* parent) : Menu(parent), mWindow(parent)
{
    setIdentity(tr("&Export"), "ExportMenu");
    mCamerasAndPoints = createAction("CamerasAndPoints", tr("Export Cameras and Points"), ":/Icons/ExportZuZ.png",
                                     QKeySequence(), tr("Export Cameras and Sparse point cloud"));
    mDenseCloud = createAction("DensePointCloud", tr("&Export Dense Point Cloud"), ":/Icons/ExportStereoPoints.png",
                               QKeySequence(), tr("Export a Dense point cloud"));
    mControlPoints = createAction("ControlPoints", tr("Export Control Points"), ":/Icons/ExportStereoPoints.png",
                                  QKeySequence(), tr("Export Control Points and Distances"));
    mProcessingReport = createAction("ProcessingReport", tr("Export Processing Report PDF"), QString(), QKeySequence(),
                                     tr("Export Processing Report as a single PDF file"));
    mProject = createAction("Workspace", tr("Export Workspace"), QString(), QKeySequence(),
                            tr("Export the full workspace as ply/txt format or as Quintarc Project"));
    mMesh = createAction("Mesh", tr("Export Mesh"), ":/Icons/ExportMesh.png", QKeySequence(), tr("Export a Mesh"));
    mTexturedMesh = createAction("TexturedMesh", tr("Export Textured Mesh"), ":/Icons/ExportTexturedMesh.png",
                                 QKeySequence(), tr("Export a Textured Mesh"));
    mScreenshot = createAction("Screenshot", tr("Take Screenshot"), ":/Icons/Screenshot.png");
    mViewPdf = createAction("CurrentViewPdf", tr("Export Current View as PDF"));

    connect(mCamerasAndPoints, &QAction::triggered, this, &ExportMenu::exportCamerasPPMsAndPoints);
    // A lambda, here and for the other slots with an id, so that the id takes its default of 0
    // instead of receiving the checked flag that triggered carries.
    connect(mDenseCloud, &QAction::triggered, this, [this] { exportStereoPointCloud(); });
    connect(mControlPoints, &QAction::triggered, this, [this] { exportControlPoints(); });
    connect(mProcessingReport, &QAction::triggered, this, &ExportMenu::exportProcessingReport);
    connect(mProject, &QAction::triggered, this, &ExportMenu::exportQuintarc3DProject);
    connect(mMesh, &QAction::triggered, this, [this] { exportMesh(); });
    connect(mTexturedMesh, &QAction::triggered, this, &ExportMenu::exportTexturedMesh);
    connect(mScreenshot, &QAction::triggered, this, &ExportMenu::takeScreenshot);
    connect(mViewPdf, &QAction::triggered, this, &ExportMenu::generatePDFTriggered);
    connect(&parent->workspaceDocument(), &WorkspaceDocument::changed, this, &ExportMenu::onWorkspaceChanged);
    // Sets the first state of the entries without waiting for a change of the document; the flag
    // passed is ignored.
    onWorkspaceChanged(false);

    for (QAction* a : {mCamerasAndPoints, mDenseCloud, mMesh, mTexturedMesh, mControlPoints, mProcessingReport})
        addAction(a);
    addSeparator();
    addAction(mProject);
    addSeparator();
    addAction(mViewPdf);
    addAction(mScreenshot);
}

QToolBar* ExportMenu::createToolBar()
{
    return makeToolBar("ExportToolBar", {mCamerasAndPoints, mDenseCloud, mMesh, mTexturedMesh, mControlPoints, nullptr,
                                         mScreenshot});
}

// A second target under the same key replaces the first.
void ExportMenu::setTarget(const QString& key, Target target) { mTargets.insert(key, std::move(target)); }

// Compares full object names: in a menu named ExportMenu the key Mesh matches ExportMenu/Mesh.
// Only entries already added to the menu are searched, and an unknown key gives null, so callers
// must check the result.
QAction* ExportMenu::action(const QString& key) const
{
    for (QAction* a : actions())
        if (a->objectName() == objectName() + QLatin1Char('/') + key)
            return a;
    return nullptr;
}

// Works out each state afresh from the document and keeps nothing between calls, so an extra call
// changes nothing.
void ExportMenu::onWorkspaceChanged(bool)
{
    const WorkspaceDocument& document = mWindow->workspaceDocument();
    // EntryReasons::setEnabled takes an empty reason as enabled, so a met condition has to yield
    // an empty string.
    const auto unless = [](bool ready, const QString& why) { return ready ? QString() : why; };
    // The global qualifier is needed: inside this class a plain isEmpty would find QMenu::isEmpty,
    // which takes no document.
    const QString noProject =
        ::isEmpty(document) ? tr("There is no project: start one with New Project or open one.")
                            : tr("The project needs oriented cameras and a sparse point cloud.");
    // Both parts are needed: with 12 cameras and 0 point clouds the four entries that share this
    // test stay disabled.
    const bool ready = getNumberOfCameras(document, false) > 0 && document.getNumberOfPointClouds() > 0;
    // The screenshot does not depend on the project's content, so it has no reason to show and
    // goes to PendingActions directly.
    PendingActions::setEnabled(mScreenshot, true);
    for (QAction* a : {mViewPdf, mCamerasAndPoints, mProcessingReport, mProject})
        EntryReasons::setEnabled(a, unless(ready, noProject));
    EntryReasons::setEnabled(mMesh, unless(getNumberOfStereoMeshes(document, true) > 0, tr("The project has no mesh.")));
    EntryReasons::setEnabled(mTexturedMesh, unless(getNumberOfStereoTexturedMeshes(document) > 0,
                                                   tr("The project has no textured mesh.")));
    EntryReasons::setEnabled(mDenseCloud, unless(getNumberOfStereoPointClouds(document, true) > 0,
                                                 tr("The project has no dense point cloud.")));
    EntryReasons::setEnabled(mControlPoints,
                             unless(getNumberOfControlPoints(document) > 0, tr("The project has no control points.")));
}

void ExportMenu::exportCamerasPPMsAndPoints()
{
    const InterfaceServices services = mWindow->services();
    ExportZuZDialog dialog(services);
    DialogRunner::run(services.context(), dialog);
}

void ExportMenu::exportMesh(int id)
{
    const InterfaceServices services = mWindow->services();
    // Returns without a message when there is nothing to export. The entry is disabled then, so
    // this concerns direct calls of the slot.
    if (getNumberOfStereoMeshes(services.workspaceDocument(), true) == 0)
        return;
    ExportMVSMeshDialog dialog(services, id);
    DialogRunner::run(services.context(), dialog);
}

void ExportMenu::exportTexturedMesh()
{
    const InterfaceServices services = mWindow->services();
    if (getNumberOfStereoTexturedMeshes(services.workspaceDocument()) == 0)
        return;
    ExportTexturedMeshDialog dialog(services, QString());
    DialogRunner::run(services.context(), dialog);
}

void ExportMenu::exportStereoPointCloud(int id)
{
    const InterfaceServices services = mWindow->services();
    if (getNumberOfStereoPointClouds(services.workspaceDocument(), true) == 0)
        return;
    ExportMVSPointDialog dialog(services, id);
    DialogRunner::run(services.context(), dialog);
}

void ExportMenu::exportControlPoints(int id)
{
    // value returns an empty function for a key that was never set, and that tests false. The call
    // works on a copy, so a target may replace itself through setTarget while it runs.
    if (const Target target = mTargets.value(kControlPointsTarget))
        target(id);
}

void ExportMenu::exportProcessingReport()
{
    // A true result ends the export before the target is reached.
    if (mWindow->services().warnIfPhotosMissing(true))
        return;
    // The report belongs to no list, so the 0 only fills the index parameter of Target.
    if (const Target target = mTargets.value(kProcessingReportTarget))
        target(0);
}

void ExportMenu::exportQuintarc3DProject() { ProjectExport::run(mWindow->services(), mWindow); }

void ExportMenu::takeScreenshot()
{
    ScreenShotDialog dialog(mWindow);
    DialogRunner::run(mWindow->context(), dialog);
}

// Captures the view before asking for a file, so that no name is requested when there is no image
// to write. A missing scene menu or render document leaves the image null and ends in the same
// message as a failed capture.
void ExportMenu::generatePDFTriggered()
{
    auto* scene = qobject_cast<SceneMenu*>(mWindow->menu(MainWindow::SceneMenuId));
    RenderDocument* render = scene ? scene->renderDocument() : nullptr;
    const QImage view = render ? render->capture().grabImage(1920, 1080, false) : QImage();
    const InterfaceServices services = mWindow->services();
    if (view.isNull()) {
        services.showErrorMessageBox(tr("Unable to Generate current pdf File"));
        return;
    }
    const QString path = services.context().prompts().chooseSaveFile(tr("Save Pdf"), QString(), "pdf(*.pdf)");
    // An empty path means that no file was chosen, which ends the export without an error message.
    if (path.isEmpty())
        return;
    // Handed to write to receive the cause of a failure, which the message shows after the path.
    QString reason;
    if (!ViewPdfPage::write(view, path, QCoreApplication::applicationName(), QDate::currentDate(), &reason))
        services.showErrorMessageBox(tr("Unable to write %1: %2").arg(path, reason));
}
