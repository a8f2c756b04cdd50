#include "Interface/Shell/ToolsMenu.h"

#include <cmath>

#include <QDialog>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

#include "Interface/Common/DialogRunner.h"
#include "Commands/AlignWorldCommand.h"
#include "Commands/SetUnitCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/Calibration/BundleAdjustmentDialog.h"
#include "Interface/Calibration/CamerasStatsWidget.h"
#include "Interface/Inspection/CloudCompareDialog.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/ControlPoints/DetectMarkersDialog.h"
#include "Interface/Shell/ConfidenceDisplay.h"
#include "Interface/Shell/ViewConfidenceDisplay.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/MasksChange.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Console/QLuaDialog.h"
#include "Interface/ControlPoints/AlignmentInfoDialog.h"
#include "Interface/ControlPoints/ControlPointsAlignmentDialog.h"
#include "Interface/ControlPoints/DistanceAlignmentDialog.h"
#include "Interface/ControlPoints/GPSCoordinatesDialog.h"
#include "Interface/ProjectSetup/ChangeReferenceSystemDialog.h"
#include "Interface/Shell/PrintMarkersDialog.h"
#include "Interface/Options/OptionsDialog.h"
#include "Interface/Options/FilterMeshBilateralDialog.h"
#include "Interface/Options/FilterMeshDecimatorDialog.h"
#include "Interface/Options/FilterMeshDensifierDialog.h"
#include "Interface/Options/FilterMeshFillHolesFastDialog.h"
#include "Interface/Options/FilterMeshFillHolesWaterTightDialog.h"
#include "Interface/Options/FilterMeshLaplacianDialog.h"
#include "Interface/Options/FilterMeshPhotoconsistencyDialog.h"
#include "Interface/Options/FilterMeshRemeshDialog.h"
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"
#include "Interface/Options/FilterPointCloudDensifierDialog.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"
#include "Interface/Registration/ICPWizard.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Interface/Sections/SectionsDialog.h"
#include "Interface/Sections/SectionsTarget.h"
#include "Interface/Sections/TrackSectionsDialog.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "Interface/Tools/MoveObjectsDialog.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "Interface/Common/WorkspaceImagesChange.h"
#include "Rendering/AlignWithAxisTool.h"
#include "Rendering/AlignWithThreePointsTool.h"
#include "Rendering/AlignWithTriangleTool.h"
#include "InterfaceCore/ConfidenceWorker.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/ConfidenceCalculator.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UpAxis.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace {

// Keys of the entries ("ToolsMenu/<key>").
const char* const kWorldTransform = "WorldTransform";
const char* const kUpFrom2Points = "UpVectorFrom2Points";
const char* const kUpFromTriangle = "UpVectorFromTriangle";
const char* const kPlaneFrom3Points = "PlaneFrom3Points";
const char* const kChangeImages = "ChangeImages";
const char* const kChangeMasks = "ChangeMasks";
const char* const kCameraStats = "CameraStats";
const char* const kConfidence = "Confidence";
const char* const kBundleAdjustment = "BundleAdjustment";
const char* const kCloudDecimation = "CloudDecimation";
const char* const kCloudDensification = "CloudDensification";
const char* const kMeshDecimation = "MeshDecimation";
const char* const kMeshDensification = "MeshDensification";
const char* const kLaplacian = "Laplacian";
const char* const kBilateral = "Bilateral";
const char* const kPhotoconsistency = "Photoconsistency";
const char* const kRetopology = "Retopology";
const char* const kFillHolesWaterTight = "FillHolesWaterTight";
const char* const kFillHolesSelective = "FillHolesSelective";
const char* const kAlignToControlPoints = "AlignToControlPoints";
const char* const kScaleWithDistances = "ScaleWithDistances";
const char* const kAlignmentInfo = "AlignmentInfo";
const char* const kUnit = "UnitOfMeasurement";
const char* const kReferenceSystem = "ChangeReferenceSystem";
const char* const kPrintMarkers = "PrintMarkers";
const char* const kDetectMarkers = "DetectMarkers";
const char* const kICP = "ICP";
const char* const kMultiICP = "MultiICP";
const char* const kCloudCompare = "CloudCompare";
const char* const kMatchCenters = "MatchObjectsCenter";
const char* const kControlPointsRegistration = "ControlPointsRegistration";
const char* const kOrthoMosaic = "OrthoMosaic";
const char* const kOrthoPhoto = "OrthoPhoto";
const char* const kConsole = "ScriptingConsole";
const char* const kOptions = "Options";
const char* const kSections = "Sections";
const char* const kSingleSection = "SingleSection";
const char* const kLevelCurves = "LevelCurves";
const char* const kGpsCoordinates = "GPSCoordinates";

// A cloud needs computing while it has no confidence worth the name.
bool needsConfidence(const WorkspaceStereoPointCloud& element)
{
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element.getStereoPointCloud();
    if (!cloud)
        return false;
    for (float value : cloud->getConfidence())
        if (std::abs(value) > 1e-5f)
            return false;
    return true;
}

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initToolsIcons() { Q_INIT_RESOURCE(ToolsIcons); }

ToolsMenu::ToolsMenu(MainWindow* parent) : Menu(parent), mWindow(parent), mDocument(parent->workspaceDocument())
{
    initToolsIcons();
    setIdentity(tr("&Tools"), "ToolsMenu");

    mWorkspaceMenu = addSubMenu("Workspace", tr("Workspace"));
    add(mWorkspaceMenu, kWorldTransform, tr("Scale/Rotate/Translate Objects"), ":/Icons/WorldTransform.png",
        &ToolsMenu::showWorldTransformDialog, true);
    setTarget(kLevelCurves, [this](bool) {
        const InterfaceServices services = mWindow->services();
        auto* dialog = new LevelCurvesDialog(services, mWindow);
        dialog->setCloudDrawing([services](QDialog& owner, QPushButton* ok, const QString& name,
                                           const std::vector<SectionPlane>& planes) {
            acceptSections(services, owner, ok, name, planes, 1);
        });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    setTarget(kWorldTransform, [this](bool closeOnWorkspaceChange) {
        const InterfaceServices services = mWindow->services();
        services.openToolWindow<TransformObjectsDialog>(
            [services] { return new TransformObjectsDialog(services, QString(), services.window()); }, true, false,
            closeOnWorkspaceChange);
    });
    add(mWorkspaceMenu, kUpFrom2Points, tr("Define the up vector by selecting two points"),
        ":/Icons/UpVectorFrom2Points.png", &ToolsMenu::defineUpVectorFrom2Points, true);
    add(mWorkspaceMenu, kUpFromTriangle, tr("Define the up vector by selecting a plane"),
        ":/Icons/UpVectorFromTriangle.png", &ToolsMenu::defineUpVectorFromTriangle, true);
    add(mWorkspaceMenu, kPlaneFrom3Points, tr("Define the plane vectors by selecting two axes"),
        ":/Icons/OrientWithThreePoints.png", &ToolsMenu::definePlaneFrom3Points, true);
    mWorkspaceMenu->addSeparator();
    add(mWorkspaceMenu, kChangeImages, tr("Change Workspace Images"), QString(),
        &ToolsMenu::changePhotosActionTriggered, false);
    add(mWorkspaceMenu, kChangeMasks, tr("Change Masks"), QString(), &ToolsMenu::changeMasksActionTriggered, false);
    mWorkspaceMenu->addSeparator();
    add(mWorkspaceMenu, kCameraStats, tr("Camera Stats"), QString(), &ToolsMenu::camerasStatsActionTriggered, true);
    mConfidence = add(mWorkspaceMenu, kConfidence, tr("Enable/Disable Confidence"), ":/Icons/ConfidenceOnOff.png",
                      nullptr, true);
    mConfidence->setCheckable(true);
    connect(mConfidence, &QAction::toggled, this, [this] { confidenceOnOffTriggered(); });
    add(mWorkspaceMenu, kBundleAdjustment, tr("Optimize Cameras Parameters"), QString(),
        &ToolsMenu::openBundleAdjustmentDialog, false);
    // The statistics: one window, raised when open, following the project.
    setTarget(kCameraStats, [this](bool) {
        if (auto* open = mWindow->findChild<CamerasStatsWidget*>()) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        auto* stats = new CamerasStatsWidget(mWindow->services(), mWindow);
        stats->setWindowFlag(Qt::Window);
        stats->setAttribute(Qt::WA_DeleteOnClose);
        stats->show();
    });
    setTarget(kBundleAdjustment, [this](bool) {
        BundleAdjustmentDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });

    mCloudFiltersMenu = addSubMenu("PointCloudFilters", tr("Point Cloud Filters"));
    add(mCloudFiltersMenu, kCloudDecimation, tr("Decimation"), QString(), &ToolsMenu::pointCloudDecimationTriggered,
        false);
    add(mCloudFiltersMenu, kCloudDensification, tr("Densification"), QString(),
        &ToolsMenu::pointCloudDensificationTriggered, false);

    mMeshFiltersMenu = addSubMenu("MeshFilters", tr("Mesh Filters"));
    add(mMeshFiltersMenu, kMeshDecimation, tr("Decimation"), QString(), &ToolsMenu::decimationTriggered, false);
    add(mMeshFiltersMenu, kMeshDensification, tr("Densification"), QString(), &ToolsMenu::densificationTriggered,
        false);
    add(mMeshFiltersMenu, kLaplacian, tr("Laplacian Smoother"), QString(), &ToolsMenu::laplacianTriggered, false);
    add(mMeshFiltersMenu, kBilateral, tr("Bilateral Smoother"), QString(), &ToolsMenu::bilateralTriggered, false);
    add(mMeshFiltersMenu, kPhotoconsistency, tr("Photoconsistency Based Optimization"), QString(),
        &ToolsMenu::photoconsistencyTriggered, false);
    add(mMeshFiltersMenu, kRetopology, tr("Retopology"), QString(), &ToolsMenu::retopologyTriggered, false);
    add(mMeshFiltersMenu, kFillHolesWaterTight, tr("Fill Holes - WaterTight"), QString(),
        &ToolsMenu::fillHolesWaterTightTriggered, false);
    add(mMeshFiltersMenu, kFillHolesSelective, tr("Fill Holes - Selective"), QString(),
        &ToolsMenu::fillHolesFastTriggered, false);
    // The filter dialogs: one editing tool window each, on no preselected
    // element.
    const auto plugFilter = [this](const char* key, auto* type, bool modal) {
        using Dialog = std::remove_pointer_t<decltype(type)>;
        setTarget(key, [this, modal](bool closeOnWorkspaceChange) {
            const InterfaceServices services = mWindow->services();
            services.openToolWindow<Dialog>(
                [services] {
                    if constexpr (std::is_constructible_v<Dialog, const InterfaceServices&, int, QWidget*>)
                        return new Dialog(services, -1, services.window());
                    else
                        return new Dialog(services, true, {}, services.window());
                },
                false, modal, closeOnWorkspaceChange);
        });
    };
    plugFilter(kCloudDecimation, static_cast<FilterPointCloudDecimatorDialog*>(nullptr), true);
    plugFilter(kCloudDensification, static_cast<FilterPointCloudDensifierDialog*>(nullptr), true);
    plugFilter(kMeshDecimation, static_cast<FilterMeshDecimatorDialog*>(nullptr), true);
    plugFilter(kMeshDensification, static_cast<FilterMeshDensifierDialog*>(nullptr), true);
    plugFilter(kLaplacian, static_cast<FilterMeshLaplacianDialog*>(nullptr), true);
    plugFilter(kBilateral, static_cast<FilterMeshBilateralDialog*>(nullptr), true);
    plugFilter(kPhotoconsistency, static_cast<FilterMeshPhotoconsistencyDialog*>(nullptr), true);
    plugFilter(kRetopology, static_cast<FilterMeshRemeshDialog*>(nullptr), false);
    plugFilter(kFillHolesWaterTight, static_cast<FilterMeshFillHolesWaterTightDialog*>(nullptr), false);
    plugFilter(kFillHolesSelective, static_cast<FilterMeshFillHolesFastDialog*>(nullptr), false);

    mControlPointsMenu = addSubMenu("ControlPoints", tr("Control Points and Distances"));
    add(mControlPointsMenu, kAlignToControlPoints, tr("Align and scale with Control Points"), QString(),
        &ToolsMenu::showAlignToControlPointsDialog, true);
    add(mControlPointsMenu, kScaleWithDistances, tr("Scale With Control Distances"), QString(),
        &ToolsMenu::showScaleWorldWithDistancesDialog, true);
    add(mControlPointsMenu, kAlignmentInfo, tr("Show last Alignment information"), QString(),
        &ToolsMenu::showAlignmentInfoDialog, false);
    setTarget(kAlignToControlPoints, [this](bool) {
        ControlPointsAlignmentDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });
    setTarget(kScaleWithDistances, [this](bool) {
        DistanceAlignmentDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });
    setTarget(kAlignmentInfo, [this](bool) {
        AlignmentInfoDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });
    add(mControlPointsMenu, kUnit, tr("Set unit of measurement"), QString(), &ToolsMenu::setUnitOfMeasurement, true);
    add(mControlPointsMenu, kReferenceSystem, tr("Change Coordinate Reference system"), QString(),
        &ToolsMenu::showChangeReferenceSystemDialog, true);
    setTarget(kReferenceSystem, [this](bool) {
        ChangeReferenceSystemDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });
    add(mControlPointsMenu, kGpsCoordinates, tr("GPS Coordinates"), QString(),
        &ToolsMenu::showGPSCoordinatesDialogActionTriggered, false);
    mControlPointsMenu->addSeparator();
    add(mControlPointsMenu, kPrintMarkers, tr("Print Markers"), QString(), &ToolsMenu::showPrintMarkersDialog, true);
    setTarget(kPrintMarkers, [this](bool) {
        PrintMarkersDialog dialog(mWindow, mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });
    add(mControlPointsMenu, kDetectMarkers, tr("Detect Markers"), QString(), &ToolsMenu::showDetectMarkersDialog,
        false);
    setTarget(kDetectMarkers, [this](bool) {
        DetectMarkersDialog dialog(mWindow->services());
        DialogRunner::run(mWindow->context(), dialog);
    });
    setTarget(kGpsCoordinates, [this](bool) {
        GPSCoordinatesDialog dialog(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });

    mRegistrationMenu = addSubMenu("Registration", tr("Registration"));
    add(mRegistrationMenu, kICP, tr("Point clouds registration (ICP)"), QString(),
        &ToolsMenu::reraRoraICPActionTriggered, true);
    setTarget(kICP, [this](bool) {
        ReraRoraICPWizard wizard(mDocument, mWindow);
        DialogRunner::run(mWindow->context(), wizard);
    });
    add(mRegistrationMenu, kMultiICP, tr("Multi-View point clouds bundle adjustment (Multi-ICP)"), QString(),
        &ToolsMenu::ICPActionTriggered, true);
    setTarget(kMultiICP, [this](bool) {
        ICPWizard wizard(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), wizard);
    });
    add(mRegistrationMenu, kCloudCompare, tr("Point cloud comparison"), QString(),
        &ToolsMenu::cloudCompareActionTriggered, true);
    setTarget(kCloudCompare, [this](bool closeOnWorkspaceChange) {
        const InterfaceServices services = mWindow->services();
        const QPointer<CentralWidget> central = mWindow->getCentralWidget();
        const auto renderDocument = [central]() -> RenderDocument* {
            return central ? central->renderDocument() : nullptr;
        };
        services.openToolWindow<CloudCompareDialog>(
            [&] { return new CloudCompareDialog(services, renderDocument, mWindow); }, false, false,
            closeOnWorkspaceChange);
    });
    add(mRegistrationMenu, kMatchCenters, tr("Match objects center"), QString(),
        &ToolsMenu::matchObjectsCenterActionTriggered, true);
    setTarget(kMatchCenters, [this](bool closeOnWorkspaceChange) {
        const InterfaceServices services = mWindow->services();
        services.openToolWindow<MoveObjectsDialog>(
            [services] { return new MoveObjectsDialog(services, services.window()); }, false, false,
            closeOnWorkspaceChange);
    });
    add(mRegistrationMenu, kControlPointsRegistration, tr("Control points registration"), QString(),
        &ToolsMenu::controlPointsRegistrationActionTriggered, true);
    setTarget(kControlPointsRegistration, [this](bool) {
        ControlPointsRegistrationWizard wizard(mWindow->services(), mWindow);
        DialogRunner::run(mWindow->context(), wizard);
    });

    mOrthoMenu = addSubMenu("Orthophoto", tr("Orthophoto and Orthomosaic"));
    add(mOrthoMenu, kOrthoMosaic, tr("Generate Orthomosaic"), QString(), &ToolsMenu::generateOrthoMosaic, true);
    add(mOrthoMenu, kOrthoPhoto, tr("Generate Orthophoto"), QString(), &ToolsMenu::generateOrthoPhoto, true);
    const auto openOrthoPhotoWizard = [this](int kind) {
        Application* application = mWindow->application();
        if (!application || !application->renderDocument())
            return;
        // One wizard at a time owns the view.
        auto* open = mWindow->findChild<OrthoPhotoWizard*>();
        if (open && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
        OrthoPhotoWizard::View view;
        view.render = application->renderDocument();
        view.disabledWhileShown = {mWindow->menu(MainWindow::ToolsMenuId),
                                   mWindow->toolBar(MainWindow::ToolsToolBarId)};
        auto* wizard = new OrthoPhotoWizard(kind, mWindow->services(), view, mWindow);
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->show();
    };
    setTarget(kOrthoMosaic, [openOrthoPhotoWizard](bool) { openOrthoPhotoWizard(1); });
    setTarget(kOrthoPhoto, [openOrthoPhotoWizard](bool) { openOrthoPhotoWizard(2); });

    add(this, kSingleSection, tr("Sections"), QString(), &ToolsMenu::showSingleSectionDialog, false);
    setTarget(kSingleSection, [this](bool closeOnWorkspaceChange) {
        const InterfaceServices services = mWindow->services();
        services.openToolWindow<SectionsDialog>([services] { return new SectionsDialog(services, services.window()); },
                                                true, false, closeOnWorkspaceChange);
    });
    add(this, kSections, tr("Track Sections"), QString(), &ToolsMenu::showSectionsDialog, false);
    add(this, kLevelCurves, tr("Contour Lines"), QString(), &ToolsMenu::showLevelCurvesDialog, false);
    setTarget(kSections, [this](bool closeOnWorkspaceChange) {
        const InterfaceServices services = mWindow->services();
        services.openToolWindow<TrackSectionsDialog>(
            [services] { return new TrackSectionsDialog(services, services.window()); }, true, false,
            closeOnWorkspaceChange);
    });

    addSeparator();
    QAction* console = add(this, kConsole, tr("Scripting Console"), ":/Icons/Console.png", &ToolsMenu::openDevConsole,
                           true);
    console->setStatusTip(tr("Open the scripting console"));
    console->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_QuoteLeft));
    setConsoleFactory([this](QWidget* parent) -> QDialog* { return new QLuaDialog(mWindow->services(), parent); });
    setConfidenceDisplay(std::make_unique<ViewConfidenceDisplay>([window = mWindow]() -> RenderDocument* {
        Application* application = window->application();
        return application ? application->renderDocument() : nullptr;
    }));
    addSeparator();
    QAction* options = add(this, kOptions, tr("Options"), ":/Icons/Options.png", &ToolsMenu::showOptionsDialog, true);
    options->setStatusTip(tr("Show options"));
    setTarget(kOptions, [this](bool) {
        Application* application = mWindow->application();
        OptionsHooks hooks;
        hooks.renderDocument = [application]() { return application ? application->renderDocument() : nullptr; };
        hooks.setToolBarIconSize = [window = mWindow](int size) { window->setToolBarIconSize(size); };
        hooks.logFolder = [application]() {
            return application ? QString::fromStdString(application->logFolder()) : QString();
        };
        hooks.runningLogFile = [] { return QString::fromStdString(VeskCore::Logger::instance().getLogFilePath()); };
        hooks.applyTemporaryFolder = [application]() { return application && application->applyTemporaryFolder(); };
        hooks.restoreFactoryDefaults = [application]() {
            if (application)
                application->restoreDefaultSettings(true);
        };
        hooks.loadTranslator = &Application::loadProgramTranslator;
        OptionsDialog dialog(mWindow->services(), std::move(hooks), mWindow);
        DialogRunner::run(mWindow->context(), dialog);
    });

    connect(&mDocument, &WorkspaceDocument::changed, this, &ToolsMenu::workspaceChanged);
}

ToolsMenu::~ToolsMenu() = default;

QMenu* ToolsMenu::addSubMenu(const QString& key, const QString& title)
{
    auto* menu = new QMenu(title, this);
    menu->setObjectName(objectName() + "/" + key + "Menu");
    menu->menuAction()->setObjectName(objectName() + "/" + key);
    addMenu(menu);
    return menu;
}

QAction* ToolsMenu::add(QMenu* menu, const QString& key, const QString& text, const QString& icon,
                        void (ToolsMenu::*slot)(), bool enabled)
{
    QAction* action = createAction(key, text, icon);
    action->setEnabled(enabled);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    mActions.insert(key, action);
    return action;
}

QToolBar* ToolsMenu::createToolBar()
{
    return makeToolBar("ToolsToolBar", {action(kWorldTransform), action(kUpFrom2Points), action(kUpFromTriangle),
                                        action(kPlaneFrom3Points), nullptr, mConfidence, nullptr, action(kOptions)});
}

QAction* ToolsMenu::action(const QString& key) const { return mActions.value(key, nullptr); }

void ToolsMenu::setTarget(const QString& key, Target target) { mTargets.insert(key, std::move(target)); }

void ToolsMenu::setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay> display)
{
    mConfidenceDisplay = std::move(display);
}

bool ToolsMenu::run(const QString& key, bool closeOnWorkspaceChange)
{
    const Target target = mTargets.value(key);
    if (!target)
        return false;
    target(closeOnWorkspaceChange);
    return true;
}

bool ToolsMenu::photosMissing() const
{
    if (Application* application = mWindow->application())
        return application->warnIfPhotosMissing(true);
    if (mDocument.arePhotosAvailable())
        return false;
    mWindow->showInfoMessageBox(tr("This workspace has been loaded without the original photos. Any computation "
                                   "involving the original photos is not possible. Please load the workspace again "
                                   "with the original photos to continue."));
    return true;
}

// ---- Enabling ----

QMap<QString, bool> ToolsMenu::enabledStates(const WorkspaceDocument& d)
{
    const bool empty = ::isEmpty(d);
    const bool sparse = d.getNumberOfPointClouds() > 0;
    const bool dense = getNumberOfStereoPointClouds(d, true) > 0;
    const bool denseWithVisibility = getNumberOfStereoPointClouds(d, false) > 0;
    const bool meshes = getNumberOfStereoMeshes(d, true) > 0;
    const bool meshesWithVisibility = getNumberOfStereoMeshes(d, false) > 0;
    int photoCameras = 0;
    for (const WorkspaceCameraPtr& camera : d.getCameras(false))
        if (camera->getCamera() && !camera->getCamera()->hasBubbleViewSiblings())
            ++photoCameras;

    QMap<QString, bool> states;
    const auto set = [&states](std::initializer_list<const char*> keys, bool enabled) {
        for (const char* key : keys)
            states.insert(key, enabled);
    };
    set({kWorldTransform, kUpFrom2Points, kUpFromTriangle, kPlaneFrom3Points}, !empty);
    set({kChangeImages, kChangeMasks, kBundleAdjustment, kAlignToControlPoints, kScaleWithDistances, kOrthoMosaic},
        !empty && sparse);
    set({kOrthoPhoto}, !empty && sparse && meshesWithVisibility);
    set({kCameraStats, kAlignmentInfo, kDetectMarkers}, sparse);
    set({kGpsCoordinates}, !d.getCameras(true).isEmpty());
    set({kConfidence}, denseWithVisibility && sparse);
    set({kCloudDecimation}, dense);
    set({kCloudDensification}, denseWithVisibility);
    set({kMeshDecimation, kMeshDensification, kLaplacian, kBilateral, kRetopology, kFillHolesSelective}, meshes);
    set({kFillHolesWaterTight}, meshesWithVisibility);
    set({kPhotoconsistency}, meshesWithVisibility && photoCameras >= 2);
    set({kICP, kMultiICP, kCloudCompare, kMatchCenters, kControlPointsRegistration}, dense || meshes);
    set({kSingleSection, kSections, kLevelCurves}, dense || meshes);
    return states;
}

void ToolsMenu::workspaceChanged(bool /*wsChangedFromLastSave*/)
{
    const QMap<QString, bool> states = enabledStates(mDocument);
    for (auto it = states.begin(); it != states.end(); ++it)
        PendingActions::setEnabled(action(it.key()), it.value());
}

// ---- Unit of measurement ----

void ToolsMenu::setUnitOfMeasurement()
{
    const QString current = mDocument.unitOfMeasurement();
    QInputDialog dialog(this);
    dialog.setObjectName("Interface/UnitOfMeasurementDialog");
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Set unit of measurement"));
    dialog.setLabelText(tr("Unit of measurement: "));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(current);
    const bool accepted = DialogRunner::run(mWindow->context(), dialog);
    // Cancel or a cleared field keeps the unit: it never becomes empty.
    const QString answer = accepted ? dialog.textValue() : QString();
    if (!answer.isEmpty() && answer != current)
        mDocument.pushCommand(new SetUnitCommand(answer));
}

// ---- Photos and masks ----

void ToolsMenu::changePhotosActionTriggered()
{
    if (photosMissing())
        return;
    WorkspaceImagesChange::run(mWindow->services());
}

void ToolsMenu::changeMasksActionTriggered() { MasksChange::run(mWindow->services()); }

// ---- Axis definition ----

void ToolsMenu::startAxisTool(const QString& key)
{
    // Nothing while an editing tool window is open.
    if (mWindow->hasToolWindow())
        return;
    run(key);
}

void ToolsMenu::defineUpVectorFrom2Points() { startAxisTool(kUpFrom2Points); }
void ToolsMenu::defineUpVectorFromTriangle() { startAxisTool(kUpFromTriangle); }
void ToolsMenu::definePlaneFrom3Points() { startAxisTool(kPlaneFrom3Points); }

void ToolsMenu::axisToolStarted(const QString& key)
{
    if (QAction* entry = action(key))
        entry->setEnabled(false);
    // What to pick, until the tool ends.
    const QString hint =
        key == kUpFromTriangle ? tr("Up vector: click three points of a plane in the view; its normal becomes the up "
                                    "vector. Escape cancels.")
        : key == kUpFrom2Points ? tr("Up vector: click two points in the view; the direction from the second to the "
                                     "first becomes the up vector. Escape cancels.")
                                : tr("Plane: click three points in the view; the first two give its x axis. Escape "
                                     "cancels.");
    mWindow->statusBar()->showMessage(hint);
}

void ToolsMenu::axisToolCancelled(const QString& key)
{
    mWindow->statusBar()->clearMessage();
    if (QAction* entry = action(key))
        PendingActions::setEnabled(entry, true);
}

void ToolsMenu::createAlignmentTools(RenderDocument& renderDocument, ToolControl& tools, const PickingView& view)
{
    delete mTriangleTool;
    delete mAxisTool;
    delete mThreePointsTool;
    mTriangleTool = new AlignWithTriangleTool(renderDocument, tools, view, this);
    mAxisTool = new AlignWithAxisTool(renderDocument, tools, view, this);
    mThreePointsTool = new AlignWithThreePointsTool(renderDocument, tools, view, this);

    connect(mTriangleTool, &AlignmentTool::started, this, [this] { axisToolStarted(kUpFromTriangle); });
    connect(mTriangleTool, &AlignmentTool::cancelled, this, [this] { axisToolCancelled(kUpFromTriangle); });
    connect(mTriangleTool, &AlignWithTriangleTool::finished, this,
            [this](const Eigen::Vector3d& axis) { alignWithAxis(kUpFromTriangle, axis); });
    connect(mAxisTool, &AlignmentTool::started, this, [this] { axisToolStarted(kUpFrom2Points); });
    connect(mAxisTool, &AlignmentTool::cancelled, this, [this] { axisToolCancelled(kUpFrom2Points); });
    connect(mAxisTool, &AlignWithAxisTool::finished, this,
            [this](const Eigen::Vector3d& axis) { alignWithAxis(kUpFrom2Points, axis); });
    connect(mThreePointsTool, &AlignmentTool::started, this, [this] { axisToolStarted(kPlaneFrom3Points); });
    connect(mThreePointsTool, &AlignmentTool::cancelled, this, [this] { axisToolCancelled(kPlaneFrom3Points); });
    connect(mThreePointsTool, &AlignWithThreePointsTool::finished, this,
            [this](const Eigen::Vector3d& x, const Eigen::Vector3d& y) { alignWithPlane(x, y); });

    setTarget(kUpFromTriangle, [this](bool) { mTriangleTool->start(); });
    setTarget(kUpFrom2Points, [this](bool) { mAxisTool->start(); });
    setTarget(kPlaneFrom3Points, [this](bool) { mThreePointsTool->start(); });
}

void ToolsMenu::alignWithAxis(const QString& key, const Eigen::Vector3d& axis)
{
    AlignWorldCommand::Vectors vectors;
    vectors.up = upAxis(mWindow->context().settings());
    vectors.target = axis;
    AlignWorldCommand::computeAndPush(mDocument, vectors);
    axisToolCancelled(key);
}

void ToolsMenu::alignWithPlane(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis)
{
    AlignWorldCommand::Vectors vectors;
    vectors.up = upAxis(mWindow->context().settings());
    vectors.firstDirection = xAxis;
    vectors.secondDirection = yAxis;
    vectors.threeVectors = true;
    AlignWorldCommand::computeAndPush(mDocument, vectors);
    axisToolCancelled(kPlaneFrom3Points);
}

// ---- Registration and comparison ----

ToolsMenu::RegistrationCounts ToolsMenu::registrationCounts(const WorkspaceDocument& document)
{
    RegistrationCounts counts;
    const int cloudsWithVisibility = getNumberOfStereoPointClouds(document, false);
    const int meshesWithVisibility = getNumberOfStereoMeshes(document, false);
    const int clouds = getNumberOfStereoPointClouds(document, true);
    // Cameras, sparse clouds, textured meshes and the rest are never
    // registered: only dense clouds and meshes, those from the photos
    // together as one.
    counts.structuredClouds = cloudsWithVisibility;
    counts.structuredMeshes = meshesWithVisibility;
    counts.structured = cloudsWithVisibility + meshesWithVisibility;
    counts.texturedMeshes = getNumberOfStereoTexturedMeshes(document);
    counts.unstructured = getUnstructuredWorkspaceObjects(document).size();
    counts.registrable = (counts.structured > 0 ? 1 : 0) + counts.unstructured;
    counts.denseClouds = clouds;
    return counts;
}

QString ToolsMenu::icpRefusal(const RegistrationCounts& counts)
{
    const auto clouds = [](int n) {
        return n == 1 ? tr("1 dense point cloud") : tr("%1 dense point clouds").arg(n);
    };
    const auto meshes = [](int n) { return n == 1 ? tr("1 mesh") : tr("%1 meshes").arg(n); };
    QString computed = tr("nothing computed from the photos");
    if (counts.structuredClouds > 0 && counts.structuredMeshes > 0)
        computed = tr("%1 and %2 computed from the photos")
                       .arg(clouds(counts.structuredClouds), meshes(counts.structuredMeshes));
    else if (counts.structuredClouds > 0 || counts.structuredMeshes > 0)
        computed = tr("%1 computed from the photos")
                       .arg(counts.structuredClouds > 0 ? clouds(counts.structuredClouds)
                                                        : meshes(counts.structuredMeshes));
    const int n = counts.unstructured;
    const QString imported = n == 0   ? tr("no imported point cloud or mesh")
                             : n == 1 ? tr("1 imported point cloud or mesh")
                                      : tr("%1 imported point clouds and meshes").arg(n);
    QString text = tr("You need at least two objects in the workspace to run the ICP algorithms.") + "\n\n" +
                   tr("ICP registers dense point clouds and meshes: those computed from the photos count as one "
                      "object together, each imported point cloud or mesh as one more. This project has %1 and %2.")
                       .arg(computed, imported);
    if (counts.texturedMeshes > 0)
        text += " " + tr("Textured meshes are not registered.");
    return text;
}

void ToolsMenu::ICPActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    if (counts.registrable < 2) {
        mWindow->showWarningMessageBox(icpRefusal(counts));
        return;
    }
    run(kMultiICP);
}

void ToolsMenu::reraRoraICPActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    if (counts.registrable < 2) {
        mWindow->showWarningMessageBox(icpRefusal(counts));
        return;
    }
    run(kICP);
}

void ToolsMenu::controlPointsRegistrationActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    if (counts.structured == 0 || counts.unstructured == 0) {
        mWindow->showWarningMessageBox(tr("There are not enough elements in the workspace for this action."));
        return;
    }
    run(kControlPointsRegistration);
}

void ToolsMenu::matchObjectsCenterActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    if (counts.structured == 0 || counts.unstructured == 0) {
        mWindow->showWarningMessageBox(tr("There are not enough elements in the workspace for this operation."));
        return;
    }
    run(kMatchCenters, true);
}

void ToolsMenu::cloudCompareActionTriggered()
{
    if (registrationCounts(mDocument).denseClouds < 2) {
        mWindow->showWarningMessageBox(tr("At least two point clouds are needed for comparison."));
        return;
    }
    run(kCloudCompare, true);
}

// ---- Dialogs and tool windows of later work ----

void ToolsMenu::showOptionsDialog() { run(kOptions); }
void ToolsMenu::showWorldTransformDialog() { run(kWorldTransform, false); }
void ToolsMenu::openBundleAdjustmentDialog() { run(kBundleAdjustment); }
void ToolsMenu::camerasStatsActionTriggered() { run(kCameraStats); }
void ToolsMenu::showAlignToControlPointsDialog() { run(kAlignToControlPoints); }
void ToolsMenu::showScaleWorldWithDistancesDialog() { run(kScaleWithDistances); }
void ToolsMenu::showAlignmentInfoDialog() { run(kAlignmentInfo); }
void ToolsMenu::showPrintMarkersDialog() { run(kPrintMarkers); }
void ToolsMenu::showDetectMarkersDialog() { run(kDetectMarkers); }
void ToolsMenu::showGPSCoordinatesDialogActionTriggered() { run(kGpsCoordinates); }
void ToolsMenu::showChangeReferenceSystemDialog() { run(kReferenceSystem); }
void ToolsMenu::showSectionsDialog() { run(kSections, true); }
void ToolsMenu::showSingleSectionDialog() { run(kSingleSection, true); }
void ToolsMenu::showLevelCurvesDialog() { run(kLevelCurves, true); }
QDialog* ToolsMenu::console() const { return mConsole.data(); }

void ToolsMenu::openDevConsole()
{
    if (!mConsole) {
        if (!mConsoleFactory)
            return;
        QDialog* console = mConsoleFactory(mWindow);
        if (!console)
            return;
        console->setAttribute(Qt::WA_DeleteOnClose);
        mConsole = console;
        const auto forget = [this] { mConsole = nullptr; };
        connect(console, &QDialog::accepted, this, forget);
        connect(console, &QDialog::rejected, this, forget);
    }
    mConsole->show();
}
void ToolsMenu::pointCloudDecimationTriggered() { run(kCloudDecimation, false); }
void ToolsMenu::pointCloudDensificationTriggered() { run(kCloudDensification, false); }
void ToolsMenu::decimationTriggered() { run(kMeshDecimation, true); }
void ToolsMenu::densificationTriggered() { run(kMeshDensification, true); }
void ToolsMenu::laplacianTriggered() { run(kLaplacian, true); }
void ToolsMenu::bilateralTriggered() { run(kBilateral, true); }

void ToolsMenu::photoconsistencyTriggered()
{
    if (photosMissing())
        return;
    run(kPhotoconsistency, true);
}

// The hole-filling and retopology windows stay open across changes of a
// project with exactly one mesh.
void ToolsMenu::retopologyTriggered() { run(kRetopology, getNumberOfStereoMeshes(mDocument, true) != 1); }
void ToolsMenu::fillHolesFastTriggered() { run(kFillHolesSelective, getNumberOfStereoMeshes(mDocument, true) != 1); }

void ToolsMenu::fillHolesWaterTightTriggered()
{
    if (photosMissing())
        return;
    run(kFillHolesWaterTight, getNumberOfStereoMeshes(mDocument, true) != 1);
}

void ToolsMenu::generateOrthoPhoto()
{
    if (photosMissing())
        return;
    run(kOrthoPhoto);
}

void ToolsMenu::generateOrthoMosaic()
{
    if (photosMissing())
        return;
    run(kOrthoMosaic);
}

// ---- Confidence ----

void ToolsMenu::setConfidenceUnchecked()
{
    const QSignalBlocker blocker(mConfidence);
    mConfidence->setChecked(false);
}

void ToolsMenu::showConfidenceStatistics(QDialog* window, WorkspaceStereoPointCloud* cloud, bool all)
{
    if (!window || !mConfidenceDisplay || !mConfidence->isChecked())
        return;
    if (getNumberOfStereoPointClouds(mDocument, all) == 0)
        return;
    if (mConfidenceDisplay->setStereoPointCloud(window, cloud))
        window->show();
}

void ToolsMenu::confidenceOnOffTriggered(WorkspaceStereoPointCloud* selectedWs)
{
    if (!mConfidenceDisplay) {
        setConfidenceUnchecked();
        return;
    }
    if (!mConfidence->isChecked() && !selectedWs) {
        mConfidenceDisplay->setConfidenceVisualization(false);
        return;
    }
    if (photosMissing())
        return;
    if (selectedWs) {
        const QSignalBlocker blocker(mConfidence);
        mConfidence->setChecked(true);
    }
    QDialog* window = mConfidenceDisplay->openStatistics(*mWindow);
    if (!window) {
        setConfidenceUnchecked();
        return;
    }
    // Closing the window unchecks the entry, which switches the display off.
    connect(window, &QDialog::finished, mConfidence, [this] { mConfidence->setChecked(false); });

    std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, false))
        if (needsConfidence(*cloud))
            clouds.push_back(cloud);
    if (clouds.empty()) {
        mConfidenceDisplay->setConfidenceVisualization(mConfidence->isChecked());
        showConfidenceStatistics(window, selectedWs, false);
        return;
    }
    const int answer = mWindow->showQuestionMessageBox(
        mWindow, tr("Calculation needed"),
        tr("The confidence of one or more dense point clouds need to be updated\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
        setConfidenceUnchecked();
        mConfidenceDisplay->setConfidenceVisualization(false);
        return;
    }
    // The calculator needs the sparse cloud to choose each point's cameras.
    if (mDocument.getNumberOfPointClouds() == 0) {
        mWindow->showWarningMessageBox(tr("The confidence needs the sparse point cloud of the project."));
        setConfidenceUnchecked();
        mConfidenceDisplay->setConfidenceVisualization(false);
        return;
    }
    // Made here, on the GUI thread: it takes its copy of the settings.
    auto worker = std::make_shared<ConfidenceWorker>(mDocument);
    worker->setStereoPointClouds(clouds);
    auto* watcher = new QFutureWatcher<void>();
    const QPointer<QDialog> statistics(window);
    // The chosen cloud, held while the job runs; it counts only while the
    // project still has it.
    WorkspaceStereoPointCloudPtr selected;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, true))
        if (cloud.get() == selectedWs)
            selected = cloud;
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, statistics, selected, worker] {
        watcher->deleteLater();
        // A calculator that stopped by an error computed nothing to show.
        if (worker->summary().termination == VeskCore::RunSummary::Termination::Failed) {
            mWindow->showWarningMessageBox(tr("The confidence could not be computed: %1")
                                               .arg(QString::fromStdString(worker->summary().message)));
            setConfidenceUnchecked();
            return;
        }
        // The project now holds new confidences. That change is the one the
        // window shows: it stays open for it, and closes on the next one.
        if (statistics)
            disconnect(&mDocument, &WorkspaceDocument::changed, statistics.data(), nullptr);
        mDocument.setChanged(true);
        if (statistics) {
            QDialog* window = statistics.data();
            connect(&mDocument, &WorkspaceDocument::changed, window, [window] {
                auto* turn = new QObject;
                connect(turn, &QObject::destroyed, window, [window] { window->reject(); });
                turn->deleteLater();
            });
        }
        if (mConfidenceDisplay)
            mConfidenceDisplay->setConfidenceVisualization(true);
        WorkspaceStereoPointCloud* cloud = nullptr;
        for (const WorkspaceStereoPointCloudPtr& held : getStereoPointClouds(mDocument, true))
            if (selected && held.get() == selected.get())
                cloud = held.get();
        showConfidenceStatistics(statistics.data(), cloud, true);
    });
    watcher->setFuture(QtConcurrent::run([worker] { worker->run(); }));
}

void ToolsMenu::mobTriggered()
{
    if (!mConfidenceDisplay)
        return;
    std::vector<WorkspaceStereoPointCloudPtr> shown;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, true))
        if (mConfidenceDisplay->isShown(*cloud))
            shown.push_back(cloud);
    // Nothing to compute: no job.
    if (shown.empty())
        return;
    if (mDocument.getNumberOfPointClouds() == 0) {
        mWindow->showWarningMessageBox(tr("The confidence needs the sparse point cloud of the project."));
        return;
    }
    const VeskCore::Pointer0<DozuViD::PointCloud> sparse = mDocument.pointClouds().front()->getPointCloud();
    // The current settings as they are, copied here on the GUI thread.
    std::shared_ptr<const VeskCore::Settings> settings;
    if (const auto* application = mWindow->context().settingsStore())
        settings = std::make_shared<SettingsQt>(*application);
    VeskCore::ProgressBar* progress = &mWindow->context().progress();
    auto* watcher = new QFutureWatcher<void>();
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, shown, progress] {
        progress->finish();
        watcher->deleteLater();
        if (!mConfidenceDisplay)
            return;
        for (const WorkspaceStereoPointCloudPtr& cloud : shown)
            if (mConfidenceDisplay->isShown(*cloud))
                mConfidenceDisplay->refresh(*cloud);
    });
    watcher->setFuture(QtConcurrent::run([shown, sparse, settings, progress] {
        progress->start("Computing confidence", false, true);
        for (const WorkspaceStereoPointCloudPtr& cloud : shown) {
            VeskBramor::ConfidenceCalculator calculator(settings.get(), progress, sparse,
                                                        cloud->getStereoPointCloud());
            calculator.compute();
        }
    }));
}
