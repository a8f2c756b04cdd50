#include "Interface/Common/PendingActions.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QString>
#include <QToolBar>

namespace {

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

const std::vector<PendingActions::Row> rows = {
    // Menus and tool bars whose entries come later
    // Edit menu: the selection tools
    // Tools menu: the windows and tools of later work
    {"ToolsMenu/CameraStats", orientationDialogs},
    {"ToolsMenu/BundleAdjustment", orientationDialogs},
    {"ToolsMenu/ControlPointsRegistration", controlPoints},
    // Utilities menu: the dialogs of the utilities
    {"UtilsMenu/Aubrel", cloudService},
    {"UtilsMenu/CameraCalibration", calibration},
    {"UtilsMenu/MatchesViewer", imageTools},
    {"HelpMenu/CheckForUpdates", updater},
    {"ExportMenuAction", importExport},
    {"ExportToolBar", importExport},
    {"ImportMenuAction", importExport},
    // The project panel's context menus
    {"StereoTexturedMeshListDelegate/Export", importExport},
    {"StereoMeshListDelegate/MakeStructured", editingTools},
    {"StereoPointCloudListDelegate/MakeStructured", editingTools},
    // The camera navigator's menu
    {"CameraNavigator/PickControlPoint", controlPoints},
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
