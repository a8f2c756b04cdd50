#pragma once
// The simpler twin of CameraGraphicsScene for GenericCamerasGraphicsView:
// one camera's photo as background, in the photo's pixels, from the shared
// pixmap cache. Without a picture the scene has no rectangle of its own.
#include <QGraphicsScene>
#include <QPixmap>
#include <QTransform>

#include "Workspace/WorkspaceCamera.h"

class QGraphicsView;

class GenericCameraGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    GenericCameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent = nullptr);
    explicit GenericCameraGraphicsScene(QObject* parent = nullptr);

    WorkspaceCameraPtr camera() const { return mCamera; }
    QPixmap pixmap() const { return mPixmap; }
    // Nothing for the camera already shown.
    void setCamera(const WorkspaceCameraPtr& camera);

    // The parent object when it is a QGraphicsView, else null.
    QGraphicsView* view() const;
    QTransform viewTransform() const;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    WorkspaceCameraPtr mCamera;
    QPixmap mPixmap;
};
