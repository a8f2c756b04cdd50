#pragma once
// The photo viewer that tools embed: the photos of the project one camera
// at a time, one CameraGraphicsScene per camera shown (kept with its items
// while other cameras are shown). Every resize fits the photo; zoom steps
// of 25 % between the fitted scale and thirty times it (the wheel zooms
// around the pointer); pans with a chosen button (left by default); "Fit in
// view", "Zoom in (25%)" and "Zoom out (25%)" in its context menu and as
// actions for the hosts' tool bars; one text at the top centre.
#include <QCursor>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include "Workspace/WorkspaceCamera.h"

class CameraGraphicsScene;
class QAction;
class QMenu;

class CamerasGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    // Loads the scene of every camera, in list order; shows none yet.
    CamerasGraphicsView(const QList<WorkspaceCameraPtr>& cameras, QWidget* parent = nullptr);
    explicit CamerasGraphicsView(QWidget* parent = nullptr);

    // Creates the camera's scene when it has none, then emits sceneLoaded.
    void loadScene(const WorkspaceCameraPtr& camera);
    void loadScenes(const QList<WorkspaceCameraPtr>& cameras);
    QMap<WorkspaceCameraPtr, CameraGraphicsScene*> scenes() const { return mScenes; }

    QString text() const { return mText; }
    void setText(const QString& text);

    QMenu* contextMenu() const { return mContextMenu; }
    QAction* fitInViewAction() const { return mFitInViewAction; }
    QAction* zoomInAction() const { return mZoomInAction; }
    QAction* zoomOutAction() const { return mZoomOutAction; }

    int panButton() const { return mPanButton; }
    void setPanButton(int button) { mPanButton = button; }
    void setDefaultCursor(const QCursor& cursor);
    double currentScale() const;

    virtual CameraGraphicsScene* currentScene() const;
    virtual CameraGraphicsScene* sceneForCamera(const WorkspaceCameraPtr& camera) const;
    virtual void setCurrentScene(QGraphicsScene* scene);
    virtual CameraGraphicsScene* createScene(const WorkspaceCameraPtr& camera, QObject* parent);

signals:
    void sceneLoaded(WorkspaceCameraPtr camera);
    void currentCameraChanged(WorkspaceCameraPtr camera);

public slots:
    // Shows the camera's scene (none for a null camera) and always emits
    // currentCameraChanged; the scale stays until the next fit.
    void changeCamera(WorkspaceCameraPtr camera);
    void fitInView();
    void zoomIn();
    void zoomOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void setUp();
    void zoom(double factor);

    QString mFontFamily = "Verdana";
    double mFontPointSize = 22.0;
    int mFontWeight = 75;
    double mMinimumZoomFactor = 1.0;
    double mMaximumZoomFactor = 30.0;
    double mZoomInFactor = 1.25;
    double mZoomOutFactor = 0.8;
    QMap<WorkspaceCameraPtr, CameraGraphicsScene*> mScenes;
    QString mText;
    QMenu* mContextMenu = nullptr;
    QAction* mFitInViewAction = nullptr;
    QAction* mZoomInAction = nullptr;
    QAction* mZoomOutAction = nullptr;
    QCursor mDefaultCursor = QCursor(Qt::ArrowCursor);
    int mPanButton = Qt::LeftButton;
    bool mPanning = false;
    QPoint mLastPanPosition;
    double mMinimumScale = 1.0;
    double mMaximumScale = 30.0;
};
