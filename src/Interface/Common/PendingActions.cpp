#include "Interface/Common/PendingActions.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QString>
#include <QToolBar>

namespace {

constexpr const char* modelLoader = "the model loader";
constexpr const char* selectionTools = "the selection tools and their tool windows";
constexpr const char* toolsMenu = "the tools menu";
constexpr const char* updater = "the update wizard";
constexpr const char* importExport = "the import and export dialogs";
constexpr const char* controlPoints = "the control points";
constexpr const char* orientationDialogs = "the orientation dialogs of the control points";
constexpr const char* videoRecording = "the video recording dialog";
// The stand-alone utilities' dialogs
constexpr const char* imageTools = "the inspection views";
constexpr const char* calibration = "the calibration wizard";
constexpr const char* cloudService = "the cloud computing service";
// The project panel's entries
constexpr const char* editingTools = "the editing, selection and measurement tools";
constexpr const char* filterDialogs = "the filter dialogs";

const std::vector<PendingActions::Row> rows = {
    // File menu
    {"FileMenu/LoadModel", modelLoader},
    // Menus and tool bars whose entries come later
    // Edit menu: the selection tools
    {"EditMenu/Select", selectionTools},
    {"EditMenu/SelectAll", selectionTools},
    {"EditMenu/InvertSelection", selectionTools},
    {"EditMenu/PointSelection", selectionTools},
    {"EditMenu/PolySelection", selectionTools},
    {"EditMenu/DeleteSelection", selectionTools},
    {"EditMenu/SelectByColor", selectionTools},
    {"EditMenu/SelectByPlane", selectionTools},
    {"EditMenu/SelectByTriangle", selectionTools},
    // Tools menu: the windows and tools of later work
    {"ToolsMenu/CameraStats", orientationDialogs},
    {"ToolsMenu/Confidence", "the confidence display and its statistics window"},
    {"ToolsMenu/BundleAdjustment", orientationDialogs},
    {"ToolsMenu/PointCloudFilters", "the filter dialogs"},
    {"ToolsMenu/CloudDecimation", "the filter dialogs"},
    {"ToolsMenu/CloudDensification", "the filter dialogs"},
    {"ToolsMenu/MeshFilters", "the filter dialogs"},
    {"ToolsMenu/MeshDecimation", "the filter dialogs"},
    {"ToolsMenu/MeshDensification", "the filter dialogs"},
    {"ToolsMenu/Laplacian", "the filter dialogs"},
    {"ToolsMenu/Bilateral", "the filter dialogs"},
    {"ToolsMenu/Photoconsistency", "the filter dialogs"},
    {"ToolsMenu/Retopology", "the filter dialogs"},
    {"ToolsMenu/FillHolesWaterTight", "the filter dialogs"},
    {"ToolsMenu/FillHolesSelective", "the filter dialogs"},
    {"ToolsMenu/MultiICP", "the registration wizards and dialogs"},
    {"ToolsMenu/ControlPointsRegistration", controlPoints},
    {"ToolsMenu/ScriptingConsole", "the scripting console"},
    {"ToolsMenu/Options", "the options dialog"},
    // Utilities menu: the dialogs of the utilities
    {"UtilsMenu/ExtractMPO", modelLoader},
    {"UtilsMenu/Panoramas", modelLoader},
    {"UtilsMenu/Aubrel", cloudService},
    {"UtilsMenu/CameraCalibration", calibration},
    {"UtilsMenu/DemViewer", "the DEM viewer"},
    {"UtilsMenu/MatchesViewer", imageTools},
    {"HelpMenu/CheckForUpdates", updater},
    {"ExportMenuAction", importExport},
    {"ExportToolBar", importExport},
    {"ImportMenuAction", importExport},
    // The project panel's context menus
    {"CameraListDelegate/ExportCamerasAndPoints", importExport},
    {"PointCloudListDelegate/ExportCamerasAndPoints", importExport},
    {"StereoTexturedMeshListDelegate/Export", importExport},
    {"StereoMeshListDelegate/Export", importExport},
    {"StereoMeshListDelegate/MakeStructured", editingTools},
    {"StereoPointCloudListDelegate/Export", importExport},
    {"StereoPointCloudListDelegate/MakeStructured", editingTools},
    {"StereoPointCloudListDelegate/Decimate", filterDialogs},
    {"StereoPointCloudListDelegate/Densify", filterDialogs},
    // The camera navigator's menu
    {"CameraNavigator/PickControlPoint", controlPoints},
    {"CameraNavigator/ExportCamerasAndPoints", importExport},
    // The new-project wizard's photo page: frames from a video
    {"ProjectWizardAddPhotosPage/ImportPicturesFromVideo", "the video frame grabber"},
    // Docks whose contents come later
    // Buttons of live panels
    {"CameraKeypointsWidget/Record", videoRecording},
};

void hideAction(QAction* action)
{
    action->setVisible(false);
    action->setEnabled(false);
}

} // namespace

const std::vector<PendingActions::Row>& PendingActions::table() { return rows; }

bool PendingActions::isPending(const QString& objectName)
{
    if (objectName.isEmpty())
        return false;
    for (const Row& row : rows)
        if (objectName == QLatin1String(row.objectName))
            return true;
    return false;
}

void PendingActions::setEnabled(QAction* action, bool enabled)
{
    action->setEnabled(enabled && !isPending(action->objectName()));
}

void PendingActions::apply(QWidget* window)
{
    for (QAction* action : window->findChildren<QAction*>())
        if (isPending(action->objectName()))
            hideAction(action);
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (isPending(bar->objectName())) {
            bar->hide();
            hideAction(bar->toggleViewAction());
        }
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        if (isPending(dock->objectName())) {
            dock->hide();
            hideAction(dock->toggleViewAction());
        }
}
