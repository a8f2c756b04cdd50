#pragma once
// The photo viewer that tools embed (a GenericGraphicsView): the photos of
// the project one camera at a time, one CameraGraphicsScene per camera shown (kept with its items
// while other cameras are shown). Every resize fits the photo; zoom steps
// of 25 % between the fitted scale and thirty times it (the wheel zooms
// around the pointer); pans with a chosen button (left by default); "Fit in
// view", "Zoom in (25%)" and "Zoom out (25%)" in its context menu and as
// actions for the hosts' tool bars; one text at the top centre.
#include <QList>
#include <QMap>
#include <QString>

#include "Interface/Common/GenericGraphicsView.h"
#include "Workspace/WorkspaceCamera.h"

class CameraGraphicsScene;

class CamerasGraphicsView : public GenericGraphicsView {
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

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void setUp();

    QString mFontFamily = "Verdana";
    double mFontPointSize = 22.0;
    int mFontWeight = 75;
    QMap<WorkspaceCameraPtr, CameraGraphicsScene*> mScenes;
    QString mText;
};
