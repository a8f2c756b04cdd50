/*
 * Builds the Tools menu from a table and keeps two maps by entry key: the action shown and the
 * target that opens the feature. A click runs the entry's slot, which checks what the feature
 * needs and in most cases passes the key to run(), which calls the target. Enabled states come
 * from disabledReasons() and are computed again when the document changes. Axis picking and the
 * confidence display take longer paths: tools and jobs report back through signals and callbacks,
 * which then edit the project or update the check box.
 */
#include "Interface/Shell/ToolsMenu.h"


#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QSignalBlocker>
#include <QToolBar>

#include <type_traits>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/JobRunner.h"
#include "Commands/AlignWorldCommand.h"
#include "Commands/SetUnitCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/Calibration/BundleAdjustmentDialog.h"
#include "Interface/Calibration/CamerasStatsWidget.h"
#include "Interface/Inspection/CloudCompareDialog.h"
#include "Interface/Inspection/ConfidenceRun.h"
#include "Interface/Shell/Application.h"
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
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Sections/SectionsTarget.h"
#include "Interface/Sections/TrackSectionsDialog.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "Interface/Tools/MoveObjectsDialog.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "Interface/Common/WorkspaceImagesChange.h"
#include "Rendering/AlignWithAxisTool.h"
#include "Rendering/AlignWithThreePointsTool.h"
#include "Rendering/AlignWithTriangleTool.h"
#include "VeskCore/Logger.h"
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
// plugTargets() sets no target for this key, as the slot does the work itself. The same holds for
// the masks, unit, console and confidence entries.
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

} // namespace

namespace {

// The entries in their order: a row without a key is a separator; a row of
// a sub-menu makes the sub-menu where it first appears.
struct Entry {
    const char* subMenu;  // null: the Tools menu itself
    // Also the key of the action in mActions and of the target in mTargets, so it has to be unique
    // in the table.
    const char* key;
    const char* text;
    const char* icon;
    // Connected to the action's triggered() signal; null leaves that signal unconnected.
    void (ToolsMenu::*slot)();
    // The state until the constructor's first workspaceChanged() call. It lasts for keys that
    // disabledReasons() does not return: the unit, the reference system, the marker printing, the
    // console and the options.
    bool enabled;
};

// A sub-menu key used in kEntries needs a row with the same text here; without one addEntries()
// would be left with a null menu.
struct SubMenu {
    const char* key;
    const char* title;
};

// The order of these rows has no effect: a sub-menu takes its place from its first row in
// kEntries.
const SubMenu kSubMenus[] = {
    {"Workspace", QT_TRANSLATE_NOOP("ToolsMenu", "Workspace")},
    {"PointCloudFilters", QT_TRANSLATE_NOOP("ToolsMenu", "Point Cloud Filters")},
    {"MeshFilters", QT_TRANSLATE_NOOP("ToolsMenu", "Mesh Filters")},
    {"ControlPoints", QT_TRANSLATE_NOOP("ToolsMenu", "Control Points and Distances")},
    {"Registration", QT_TRANSLATE_NOOP("ToolsMenu", "Registration")},
    {"Orthophoto", QT_TRANSLATE_NOOP("ToolsMenu", "Orthophoto and Orthomosaic")},
};

// Marks a text for the translation tools and leaves the literal unchanged; addEntries() translates
// it at run time with tr(), so the context here has to be the class name.
#define TOOLS_TEXT(text) QT_TRANSLATE_NOOP("ToolsMenu", text)
// A new entry takes a row here, a target in plugTargets() if its slot goes through run(), and a
// place in a set() call of disabledReasons() if it depends on the project's content.
const Entry kEntries[] = {
    {"Workspace", kWorldTransform, TOOLS_TEXT("Scale/Rotate/Translate Objects"), ":/Icons/WorldTransform.png",
     &ToolsMenu::showWorldTransformDialog, true},
    {"Workspace", kUpFrom2Points, TOOLS_TEXT("Define the up vector by selecting two points"),
     ":/Icons/UpVectorFrom2Points.png", &ToolsMenu::defineUpVectorFrom2Points, true},
    {"Workspace", kUpFromTriangle, TOOLS_TEXT("Define the up vector by selecting a plane"),
     ":/Icons/UpVectorFromTriangle.png", &ToolsMenu::defineUpVectorFromTriangle, true},
    {"Workspace", kPlaneFrom3Points, TOOLS_TEXT("Define the plane vectors by selecting two axes"),
     ":/Icons/OrientWithThreePoints.png", &ToolsMenu::definePlaneFrom3Points, true},
    {"Workspace", nullptr, nullptr, nullptr, nullptr, false},
    {"Workspace", kChangeImages, TOOLS_TEXT("Change Workspace Images"), "", &ToolsMenu::changePhotosActionTriggered,
     false},
    {"Workspace", kChangeMasks, TOOLS_TEXT("Change Masks"), "", &ToolsMenu::changeMasksActionTriggered, false},
    {"Workspace", nullptr, nullptr, nullptr, nullptr, false},
    {"Workspace", kCameraStats, TOOLS_TEXT("Camera Stats"), "", &ToolsMenu::camerasStatsActionTriggered, true},
    // Checkable: its toggled signal runs the switch.
    {"Workspace", kConfidence, TOOLS_TEXT("Enable/Disable Confidence"), ":/Icons/ConfidenceOnOff.png", nullptr, true},
    {"Workspace", kBundleAdjustment, TOOLS_TEXT("Optimize Cameras Parameters"), "",
     &ToolsMenu::openBundleAdjustmentDialog, false},
    {"PointCloudFilters", kCloudDecimation, TOOLS_TEXT("Decimation"), "", &ToolsMenu::pointCloudDecimationTriggered,
     false},
    {"PointCloudFilters", kCloudDensification, TOOLS_TEXT("Densification"), "",
     &ToolsMenu::pointCloudDensificationTriggered, false},
    {"MeshFilters", kMeshDecimation, TOOLS_TEXT("Decimation"), "", &ToolsMenu::decimationTriggered, false},
    {"MeshFilters", kMeshDensification, TOOLS_TEXT("Densification"), "", &ToolsMenu::densificationTriggered, false},
    {"MeshFilters", kLaplacian, TOOLS_TEXT("Laplacian Smoother"), "", &ToolsMenu::laplacianTriggered, false},
    {"MeshFilters", kBilateral, TOOLS_TEXT("Bilateral Smoother"), "", &ToolsMenu::bilateralTriggered, false},
    {"MeshFilters", kPhotoconsistency, TOOLS_TEXT("Photoconsistency Based Optimization"), "",
     &ToolsMenu::photoconsistencyTriggered, false},
    {"MeshFilters", kRetopology, TOOLS_TEXT("Retopology"), "", &ToolsMenu::retopologyTriggered, false},
    {"MeshFilters", kFillHolesWaterTight, TOOLS_TEXT("Fill Holes - WaterTight"), "",
     &ToolsMenu::fillHolesWaterTightTriggered, false},
    {"MeshFilters", kFillHolesSelective, TOOLS_TEXT("Fill Holes - Selective"), "", &ToolsMenu::fillHolesFastTriggered,
     false},
    {"ControlPoints", kAlignToControlPoints, TOOLS_TEXT("Align and Scale with Control Points"), "",
     &ToolsMenu::showAlignToControlPointsDialog, true},
    {"ControlPoints", kScaleWithDistances, TOOLS_TEXT("Scale with Control Distances"), "",
     &ToolsMenu::showScaleWorldWithDistancesDialog, true},
    {"ControlPoints", kAlignmentInfo, TOOLS_TEXT("Show Last Alignment Information"), "",
     &ToolsMenu::showAlignmentInfoDialog, false},
    {"ControlPoints", kUnit, TOOLS_TEXT("Set Unit of Measurement"), "", &ToolsMenu::setUnitOfMeasurement, true},
    {"ControlPoints", kReferenceSystem, TOOLS_TEXT("Change Coordinate Reference System"), "",
     &ToolsMenu::showChangeReferenceSystemDialog, true},
    {"ControlPoints", kGpsCoordinates, TOOLS_TEXT("GPS Coordinates"), "",
     &ToolsMenu::showGPSCoordinatesDialogActionTriggered, false},
    {"ControlPoints", nullptr, nullptr, nullptr, nullptr, false},
    {"ControlPoints", kPrintMarkers, TOOLS_TEXT("Print Markers"), "", &ToolsMenu::showPrintMarkersDialog, true},
    {"ControlPoints", kDetectMarkers, TOOLS_TEXT("Detect Markers"), "", &ToolsMenu::showDetectMarkersDialog, false},
    {"Registration", kICP, TOOLS_TEXT("Point clouds registration (ICP)"), "", &ToolsMenu::reraRoraICPActionTriggered,
     true},
    {"Registration", kMultiICP, TOOLS_TEXT("Multi-View point clouds bundle adjustment (Multi-ICP)"), "",
     &ToolsMenu::ICPActionTriggered, true},
    {"Registration", kCloudCompare, TOOLS_TEXT("Point cloud comparison"), "", &ToolsMenu::cloudCompareActionTriggered,
     true},
    {"Registration", kMatchCenters, TOOLS_TEXT("Match objects center"), "",
     &ToolsMenu::matchObjectsCenterActionTriggered, true},
    {"Registration", kControlPointsRegistration, TOOLS_TEXT("Control points registration"), "",
     &ToolsMenu::controlPointsRegistrationActionTriggered, true},
    {"Orthophoto", kOrthoMosaic, TOOLS_TEXT("Generate Orthomosaic"), "", &ToolsMenu::generateOrthoMosaic, true},
    {"Orthophoto", kOrthoPhoto, TOOLS_TEXT("Generate Orthophoto"), "", &ToolsMenu::generateOrthoPhoto, true},
    {nullptr, kSingleSection, TOOLS_TEXT("Sections"), "", &ToolsMenu::showSingleSectionDialog, false},
    {nullptr, kSections, TOOLS_TEXT("Track Sections"), "", &ToolsMenu::showSectionsDialog, false},
    {nullptr, kLevelCurves, TOOLS_TEXT("Contour Lines"), "", &ToolsMenu::showLevelCurvesDialog, false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {nullptr, kConsole, TOOLS_TEXT("Scripting Console"), ":/Icons/Console.png", &ToolsMenu::openDevConsole, true},
    {nullptr, nullptr, nullptr, nullptr, nullptr, false},
    {nullptr, kOptions, TOOLS_TEXT("Options"), ":/Icons/Options.png", &ToolsMenu::showOptionsDialog, true},
};
#undef TOOLS_TEXT

// A feature's own open on the shell's services.
template <class Dialog>
ToolsMenu::Target opened(MainWindow* window)
{
    // The choice is made at compile time: a dialog whose open() takes the flag receives it, and
    // for one that takes just the services the flag is dropped. Taking the address of open()
    // requires that it is not overloaded. The window is held as a plain pointer, so the target
    // must not be called after the window is gone.
    return [window](bool closeOnWorkspaceChange) {
        if constexpr (std::is_invocable_v<decltype(&Dialog::open), const InterfaceServices&, bool>)
            Dialog::open(window->services(), closeOnWorkspaceChange);
        else
            Dialog::open(window->services());
    };
}

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initToolsIcons() { Q_INIT_RESOURCE(ToolsIcons); }

ToolsMenu::ToolsMenu(MainWindow* parent) : Menu(parent), mWindow(parent), mDocument(parent->workspaceDocument())
{
    // Done before addEntries(), which passes on the ":/Icons/..." paths that these resources
    // provide.
    initToolsIcons();
    // Comes before addEntries() because addSubMenu() builds its object names from the menu's own.
    setIdentity(tr("&Tools"), "ToolsMenu");
    addEntries();
    plugTargets();

    mConfidence = action(kConfidence);
    mConfidence->setCheckable(true);
    // toggled() also fires when code changes the box, so the setChecked(false) made when the
    // statistics window closes switches the display off through this same path. Code that wants
    // the box changed without that effect has to block the action's signals.
    connect(mConfidence, &QAction::toggled, this, [this] { confidenceOnOffTriggered(); });
    QAction* console = action(kConsole);
    console->setStatusTip(tr("Open the scripting console"));
    console->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_QuoteLeft));
    action(kOptions)->setStatusTip(tr("Show options"));
    // Only stored here: the console itself is created by the first openDevConsole().
    setConsoleFactory([this](QWidget* parent) -> QDialog* { return new QLuaDialog(mWindow->services(), parent); });
    // The display gets a function instead of a document, so it can ask at the time of use; the
    // answer is null while there is no application.
    setConfidenceDisplay(std::make_unique<ViewConfidenceDisplay>([window = mWindow]() -> RenderDocument* {
        Application* application = window->application();
        return application ? application->renderDocument() : nullptr;
    }));

    connect(&mDocument, &WorkspaceDocument::changed, this, &ToolsMenu::workspaceChanged);
    // No change has been signalled yet, so the first states are set by hand. The actions have to
    // exist by now.
    workspaceChanged(false);
}

void ToolsMenu::addEntries()
{
    QMap<QString, QMenu*> subMenus;
    for (const Entry& entry : kEntries) {
        QMenu* menu = this;
        if (entry.subMenu) {
            // value() gives null for a key not met before, so the first row of a sub-menu creates
            // it and later rows reuse it: for PointCloudFilters, Decimation creates the menu and
            // Densification finds it.
            menu = subMenus.value(entry.subMenu);
            if (!menu) {
                for (const SubMenu& sub : kSubMenus)
                    if (qstrcmp(sub.key, entry.subMenu) == 0)
                        menu = addSubMenu(sub.key, tr(sub.title));
                subMenus.insert(entry.subMenu, menu);
            }
        }
        if (!entry.key)
            menu->addSeparator();
        else
            add(menu, entry.key, tr(entry.text), entry.icon, entry.slot, entry.enabled);
    }
}

// Connects keys with the code that opens their features. The three axis entries get theirs in
// createAlignmentTools(), as they need the view's tools; until then run() returns false for them.
void ToolsMenu::plugTargets()
{
    MainWindow* window = mWindow;
    // Written out because this open() takes a further argument between the services and the flag,
    // which opened() does not supply.
    setTarget(kWorldTransform, [window](bool closeOnWorkspaceChange) {
        TransformObjectsDialog::open(window->services(), QString(), closeOnWorkspaceChange);
    });
    setTarget(kCameraStats, opened<CamerasStatsWidget>(window));
    setTarget(kBundleAdjustment, opened<BundleAdjustmentDialog>(window));

    // The filter dialogs: one editing tool window each, on no preselected
    // element.
    setTarget(kCloudDecimation, opened<FilterPointCloudDecimatorDialog>(window));
    setTarget(kCloudDensification, opened<FilterPointCloudDensifierDialog>(window));
    setTarget(kMeshDecimation, opened<FilterMeshDecimatorDialog>(window));
    setTarget(kMeshDensification, opened<FilterMeshDensifierDialog>(window));
    setTarget(kLaplacian, opened<FilterMeshLaplacianDialog>(window));
    setTarget(kBilateral, opened<FilterMeshBilateralDialog>(window));
    setTarget(kPhotoconsistency, opened<FilterMeshPhotoconsistencyDialog>(window));
    setTarget(kRetopology, opened<FilterMeshRemeshDialog>(window));
    setTarget(kFillHolesWaterTight, opened<FilterMeshFillHolesWaterTightDialog>(window));
    setTarget(kFillHolesSelective, opened<FilterMeshFillHolesFastDialog>(window));

    setTarget(kAlignToControlPoints, opened<ControlPointsAlignmentDialog>(window));
    setTarget(kScaleWithDistances, opened<DistanceAlignmentDialog>(window));
    setTarget(kAlignmentInfo, opened<AlignmentInfoDialog>(window));
    setTarget(kReferenceSystem, opened<ChangeReferenceSystemDialog>(window));
    setTarget(kGpsCoordinates, opened<GPSCoordinatesDialog>(window));
    // The dialog lives on the stack of this call, so it has to be run to its end here; the flag
    // has no use.
    setTarget(kPrintMarkers, [window](bool) {
        PrintMarkersDialog dialog(window, window);
        DialogRunner::run(window->context(), dialog);
    });
    setTarget(kDetectMarkers, opened<DetectMarkersDialog>(window));

    setTarget(kICP, opened<ReraRoraICPWizard>(window));
    setTarget(kMultiICP, opened<ICPWizard>(window));
    setTarget(kCloudCompare, opened<CloudCompareDialog>(window));
    setTarget(kMatchCenters, opened<MoveObjectsDialog>(window));
    setTarget(kControlPointsRegistration, opened<ControlPointsRegistrationWizard>(window));

    // The orthophoto wizard disables the Tools menu and tool bar while its
    // camera page is shown.
    const auto openOrthoPhotoWizard = [window](OrthoPhotoKind kind) {
        OrthoPhotoWizard::open(kind, window->services(),
                               {window->menu(MainWindow::ToolsMenuId), window->toolBar(MainWindow::ToolsToolBarId)});
    };
    setTarget(kOrthoMosaic, [openOrthoPhotoWizard](bool) { openOrthoPhotoWizard(OrthoPhotoKind::Orthomosaic); });
    setTarget(kOrthoPhoto, [openOrthoPhotoWizard](bool) { openOrthoPhotoWizard(OrthoPhotoKind::Orthophoto); });

    setTarget(kSingleSection, opened<SectionsDialog>(window));
    setTarget(kSections, opened<TrackSectionsDialog>(window));
    // A cloud's contour lines are drawn in the sections' drawing window.
    setTarget(kLevelCurves, [window](bool) {
        // Copied into the callback, which may run after this lambda has returned.
        const InterfaceServices services = window->services();
        LevelCurvesDialog::open(services, [services](QDialog& owner, QPushButton* ok, const QString& name,
                                                     const std::vector<SectionPlane>& planes) {
            acceptSections(services, owner, ok, name, planes, SectionSliceKind::LevelCurves);
        });
    });

    setTarget(kOptions, [window](bool) {
        Application* application = window->application();
        // The hooks let the options dialog reach the program without knowing the main window's
        // type. Those that use the application test it first, so without one the dialog gets a
        // null document, an empty folder name or false, and restoring the defaults does nothing.
        OptionsHooks hooks;
        hooks.renderDocument = [application]() { return application ? application->renderDocument() : nullptr; };
        hooks.setToolBarIconSize = [window](int size) { window->setToolBarIconSize(size); };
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
        OptionsDialog dialog(window->services(), std::move(hooks), window);
        DialogRunner::run(window->context(), dialog);
    });
}

ToolsMenu::~ToolsMenu() = default;

// The menu and the entry that opens it get different object names, so a search by name finds the
// right one: under a menu named ToolsMenu, the key MeshFilters gives "ToolsMenu/MeshFiltersMenu"
// and "ToolsMenu/MeshFilters".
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
    // The confidence entry comes without a slot; the constructor connects its toggled() signal
    // instead.
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    // From here on the key finds the action for the tool bar, the enabling code and the axis
    // tools. A second entry with the same key would replace the first in the map while both stayed
    // in the menu.
    mActions.insert(key, action);
    return action;
}

QToolBar* ToolsMenu::createToolBar()
{
    // Shares the menu's own actions, so state, icon and check mark stay the same in both places.
    // Relies on mConfidence, which the constructor sets.
    return makeToolBar("ToolsToolBar", {action(kWorldTransform), action(kUpFrom2Points), action(kUpFromTriangle),
                                        action(kPlaneFrom3Points), nullptr, mConfidence, nullptr, action(kOptions)});
}

// Null for an unknown key. The axis handlers test for that; the constructor and workspaceChanged()
// rely on keys that are rows of kEntries.
QAction* ToolsMenu::action(const QString& key) const { return mActions.value(key, nullptr); }

// A second call for the same key replaces the target, which lets createAlignmentTools() run again
// for another view.
void ToolsMenu::setTarget(const QString& key, Target target) { mTargets.insert(key, std::move(target)); }

// Takes ownership and destroys the former display. Null is allowed: the confidence methods test
// for it, and switching on then just unchecks the entry.
void ToolsMenu::setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay> display)
{
    mConfidenceDisplay = std::move(display);
}

bool ToolsMenu::run(const QString& key, bool closeOnWorkspaceChange)
{
    // Copied out of the map, so a target that replaces itself through setTarget() while it runs
    // does not destroy the callable being executed.
    const Target target = mTargets.value(key);
    // A key without a target is no error: the caller gets false and nothing opens. The slots in
    // this menu drop the result.
    if (!target)
        return false;
    target(closeOnWorkspaceChange);
    return true;
}

// True tells the caller to stop. The slots that use it return without a message of their own, as
// the user has been informed here.
bool ToolsMenu::photosMissing() const
{
    // With an application the decision is left to its own check; the document is asked directly
    // only without one.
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

QMap<QString, QString> ToolsMenu::disabledReasons(const WorkspaceDocument& d)
{
    // The leading :: is needed: inside this class a plain isEmpty would name QMenu::isEmpty().
    const bool empty = ::isEmpty(d);
    const bool sparse = d.getNumberOfPointClouds() > 0;
    // The flag widens the count: with true, imported clouds count as well as those computed from
    // the project's cameras; with false, only the computed ones do. The mesh counts below work the
    // same way.
    const bool dense = getNumberOfStereoPointClouds(d, true) > 0;
    const bool denseWithVisibility = getNumberOfStereoPointClouds(d, false) > 0;
    const bool meshes = getNumberOfStereoMeshes(d, true) > 0;
    const bool meshesWithVisibility = getNumberOfStereoMeshes(d, false) > 0;
    const bool textured = getNumberOfStereoTexturedMeshes(d) > 0;
    const int controlPoints = getNumberOfControlPoints(d);
    // Counts the cameras that hold a Camera and have no bubble view siblings, for the
    // photoconsistency entry, which needs two of them.
    int photoCameras = 0;
    for (const WorkspaceCameraPtr& camera : d.getCameras(false))
        if (camera->getCamera() && !camera->getCamera()->hasBubbleViewSiblings())
            ++photoCameras;

    // Each condition an entry needs, with what the user reads while it fails.
    struct Need {
        bool met;
        QString why;
    };
    const Need project{!empty, tr("There is no project: start one with New Project or open one.")};
    const Need sparseCloud{sparse, tr("The project has no sparse point cloud.")};
    const Need denseCloud{dense, tr("The project has no dense point cloud.")};
    const Need ownDenseCloud{denseWithVisibility, tr("The project has no dense point cloud computed from its cameras.")};
    const Need mesh{meshes, tr("The project has no mesh.")};
    const Need ownMesh{meshesWithVisibility, tr("The project has no mesh computed from its cameras.")};
    const Need cloudOrMesh{dense || meshes, tr("The project has no dense point cloud and no mesh.")};
    // The section tools cut the triangles of textured meshes too.
    const Need cloudOrAnyMesh{dense || meshes || textured,
                              tr("The project has no dense point cloud, no mesh and no textured mesh.")};
    const Need gps{!d.getCameras(true).isEmpty(), tr("The project has no cameras.")};
    const Need twoPhotoCameras{photoCameras >= 2, tr("The project needs at least 2 oriented cameras with photos.")};
    // The text carries the present number, so a project with a single control point reads "(it has
    // 1)".
    const Need twoControlPoints{controlPoints >= 2,
                                tr("The track follows control points: the project needs at least 2 (it has %1).")
                                    .arg(controlPoints)};

    // Gets a row for each key named in a set() call below, with an empty reason when the entry is
    // enabled. Keys not named, such as kOptions, are missing from it, and callers leave those
    // actions alone.
    QMap<QString, QString> reasons;
    // With nothing at all open, every entry waits for a project.
    const bool nothing = empty && !dense && !meshes && !textured;
    // Gives a group of keys the reason of its first unmet need, so the order of the needs decides
    // what the user reads. For kOrthoPhoto, a project that is not empty but has neither a sparse
    // cloud nor a mesh reports the sparse cloud; the mesh is named once that is there.
    const auto set = [&](std::initializer_list<const char*> keys, std::initializer_list<Need> needs) {
        QString why;
        for (const Need& need : needs)
            if (!need.met) {
                // While nothing is open the project text replaces the specific one, so
                // kMeshDecimation asks for a project rather than for a mesh.
                why = nothing ? project.why : need.why;
                break;
            }
        for (const char* key : keys)
            reasons.insert(key, why);
    };
    set({kWorldTransform, kUpFrom2Points, kUpFromTriangle, kPlaneFrom3Points}, {project});
    set({kChangeImages, kChangeMasks, kBundleAdjustment, kAlignToControlPoints, kScaleWithDistances, kOrthoMosaic},
        {project, sparseCloud});
    set({kOrthoPhoto}, {project, sparseCloud, ownMesh});
    set({kCameraStats, kAlignmentInfo, kDetectMarkers}, {sparseCloud});
    set({kGpsCoordinates}, {gps});
    set({kConfidence}, {ownDenseCloud, sparseCloud});
    set({kCloudDecimation}, {denseCloud});
    set({kCloudDensification}, {ownDenseCloud});
    set({kMeshDecimation, kMeshDensification, kLaplacian, kBilateral, kRetopology, kFillHolesSelective}, {mesh});
    set({kFillHolesWaterTight}, {ownMesh});
    set({kPhotoconsistency}, {ownMesh, twoPhotoCameras});
    set({kICP, kMultiICP, kCloudCompare, kMatchCenters, kControlPointsRegistration}, {cloudOrMesh});
    set({kSingleSection, kLevelCurves}, {cloudOrAnyMesh});
    set({kSections}, {cloudOrAnyMesh, twoControlPoints});
    return reasons;
}

// The menu's rules as plain flags. They are derived from the reasons instead of being tested
// separately, so a flag cannot disagree with the text the menu shows.
QMap<QString, bool> ToolsMenu::enabledStates(const WorkspaceDocument& d)
{
    QMap<QString, bool> states;
    const QMap<QString, QString> reasons = disabledReasons(d);
    for (auto it = reasons.begin(); it != reasons.end(); ++it)
        states.insert(it.key(), it.value().isEmpty());
    return states;
}

// Writes both the state and its explanation to the actions: an empty reason enables an entry, a
// text disables it and tells the user why. The argument is not needed, since the states depend on
// the content and not on whether it is saved.
void ToolsMenu::workspaceChanged(bool /*wsChangedFromLastSave*/)
{
    const QMap<QString, QString> reasons = disabledReasons(mDocument);
    for (auto it = reasons.begin(); it != reasons.end(); ++it)
        EntryReasons::setEnabled(action(it.key()), it.value());
}

// ---- Unit of measurement ----

void ToolsMenu::setUnitOfMeasurement()
{
    const QString current = mDocument.unitOfMeasurement();
    QInputDialog dialog(this);
    dialog.setObjectName("Interface/UnitOfMeasurementDialog");
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Set Unit of Measurement"));
    dialog.setLabelText(tr("Unit of measurement: "));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(current);
    const bool accepted = DialogRunner::run(mWindow->context(), dialog);
    // Cancel or a cleared field keeps the unit: it never becomes empty.
    const QString answer = accepted ? dialog.textValue() : QString();
    // An unchanged text pushes no command, so pressing Ok without an edit leaves the project as it
    // is.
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
    // The result is dropped, so a click made before createAlignmentTools() has set the targets
    // does nothing.
    run(key);
}

void ToolsMenu::defineUpVectorFrom2Points() { startAxisTool(kUpFrom2Points); }
void ToolsMenu::defineUpVectorFromTriangle() { startAxisTool(kUpFromTriangle); }
void ToolsMenu::definePlaneFrom3Points() { startAxisTool(kPlaneFrom3Points); }

// Runs on the tool's started signal, so the entry stays enabled if the tool does not start. The
// reason that disables it also explains the state to the user; the other two axis entries are not
// touched.
void ToolsMenu::axisToolStarted(const QString& key)
{
    if (QAction* entry = action(key))
        EntryReasons::setEnabled(entry, tr("The tool is picking its points in the view; Escape cancels it."));
    // What to pick, until the tool ends.
    const QString hint =
        key == kUpFromTriangle ? tr("Up vector: click three points of a plane in the view; its normal becomes the up "
                                    "vector. Escape cancels.")
        : key == kUpFrom2Points ? tr("Up vector: click two points in the view; the direction from the second to the "
                                     "first becomes the up vector. Escape cancels.")
                                : tr("Plane: click three points in the view; the first two give its x axis. Escape "
                                     "cancels.");
    // Shown without a time limit, so it stays until axisToolCancelled() clears it.
    mWindow->statusBar()->showMessage(hint);
}

// Undoes what axisToolStarted() did, after a cancel and also after a completed pick. The reason is
// computed from the document again instead of being restored, because the project may have changed
// in the meantime; an empty one enables the entry.
void ToolsMenu::axisToolCancelled(const QString& key)
{
    mWindow->statusBar()->clearMessage();
    if (QAction* entry = action(key))
        EntryReasons::setEnabled(entry, disabledReasons(mDocument).value(key));
}

// Can be called again when the view changes: deleting the old tools also removes their
// connections, and the targets set at the end replace the earlier ones.
void ToolsMenu::createAlignmentTools(RenderDocument& renderDocument, ToolControl& tools, const PickingView& view)
{
    delete mTriangleTool;
    delete mAxisTool;
    delete mThreePointsTool;
    mTriangleTool = new AlignWithTriangleTool(renderDocument, tools, view, this);
    mAxisTool = new AlignWithAxisTool(renderDocument, tools, view, this);
    mThreePointsTool = new AlignWithThreePointsTool(renderDocument, tools, view, this);

    // started and cancelled come from the common base class, finished from the tools themselves,
    // because the results differ: the two up vector tools deliver one axis, the three point tool a
    // pair. The key tells the shared handlers which entry to update.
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

    // The targets capture the menu and read the member when they are called, so they start the
    // tool that is current at that time.
    setTarget(kUpFromTriangle, [this](bool) { mTriangleTool->start(); });
    setTarget(kUpFrom2Points, [this](bool) { mAxisTool->start(); });
    setTarget(kPlaneFrom3Points, [this](bool) { mThreePointsTool->start(); });
}

// The picked axis becomes the direction that the settings name as up. threeVectors keeps its
// default here, which marks this as the case with a single axis.
void ToolsMenu::alignWithAxis(const QString& key, const Eigen::Vector3d& axis)
{
    AlignWorldCommand::Vectors vectors;
    vectors.up = upAxis(mWindow->context().settings());
    vectors.target = axis;
    align(vectors);
    // Nothing was cancelled: this is the common way out of picking, which clears the hint and
    // enables the entry again. It follows align(), which has been given its vectors by then.
    axisToolCancelled(key);
}

void ToolsMenu::alignWithPlane(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis)
{
    AlignWorldCommand::Vectors vectors;
    vectors.up = upAxis(mWindow->context().settings());
    vectors.firstDirection = xAxis;
    vectors.secondDirection = yAxis;
    // Tells the command to use the two picked directions together with the up axis; target is left
    // unset in this case.
    vectors.threeVectors = true;
    align(vectors);
    axisToolCancelled(kPlaneFrom3Points);
}

// Both kinds of pick end here. The vectors go into the job by value, since the caller's copy is
// gone when the job runs later, while the document goes in as a pointer and has to outlive the
// job.
void ToolsMenu::align(const AlignWorldCommand::Vectors& vectors)
{
    // The positions are taken here; the steps are decided in the job and
    // the runner pushes the one "Align UCS" step.
    JobRunner(mWindow->services(), tr("Computing..."))
        .startEdit(
            [document = &mDocument, in = AlignWorldCommand::input(mDocument), vectors]() mutable {
                // Moving the input out of the capture is why the lambda is mutable; it also means
                // that the lambda can serve one run only.
                return AlignWorldCommand::computeEdit(document, std::move(in), vectors);
            },
            tr("The project was not aligned"));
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
    // What comes from the photos counts as one object, however many parts it has: two clouds and a
    // mesh from the photos plus one imported cloud give 1 + 1 = 2, enough for ICP, while the same
    // three without the import give 1.
    counts.registrable = (counts.structured > 0 ? 1 : 0) + counts.unstructured;
    // Counts computed and imported clouds one by one, for the comparison, which needs two clouds
    // and not two separately registered objects.
    counts.denseClouds = clouds;
    return counts;
}

// Puts the message together from what was found, so the user sees why the project falls short. One
// cloud and two meshes from the photos without an import read "1 dense point cloud and 2 meshes
// computed from the photos and no imported point cloud or mesh".
QString ToolsMenu::icpRefusal(const RegistrationCounts& counts)
{
    // Singular and plural are separate texts, so a translation can treat each as a whole phrase.
    const auto clouds = [](int n) {
        return n == 1 ? tr("1 dense point cloud") : tr("%1 dense point clouds").arg(n);
    };
    const auto meshes = [](int n) { return n == 1 ? tr("1 mesh") : tr("%1 meshes").arg(n); };
    // Stays as it is when both structured counts are 0; otherwise one of the branches below
    // replaces it.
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
    // Added because a user who sees a textured mesh in the project would otherwise expect it to
    // count.
    if (counts.texturedMeshes > 0)
        text += " " + tr("Textured meshes are not registered.");
    return text;
}

// The test is needed although the entry is enabled: a single cloud or mesh is enough to enable it,
// while registration takes two objects.
void ToolsMenu::ICPActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    if (counts.registrable < 2) {
        mWindow->showWarningMessageBox(icpRefusal(counts));
        return;
    }
    run(kMultiICP);
}

// Applies the same limit and message as ICPActionTriggered() and opens the other wizard.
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
    // Stricter than the ICP test, as one object is needed on each side: three imported clouds have
    // a registrable count of 3 and pass there, but are refused here because structured is 0.
    if (counts.structured == 0 || counts.unstructured == 0) {
        mWindow->showWarningMessageBox(tr("There are not enough elements in the workspace for this action."));
        return;
    }
    run(kControlPointsRegistration);
}

void ToolsMenu::matchObjectsCenterActionTriggered()
{
    const RegistrationCounts counts = registrationCounts(mDocument);
    // The same condition as for the control points registration: something computed from the
    // photos and something imported.
    if (counts.structured == 0 || counts.unstructured == 0) {
        mWindow->showWarningMessageBox(tr("There are not enough elements in the workspace for this operation."));
        return;
    }
    run(kMatchCenters, true);
}

void ToolsMenu::cloudCompareActionTriggered()
{
    // Meshes do not help here: an imported cloud and an imported mesh enable the entry and would
    // pass the ICP test, but they hold a single cloud.
    if (registrationCounts(mDocument).denseClouds < 2) {
        mWindow->showWarningMessageBox(tr("At least two point clouds are needed for comparison."));
        return;
    }
    run(kCloudCompare, true);
}

// ---- Dialogs and tool windows of later work ----

void ToolsMenu::showOptionsDialog() { run(kOptions); }
// The flag is false, so the transform window stays open when the project changes.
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
// True asks the window to close when the project changes. It reaches the dialog only if the key's
// target passes it on, which for targets made by opened() depends on the signature of open().
void ToolsMenu::showSectionsDialog() { run(kSections, true); }
void ToolsMenu::showSingleSectionDialog() { run(kSingleSection, true); }
void ToolsMenu::showLevelCurvesDialog() { run(kLevelCurves, true); }
QDialog* ToolsMenu::console() const { return mConsole.data(); }

void ToolsMenu::openDevConsole()
{
    // One console exists at a time: a further call shows the present one again with its content.
    if (!mConsole) {
        // Without a factory, or when it returns null, nothing opens and mConsole stays null, so
        // the next call tries again.
        if (!mConsoleFactory)
            return;
        QDialog* console = mConsoleFactory(mWindow);
        if (!console)
            return;
        console->setAttribute(Qt::WA_DeleteOnClose);
        mConsole = console;
        // Closing deletes the dialog, but not at once. Dropping the pointer as soon as the dialog
        // is accepted or rejected makes a quick reopening create a new console instead of showing
        // one that is about to be deleted.
        const auto forget = [this] { mConsole = nullptr; };
        connect(console, &QDialog::accepted, this, forget);
        connect(console, &QDialog::rejected, this, forget);
    }
    mConsole->show();
}
// The two cloud filters pass false and stay open when the project changes; the mesh decimation,
// densification and smoothing slots below pass true.
void ToolsMenu::pointCloudDecimationTriggered() { run(kCloudDecimation, false); }
void ToolsMenu::pointCloudDensificationTriggered() { run(kCloudDensification, false); }
void ToolsMenu::decimationTriggered() { run(kMeshDecimation, true); }
void ToolsMenu::densificationTriggered() { run(kMeshDensification, true); }
void ToolsMenu::laplacianTriggered() { run(kLaplacian, true); }
void ToolsMenu::bilateralTriggered() { run(kBilateral, true); }

void ToolsMenu::photoconsistencyTriggered()
{
    // This filter works with the photos themselves, so it is refused without them even though the
    // entry is enabled; the reasons in disabledReasons() do not test for missing photos.
    if (photosMissing())
        return;
    run(kPhotoconsistency, true);
}

// The hole-filling and retopology windows stay open across changes of a
// project with exactly one mesh.
void ToolsMenu::retopologyTriggered() { run(kRetopology, getNumberOfStereoMeshes(mDocument, true) != 1); }
// One mesh gives false and the window stays open; two meshes give true. Imported meshes count too.
void ToolsMenu::fillHolesFastTriggered() { run(kFillHolesSelective, getNumberOfStereoMeshes(mDocument, true) != 1); }

void ToolsMenu::fillHolesWaterTightTriggered()
{
    // Tested first, so a project without its photos gets the message before a window opens. The
    // selective filling above has no such test.
    if (photosMissing())
        return;
    run(kFillHolesWaterTight, getNumberOfStereoMeshes(mDocument, true) != 1);
}

void ToolsMenu::generateOrthoPhoto()
{
    // The enabling rules look at clouds and meshes, not at whether the photos could be loaded, so
    // that is tested at the click.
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
    // Keeps toggled() from running confidenceOnOffTriggered(). The display is therefore not
    // switched off by this call; a caller that needs that has to do it as well.
    const QSignalBlocker blocker(mConfidence);
    mConfidence->setChecked(false);
}

// Fills the statistics window and shows it if the display has something for it. A null window
// means that it was closed while a computation ran, and an unchecked entry that the user has
// switched off since; both end here quietly.
void ToolsMenu::showConfidenceStatistics(QDialog* window, WorkspaceStereoPointCloud* cloud, bool all)
{
    if (!window || !mConfidenceDisplay || !mConfidence->isChecked())
        return;
    // The flag decides which clouds are enough: with false one computed from the cameras is
    // needed, with true an imported one will do.
    if (getNumberOfStereoPointClouds(mDocument, all) == 0)
        return;
    if (mConfidenceDisplay->setStereoPointCloud(window, cloud))
        window->show();
}

// Serves two requests: the check box's toggled() signal, which brings no cloud, and a call for a
// given cloud, which switches the display on even if the box is unchecked. Switching on opens the
// statistics window and starts a ConfidenceRun; the view is updated in its callback, once the
// outcome is known.
void ToolsMenu::confidenceOnOffTriggered(WorkspaceStereoPointCloud* selectedWs)
{
    if (!mConfidenceDisplay) {
        setConfidenceUnchecked();
        return;
    }
    // Switching off ends here: the colours go and no window or job is started. A given cloud
    // overrides the unchecked box.
    if (!mConfidence->isChecked() && !selectedWs) {
        mConfidenceDisplay->setConfidenceVisualization(false);
        return;
    }
    if (photosMissing())
        return;
    if (selectedWs) {
        // Without the blocker, checking the box would enter this method a second time through
        // toggled().
        const QSignalBlocker blocker(mConfidence);
        mConfidence->setChecked(true);
    }
    QDialog* window = mConfidenceDisplay->openStatistics(*mWindow);
    // Without a window there is nothing to run the computation on, so the entry goes back to
    // unchecked.
    if (!window) {
        setConfidenceUnchecked();
        return;
    }
    // Closing the window unchecks the entry, which switches the display off.
    connect(window, &QDialog::finished, mConfidence, [this] { mConfidence->setChecked(false); });

    // The chosen cloud, held while a computation runs; it counts only while
    // the project still has it.
    WorkspaceStereoPointCloudPtr selected;
    // Turns the plain pointer into a shared one if the project's list contains it; a null or
    // unknown pointer leaves selected null. Comparing addresses does not touch the object behind
    // selectedWs.
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, true))
        if (cloud.get() == selectedWs)
            selected = cloud;
    // The run may end after the menu or the window is gone. The callback stops without a menu and
    // passes a missing window on as null, which showConfidenceStatistics() ignores.
    const QPointer<ToolsMenu> menu(this);
    const QPointer<QDialog> statistics(window);
    ConfidenceRun::run(mWindow->services(), window, [menu, statistics, selected](ConfidenceRun::Outcome outcome) {
        if (!menu)
            return;
        switch (outcome) {
        case ConfidenceRun::Outcome::NothingToCompute:
            // Follows the box as it is now and not as it was at the start, since the user may have
            // unchecked it in the meantime.
            if (menu->mConfidenceDisplay)
                menu->mConfidenceDisplay->setConfidenceVisualization(menu->mConfidence->isChecked());
            menu->showConfidenceStatistics(statistics.data(), selected.get(), false);
            return;
        case ConfidenceRun::Outcome::Stopped:
            // This unchecks with signals blocked, so toggled() does not switch the display off and
            // the next step has to.
            menu->setConfidenceUnchecked();
            if (menu->mConfidenceDisplay)
                menu->mConfidenceDisplay->setConfidenceVisualization(false);
            return;
        case ConfidenceRun::Outcome::Computed:
            break;
        }
        if (menu->mConfidenceDisplay)
            menu->mConfidenceDisplay->setConfidenceVisualization(true);
        // Looked up again because the cloud may have left the project during the run; it then
        // stays null. Since selected keeps the old object alive, its address cannot have been
        // reused by a new cloud, so comparing pointers is enough.
        WorkspaceStereoPointCloud* cloud = nullptr;
        for (const WorkspaceStereoPointCloudPtr& held : getStereoPointClouds(menu->mDocument, true))
            if (selected && held.get() == selected.get())
                cloud = held.get();
        menu->showConfidenceStatistics(statistics.data(), cloud, true);
    });
}

// Computes the confidence again for the clouds that the display shows at this moment and refreshes
// them when the run succeeds. Hidden clouds keep their values.
void ToolsMenu::mobTriggered()
{
    if (!mConfidenceDisplay)
        return;
    // Holds shared pointers, so the clouds collected here stay alive until the run has been given
    // them.
    std::vector<WorkspaceStereoPointCloudPtr> shown;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, true))
        if (mConfidenceDisplay->isShown(*cloud))
            shown.push_back(cloud);
    // Nothing to compute: no job.
    if (shown.empty())
        return;
    const QPointer<ToolsMenu> menu(this);
    ConfidenceRun::recompute(mWindow->services(), shown, [menu](bool computed) {
        // After a stopped or failed run the view stays as it was; the menu and its display are
        // tested because either may be gone by then.
        if (!computed || !menu || !menu->mConfidenceDisplay)
            return;
        // Reads the project's list again instead of using shown, so clouds removed or hidden
        // during the run are skipped.
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(menu->mDocument, true))
            if (menu->mConfidenceDisplay->isShown(*cloud))
                menu->mConfidenceDisplay->refresh(*cloud);
    });
}
