#pragma once
// Shows a matches scene fitted to the window: zoom in steps of 25 % between
// the fitted scale and 30 times it (wheel under the mouse, context menu),
// pan with the left button; every resize fits again. The view owns the
// scenes it makes: a new one replaces and deletes the previous.
#include <memory>

#include <QCursor>
#include <QGraphicsView>
#include <QPair>

#include "Workspace/WorkspaceCamera.h"

class MatchesViewerGraphicsScene;
class QAction;
class QMenu;

class MatchesViewerGraphicsView : public QGraphicsView {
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
    double zoom() const;
    Qt::MouseButton panButton() const { return mPanButton; }
    void setPanButton(Qt::MouseButton button) { mPanButton = button; }
    void setDefaultCursor(const QCursor& cursor);
    QMenu* contextMenu() const { return mContextMenu; }
    QAction* fitInViewAction() const { return mFitInView; }
    QAction* zoomInAction() const { return mZoomIn; }
    QAction* zoomOutAction() const { return mZoomOut; }

public slots:
    void fitInView();
    void zoomIn();
    void zoomOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void zoomBy(double step);

    const double mMinimumZoom = 1.0;
    const double mMaximumZoom = 30.0;
    const double mZoomInStep = 1.25;
    const double mZoomOutStep = 0.8;
    double mLowerLimit = 1.0;
    double mUpperLimit = 30.0;
    QMenu* mContextMenu;
    QAction* mFitInView;
    QAction* mZoomIn;
    QAction* mZoomOut;
    QCursor mDefaultCursor{Qt::ArrowCursor};
    Qt::MouseButton mPanButton = Qt::LeftButton;
    bool mPanning = false;
    QPoint mLastPosition;
    std::unique_ptr<MatchesViewerGraphicsScene> mScene;
};
