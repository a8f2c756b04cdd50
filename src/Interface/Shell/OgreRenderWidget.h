#pragma once
// The widget the 3-D view draws into: OGRE renders straight into a child of
// its native window (Qt paints nothing there), and its keyboard, mouse and
// wheel input steers the render document's active view: camera navigation,
// dragging the workspace box (one undo step per drag) or the gizmo, the
// keypad's standard views, flying to a camera by typing its number or by a
// double click on it, the speed keys with their message in the view, and
// marking the camera under the mouse. Tools pick through it (PickingView).
//
// Once shown under xcb it asks the render document for a viewport on its
// window. Before that, and without a render document, input does nothing.
// The view draws on demand: input to it, a paint or a resize, any click,
// key or wheel in the application (a menu or a dock may change what the
// view shows), any window that hides (it may have covered the view) and
// every expose of the render window (uncovered, restored from minimised)
// ask the render document for the next frame.
// GUI thread only.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Rendering/PickingView.h"
#include "Rendering/ViewCamera.h"

namespace Ogre {
class RenderWindow;
}

class BoundingBoxTransformCommand;
class ExposeWatch;
class CameraWorkflow;
class OgreCameraController;
class QTimer;
struct ViewPick;
class RenderDocument;
class Viewport;

class OgreRenderWidget : public QWidget, public PickingView {
    Q_OBJECT
public:
    explicit OgreRenderWidget(QWidget* parent = nullptr);
    ~OgreRenderWidget() override;

    // The document whose view this widget shows (not owned).
    void setRenderDocument(RenderDocument* document);
    RenderDocument* renderDocument() const;
    void setCameraController(OgreCameraController* controller);
    // Where a double click on a camera goes first (not owned, may be null).
    void setCameraWorkflow(CameraWorkflow* workflow);
    void setRenderWindow(Ogre::RenderWindow* window) { mRenderWindow = window; }
    Ogre::RenderWindow* renderWindow() const { return mRenderWindow; }
    // Makes the viewport on this widget's native window when it is shown,
    // the platform is xcb and there is none yet; true when one exists.
    bool ensureViewport();

    // OGRE follows the widget's size; the camera its aspect; one frame.
    void updateRenderWindowSize();
    // The ray through the widget pixel in world coordinates, or in project
    // (workspace) coordinates with a direction carrying the workspace scale.
    ViewCamera::Ray pickingRay(double x, double y, bool workspaceCoordinates) const;
    // The ray through the view fractions (0..1, y from the top), in world
    // coordinates.
    ViewCamera::Ray cameraRay(double x, double y) const;

    // PickingView: the ray through a widget pixel in workspace coordinates
    // and the model point it hits.
    PickingRay pickingRay(double x, double y) const override;
    bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const override;

    QPaintEngine* paintEngine() const override { return nullptr; }

signals:
    void styleChanged(int style);
    void cameraAnimationStarted();
    void cameraAnimationStopped();

protected slots:
    void keyTimerTimeout();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Viewport* viewport() const;
    OgreCameraController* controller() const;
    void emitFreeLookStyle();
    void applySpeedKey(const QKeyEvent& event);
    // The widget pixel with the world ray through it.
    ViewPick pickAt(const QPointF& position) const;
    void finishBoxDrag();

    QPointer<RenderDocument> mDocument;
    Ogre::RenderWindow* mRenderWindow = nullptr;
    // The render window's exposes draw a frame.
    ExposeWatch* mExposeWatch = nullptr;
    QPointer<OgreCameraController> mCameraController;
    QPointer<CameraWorkflow> mCameraWorkflow;
    BoundingBoxTransformCommand* mPendingBoxCommand = nullptr;
    QList<int> mTypedDigits;
    QTimer* mKeyTimer = nullptr;
    bool mBoxDragging = false;
    bool mGizmoDragging = false;
    bool mCameraDragging = false;
    bool mViewportRequested = false;
};
