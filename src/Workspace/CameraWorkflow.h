#pragma once
// Moves the active 3-D viewport to a camera. The 3-D view installs the move;
// without it the slot does nothing.
#include <functional>

#include <QObject>

class WorkspaceCamera;

class CameraWorkflow : public QObject {
    Q_OBJECT
public:
    using Move = std::function<void(WorkspaceCamera*)>;

    explicit CameraWorkflow(QObject* parent) : QObject(parent) {}
    void setMove(Move move) { mMove = std::move(move); }

public slots:
    void moveActiveViewportToCamera(WorkspaceCamera* camera)
    {
        if (mMove && camera)
            mMove(camera);
    }

private:
    Move mMove;
};
