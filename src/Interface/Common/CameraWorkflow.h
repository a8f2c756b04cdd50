#pragma once
// Ties the project's photo cameras to the 3-D view: a camera chosen in the
// camera navigator makes the active view fly to it and look through it;
// when the camera looked through turns or leaves the project the view
// follows (to the first other oriented camera, or to none); a changed
// selection narrows the navigator to the photo cameras that see it.
//
// The view, the navigator and the selection are not known here: the
// interface installs them as hooks; without a hook its step does nothing.
// The document's camera signals are followed once a document is given.
// GUI thread only.
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QVector>

class WorkspaceCamera;
class WorkspaceDocument;
namespace DozuViD {
class Camera;
}

class CameraWorkflow : public QObject {
    Q_OBJECT
public:
    // Makes the active view look through the camera (null: through none).
    using Move = std::function<void(WorkspaceCamera*)>;

    explicit CameraWorkflow(QObject* parent) : QObject(parent) {}

    void setMove(Move move) { mMove = std::move(move); }
    // The camera the active view looks through, or null.
    void setCurrentCamera(std::function<WorkspaceCamera*()> current) { mCurrent = std::move(current); }
    // Gives the 3-D view the keyboard focus.
    void setFocusView(std::function<void()> focus) { mFocus = std::move(focus); }
    // The camera navigator: its selected camera and its filter.
    void setNavigator(std::function<void(WorkspaceCamera*)> select,
                      std::function<void(const QVector<WorkspaceCamera*>&)> filter)
    {
        mSelect = std::move(select);
        mFilter = std::move(filter);
    }
    // The engine cameras that see the current selection's items.
    void setSelectionCameras(std::function<std::vector<DozuViD::Camera*>()> cameras)
    {
        mSelectionCameras = std::move(cameras);
    }
    // Follows its camera removals and turns, and looks cameras up in it.
    void setDocument(WorkspaceDocument* document);

public slots:
    // Looks through the camera (flying there), focuses the view and tells
    // the navigator.
    void moveActiveViewportToCamera(WorkspaceCamera* camera);
    // The navigator lists the cameras that see the selection (none: an
    // empty list).
    void onSelectionChanged();
    // The camera looked through leaves: the view moves to the first other
    // oriented camera, or looks through none. Other cameras change nothing.
    void cameraAboutToBeRemovedFromWorkspace(WorkspaceCamera* camera);
    // The camera looked through turned: the view flies to its new pose.
    void cameraRotated(WorkspaceCamera* camera, float deltaOrientation);

private:
    WorkspaceCamera* currentCamera() const { return mCurrent ? mCurrent() : nullptr; }
    void lookThrough(WorkspaceCamera* camera)
    {
        if (mMove)
            mMove(camera);
    }

    QPointer<WorkspaceDocument> mDocument;
    Move mMove;
    std::function<WorkspaceCamera*()> mCurrent;
    std::function<void()> mFocus;
    std::function<void(WorkspaceCamera*)> mSelect;
    std::function<void(const QVector<WorkspaceCamera*>&)> mFilter;
    std::function<std::vector<DozuViD::Camera*>()> mSelectionCameras;
};
