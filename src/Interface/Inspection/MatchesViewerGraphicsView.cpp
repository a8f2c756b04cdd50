/*
 * Each constructor ends in the first, which sets the style; those given cameras then call
 * setCameras(), which keeps the scene in mScene and lends the base view a plain pointer.
 */
#include "Interface/Inspection/MatchesViewerGraphicsView.h"

#include "Interface/Inspection/MatchesViewerGraphicsScene.h"

MatchesViewerGraphicsView::MatchesViewerGraphicsView(QWidget* parent) : GenericGraphicsView(parent)
{
    usePhotoViewerStyle();
}

MatchesViewerGraphicsView::MatchesViewerGraphicsView(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right,
                                                     QWidget* parent)
    : MatchesViewerGraphicsView(parent)
{
    setCameras(left, right);
}

MatchesViewerGraphicsView::MatchesViewerGraphicsView(const QPair<WorkspaceCameraPtr, WorkspaceCameraPtr>& cameras,
                                                     QWidget* parent)
    : MatchesViewerGraphicsView(cameras.first, cameras.second, parent)
{
}

// Detaches the scene before mScene deletes it.
MatchesViewerGraphicsView::~MatchesViewerGraphicsView() { setScene(nullptr); }

void MatchesViewerGraphicsView::setCameras(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right)
{
    auto scene = std::make_unique<MatchesViewerGraphicsScene>(left, right);
    setScene(scene.get());
    // The view already shows the new scene when this assignment deletes the old one.
    mScene = std::move(scene);
    resetCachedContent();
}
