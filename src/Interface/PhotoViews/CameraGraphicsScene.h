#pragma once
// A scene whose background is one camera's photo, as taken and at full
// resolution, in the photo's pixels: the scene rectangle is (0, 0, width,
// height), so an item at a pixel position sits on that pixel at every zoom.
// The photo comes from the shared pixmap cache (CameraPixmaps).
#include <QGraphicsScene>
#include <QPixmap>
#include <QTransform>

#include "Workspace/WorkspaceCamera.h"

class CamerasGraphicsView;

class CameraGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    CameraGraphicsScene(const WorkspaceCameraPtr& camera, QObject* parent = nullptr);
    explicit CameraGraphicsScene(QObject* parent = nullptr);

    WorkspaceCameraPtr camera() const { return mCamera; }
    QPixmap pixmap() const { return mPixmap; }
    // Loads the photo again, also for the camera already shown. Without a
    // picture the scene rectangle is left as it was.
    void setCamera(const WorkspaceCameraPtr& camera);

    // The transformation of view(), or the identity.
    QTransform viewTransform() const;
    // The parent object when it is a CamerasGraphicsView, else null.
    virtual CamerasGraphicsView* view() const;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void load();

    WorkspaceCameraPtr mCamera;
    QPixmap mPixmap;
};
