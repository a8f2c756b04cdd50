#pragma once
// Moves the active 3-D viewport to a camera and tells the camera navigator.
// The 3-D view installs the move, the interface the navigator's hooks;
// without a hook its step does nothing.
#include <functional>

#include <QObject>
#include <QVector>

class WorkspaceCamera;

class CameraWorkflow : public QObject {
    Q_OBJECT
public:
    using Move = std::function<void(WorkspaceCamera*)>;

    explicit CameraWorkflow(QObject* parent) : QObject(parent) {}
    void setMove(Move move) { mMove = std::move(move); }
    // The camera navigator: its selected camera and its filter.
    void setNavigator(std::function<void(WorkspaceCamera*)> select,
                      std::function<void(const QVector<WorkspaceCamera*>&)> filter)
    {
        mSelect = std::move(select);
        mFilter = std::move(filter);
    }

public slots:
    // Flies there, then the navigator frames the camera.
    void moveActiveViewportToCamera(WorkspaceCamera* camera)
    {
        if (!camera)
            return;
        if (mMove)
            mMove(camera);
        if (mSelect)
            mSelect(camera);
    }

private:
    Move mMove;
    std::function<void(WorkspaceCamera*)> mSelect;
    std::function<void(const QVector<WorkspaceCamera*>&)> mFilter;
};
