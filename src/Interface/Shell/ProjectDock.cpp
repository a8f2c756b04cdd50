/*
 * Puts the project panel and the coordinate system label into one dock and ties the panel to the
 * 3-D view and the window. The constructor needs just the workspace document; the render document,
 * the camera workflow and the window come later through setters. Visibility runs both ways: the
 * check boxes act through mVisibility, and the render document's signal comes back to
 * onVisibilityChanged, which turns the page. The window's wizards and dialogs are stored in the
 * list delegates as callbacks, which ask the window for its services when they run.
 */
#include "Interface/Shell/ProjectDock.h"

#include <QMenu>
#include <QVBoxLayout>

#include "Interface/Common/CoordinateSystemLabel.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/ImportExport/ExportEntries.h"
#include "Interface/Panels/CameraListDelegate.h"
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"
#include "Interface/Options/FilterPointCloudDensifierDialog.h"
#include "Interface/Panels/PointCloudListDelegate.h"
#include "Interface/Panels/StereoPointCloudListDelegate.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Panels/StereoMeshListDelegate.h"
#include "Interface/Panels/StereoPointCloudListDelegate.h"
#include "Interface/Panels/StereoTexturedMeshListDelegate.h"
#include "Interface/Panels/RenderElementVisibility.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Tools/MakeStructuredDialog.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

ProjectDock::ProjectDock(WorkspaceDocument& document, QWidget* parent) : QDockWidget(parent)
{
    // Made before the tab widget, which is handed a reference to it.
    mVisibility = new RenderElementVisibility(this);
    auto* content = new QWidget(this);
    mTabWidget = new ProjectTabWidget(document, *mVisibility, content);
    mSystem = new CoordinateSystemLabel(document, content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 100 against the label's default of 0 gives the panel the spare height, while
    // the label keeps the height it asks for.
    layout->addWidget(mTabWidget, 100);
    layout->addWidget(mSystem);
    setObjectName("ProjectDock");
    setWindowTitle(tr("Project"));
    setWidget(content);
}

ProjectDock::~ProjectDock() = default;

void ProjectDock::setRenderDocument(RenderDocument* document)
{
    // The document being replaced is still the one held by mVisibility, so it has to be read
    // before the next statement overwrites it. Without the disconnect a replaced document could go
    // on turning pages, and setting the same document twice would handle each signal twice.
    if (RenderDocument* previous = mVisibility->renderDocument())
        disconnect(previous, nullptr, this, nullptr);
    mVisibility->setRenderDocument(document);
    // The flags pass on as a plain int and are tested against the dock's own VisibilityGroup
    // values, so the two sets of bits have to agree. Null leaves the dock with no connection.
    if (document)
        connect(document, qOverload<VisibilityGroups>(&RenderDocument::visibilityChanged), this,
                [this](VisibilityGroups groups) { onVisibilityChanged(int(groups)); });
}

void ProjectDock::setCameraWorkflow(CameraWorkflow* workflow)
{
    mTabWidget->cameraDelegate()->setCameraWorkflow(workflow);
}

void ProjectDock::plugWindowActions(MainWindow& window)
{
    // The callbacks keep this pointer, not the services, so each run sees the window's current
    // ones; the window must live as long as the delegates can call back.
    MainWindow* host = &window;
    CameraListDelegate::Wizards wizards;
    wizards.orientPhotos = [host](const QStringList& photos) {
        // The sparse cloud with the features of every camera, read from the
        // project file when needed; the error box tells why not.
        const InterfaceServices services = host->services();
        if (!AddNewImagesWizard::projectTakesNewPhotos(services))
            return;
        AddNewImagesWizard wizard(photos, services);
        wizard.restart();
        DialogRunner::run(services.context(), wizard);
    };
    wizards.newProject = [host](const QStringList& photos, const QString& points2d, const QString& points3d) {
        // On the heap because show() returns at once and the wizard outlives this callback;
        // WA_DeleteOnClose below frees it. The add-photos wizard lives on the stack, as it is run
        // before its callback returns.
        auto* wizard = new ProjectWizard(host->services(), false, photos);
        if (!points2d.isEmpty()) {
            wizard->setFromExistingProject();
            wizard->setTemporaryConstraintFiles(points2d, points3d);
        }
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->setModal(true);
        wizard->show();
    };
    mTabWidget->cameraDelegate()->setWizards(std::move(wizards));
    // The export dialogs.
    mTabWidget->stereoMeshDelegate()->setTarget(
        "Export", [host](const WorkspaceObjectList& elements) { ExportEntries::exportMesh(host->services(), elements); });
    mTabWidget->stereoPointCloudDelegate()->setTarget("Export", [host](const WorkspaceObjectList& elements) {
        ExportEntries::exportDenseCloud(host->services(), elements);
    });
    mTabWidget->stereoTexturedMeshDelegate()->setTarget("Export", [host](const WorkspaceObjectList& elements) {
        ExportEntries::exportTexturedMesh(host->services(), elements);
    });
    // Both pages offer the same entry, which exports from the project as a whole and so ignores
    // the selected rows. The casts give the braced list one element type, without which the loop
    // would not compile.
    for (ElementListDelegate* delegate : {static_cast<ElementListDelegate*>(mTabWidget->cameraDelegate()),
                                          static_cast<ElementListDelegate*>(mTabWidget->pointCloudDelegate())})
        delegate->setTarget("ExportCamerasAndPoints",
                            [host](const WorkspaceObjectList&) { ExportEntries::exportCamerasAndPoints(host->services()); });
    mTabWidget->pointCloudDelegate()->setShowWorkspaceBox([host] {
        // Called by name, so showBBox must stay invokable with exactly one bool; the index test
        // skips a menu that has no such method. DirectConnection finishes the call before
        // returning, so the box is switched on before the caller goes on.
        if (QMenu* scene = host->menu(MainWindow::SceneMenuId))
            if (scene->metaObject()->indexOfMethod("showBBox(bool)") >= 0)
                QMetaObject::invokeMethod(scene, "showBBox", Qt::DirectConnection, Q_ARG(bool, true));
    });
    // The dense-cloud filters on the row's cloud, as the Tools menu opens them.
    const auto cloudFilter = [host](auto* type) {
        using Dialog = std::remove_pointer_t<decltype(type)>;
        // The null pointer passed in carries just the dialog's type. The handler takes the first
        // selected row alone and does nothing on an empty selection or a row that is no dense
        // cloud.
        return [host](const WorkspaceObjectList& elements) {
            const WorkspaceStereoPointCloudPtr element =
                elements.isEmpty() ? WorkspaceStereoPointCloudPtr() : elements.first().toStereoPointCloud();
            if (!element)
                return;
            const InterfaceServices services = host->services();
            const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
            services.openToolWindow<Dialog>([services, cloud] { return new Dialog(services, true, cloud, services.window()); },
                                            false, true, false);
        };
    };
    StereoPointCloudListDelegate* dense = mTabWidget->stereoPointCloudDelegate();
    dense->setTarget("Decimate", cloudFilter(static_cast<FilterPointCloudDecimatorDialog*>(nullptr)));
    dense->setTarget("Densify", cloudFilter(static_cast<FilterPointCloudDensifierDialog*>(nullptr)));
    // The cloud's confidence statistics, through the Tools menu's switch.
    dense->setTarget("ConfidenceInfo", [host](const WorkspaceObjectList& elements) {
        const WorkspaceStereoPointCloudPtr element =
            elements.isEmpty() ? WorkspaceStereoPointCloudPtr() : elements.first().toStereoPointCloud();
        if (auto* tools = qobject_cast<ToolsMenu*>(host->menu(MainWindow::ToolsMenuId)); tools && element)
            tools->confidenceOnOffTriggered(element.get());
    });
    // Visibility for the selected meshes or dense clouds.
    mTabWidget->stereoMeshDelegate()->setTarget("MakeStructured", [host](const WorkspaceObjectList& elements) {
        QVector<WorkspaceStereoMeshPtr> meshes;
        for (const WorkspaceObject& element : elements)
            if (const WorkspaceStereoMeshPtr mesh = element.toStereoMesh())
                meshes.append(mesh);
        const InterfaceServices services = host->services();
        MakeStructuredDialog dialog(services, meshes, services.window());
        DialogRunner::run(services.context(), dialog);
    });
    dense->setTarget("MakeStructured", [host](const WorkspaceObjectList& elements) {
        QVector<WorkspaceStereoPointCloudPtr> clouds;
        for (const WorkspaceObject& element : elements)
            if (const WorkspaceStereoPointCloudPtr cloud = element.toStereoPointCloud())
                clouds.append(cloud);
        const InterfaceServices services = host->services();
        MakeStructuredDialog dialog(services, clouds, services.window());
        DialogRunner::run(services.context(), dialog);
    });
}

void ProjectDock::onVisibilityChanged(int groups)
{
    // The row order is the priority. With groups = 12 (dense 4 + mesh 8), 12 & 2 is 0, then 12 & 4
    // hits and page 2 opens; the mesh row is not reached.
    const int pages[][2] = {{SparseCloudGroup, 1}, {DenseCloudGroup, 2}, {MeshGroup, 3}, {TexturedMeshGroup, 4}};
    for (const auto& page : pages)
        if (groups & page[0]) {
            mTabWidget->setCurrentIndex(page[1]);
            return;
        }
    // A kind no page lists (drawings, a tool's preview) leaves the open page;
    // showing only a kind without a page of its own opens the first.
    if (groups & CameraGroup)
        mTabWidget->setCurrentIndex(0);
}
