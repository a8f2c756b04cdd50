#pragma once
// What the workspace document asks of the rest of the application: the
// render document's scene, view, rendering and bounding box, the camera key
// points, the temporary workspace folder and the main window's message boxes
// and file dialog. The application installs its own; the default does
// nothing, reports a unit box and no key points, writes message texts to
// the log, answers every question Cancel and locates no file.
#include <vector>

#include <QString>
#include <QVector>

#include "Workspace/CameraKeyPoint.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocumentEnvironment {
public:
    virtual ~WorkspaceDocumentEnvironment();

    // Drops the render objects of the workspace elements.
    virtual void clearScene() {}
    // Returns the active viewport to its default view.
    virtual void resetView() {}
    // Deletes the files of the temporary workspace folder (the autosave too).
    virtual void cleanTemporaryFolder() {}
    // Size (3), position (3) and orientation (4) of the workspace box.
    virtual void getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                std::vector<double>& orientation) const;
    virtual QVector<CameraKeyPoint> cameraKeyPoints() const { return {}; }
    // Appends the key points to the camera-animation tracker.
    virtual void addCameraKeyPoints(const QVector<CameraKeyPoint>& /*points*/) {}
    // Sets the workspace box from its centre, size and orientation.
    virtual void setBoundingBox(const std::vector<double>& /*position*/, const std::vector<double>& /*size*/,
                                const std::vector<double>& /*orientation*/)
    {
    }
    // Recomputes the workspace box from the cloud, without an undo step.
    virtual void recomputeAndResetBoundingBox(const WorkspacePointCloudPtr& /*cloud*/) {}
    // Shows the most processed kind of element present (only its latest
    // element unless all).
    virtual void showBestAvailableObjects(bool /*all*/) {}
    // The render timers, stopped around a threaded save.
    virtual void stopRendering() {}
    virtual void startRendering() {}
    // Brings the progress dialog to the front again.
    virtual void raiseProgress() {}

    // Modal message boxes of the main window. Called from another thread,
    // the application shows them on the GUI thread while the caller waits.
    virtual void showErrorMessage(const QString& text);
    virtual void showWarningMessage(const QString& text);
    // Question box with Save (default) and Cancel; true for Save.
    virtual bool askToSave(const QString& /*text*/, const QString& /*informativeText*/) { return false; }
    // File dialog: the chosen file, empty when cancelled.
    virtual QString locateFile(const QString& /*caption*/, const QString& /*initialSelection*/,
                               const QString& /*filter*/)
    {
        return {};
    }
    // The workspace box and the camera-animation key points follow a world
    // transformation p -> R (s p) + t (R = Rx Ry Rz of the angles in
    // degrees, s per axis) and its inverse.
    virtual void transformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                      const std::vector<double>& /*s*/) {}
    virtual void inverseTransformBoundingBox(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                             const std::vector<double>& /*s*/) {}
    virtual void transformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                    const std::vector<double>& /*s*/) {}
    virtual void inverseTransformKeyPoints(const std::vector<double>& /*t*/, const std::vector<double>& /*angles*/,
                                           const std::vector<double>& /*s*/) {}
};
