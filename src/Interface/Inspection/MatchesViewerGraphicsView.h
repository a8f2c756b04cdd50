#pragma once
// Shows a matches scene fitted to the window (a GenericGraphicsView): zoom
// in steps of 25 % between the fitted scale and 30 times it (wheel under
// the mouse, context menu), pan with the left button; every resize fits
// again. The view owns the scenes it makes: a new one replaces and deletes
// the previous.
#include <memory>

#include <QPair>

#include "Interface/Common/GenericGraphicsView.h"
#include "Workspace/WorkspaceCamera.h"

class MatchesViewerGraphicsScene;

class MatchesViewerGraphicsView : public GenericGraphicsView {
    Q_OBJECT
public:
    explicit MatchesViewerGraphicsView(QWidget* parent = nullptr);
    MatchesViewerGraphicsView(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right,
                              QWidget* parent = nullptr);
    MatchesViewerGraphicsView(const QPair<WorkspaceCameraPtr, WorkspaceCameraPtr>& cameras,
                              QWidget* parent = nullptr);
    ~MatchesViewerGraphicsView() override;

    void setCameras(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right);
    void setCameras(const QPair<WorkspaceCameraPtr, WorkspaceCameraPtr>& cameras)
    {
        setCameras(cameras.first, cameras.second);
    }
    MatchesViewerGraphicsScene* matchesScene() const { return mScene.get(); }

    // The horizontal scale of the view transform.
    double zoom() const { return currentScale(); }
    using GenericGraphicsView::zoom;

private:
    std::unique_ptr<MatchesViewerGraphicsScene> mScene;
};
