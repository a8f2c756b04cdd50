#pragma once
// The item delegate of the camera page: move the 3-D view to a camera, view
// its photo, rename, turn the photo, show or hide the frusta, exchange a
// camera's photo or mask (one undo step each), export the cameras and
// points or the undistorted photos, orient the selected cameras that are
// not oriented, start a project from the selected photos, the selection
// shortcuts, removal (one step) and properties. "Oriented" is the clicked
// camera's state unless an entry says otherwise.
#include <functional>

#include <QStringList>

#include "Interface/Panels/ElementListDelegate.h"

class CameraWorkflow;
class WorkspaceCamera;
namespace VeskCore {
class Settings;
}

class CameraListDelegate : public ElementListDelegate {
    Q_OBJECT
public:
    CameraListDelegate(WorkspaceDocument* document, QAbstractItemView* view, ElementVisibility* visibility,
                       QObject* parent);

    // Where "Move Here" flies the 3-D view (not owned; null: nowhere).
    void setCameraWorkflow(CameraWorkflow* workflow) { mWorkflow = workflow; }

    // The wizards the shell opens for two entries: "Orient Selected" hands
    // the photos of the selected cameras that are not oriented to the
    // add-photos wizard, "New Project From Selected" the selected photos and
    // the two temporary control-point files (empty without control points;
    // the wizard removes them) to a new-project wizard. Unset, the entries
    // do nothing.
    struct Wizards {
        std::function<void(const QStringList& photos)> orientPhotos;
        std::function<void(const QStringList& photos, const QString& points2d, const QString& points3d)> newProject;
    };
    void setWizards(Wizards wizards) { mWizards = std::move(wizards); }

    std::unique_ptr<QMenu> createContextMenu(const QPoint& point) override;

    // Writes the undistorted photo of each camera that has one into the
    // folder, under the camera's name made a safe file name, in the format
    // its extension names; any thread. The number written.
    static int exportUndistorted(const QVector<VeskCore::Pointer0<WorkspaceCamera>>& cameras, const QString& folder,
                                 const VeskCore::Settings* settings);

protected slots:
    void gotoTriggered();
    void viewTriggered();
    void rotateLeftTriggered();
    void rotateRightTriggered();
    void visibilityTriggered(bool visible);
    void showAllTriggered();
    void hideAllTriggered();
    void onChangeCameraImage();
    void onChangeCameraMask();
    void exportPointsAndCameras();
    void exportUndistortedTriggered();
    void orientSelectedTriggered();
    void newProjectFromSelectedTriggered();
    void selectAllActionTriggered();
    void selectNotOrientedActionTriggered();
    void removeTriggered();

protected:
    void rename(const WorkspaceObject& element, const QString& name) override;
    QString menuName() const override { return "CameraListDelegate"; }
    void removeSelection() override { removeTriggered(); }

private:
    void rotate(float angle);
    void showAll(bool visible);
    // The control points' measurements and coordinates in two new temporary
    // files; false (and no file left) when either cannot be written.
    bool writeTemporaryConstraints(QString& points2d, QString& points3d) const;

    CameraWorkflow* mWorkflow = nullptr;
    Wizards mWizards;
};
