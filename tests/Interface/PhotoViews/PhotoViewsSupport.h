#pragma once
// Workspace cameras over the photos of a rendered scene, with the scene's
// true calibration and pose, for the photo views' tests (offscreen).
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"
#include "support/RenderedScene.h"

class QWidget;

namespace PhotoViewsTest {

struct ScenePhotos {
    VeskTest::RenderedScene scene;
    QVector<WorkspaceCameraPtr> cameras; // the first `count` views, in order
};

// One workspace camera per view, named after its photo; tempFolder ends in
// "/".
WorkspaceCameraPtr makeSceneCamera(const VeskTest::SceneCamera& view, const std::string& tempFolder);
// A camera without photo: pinhole K, pose x = K [R | t] X, the given size.
WorkspaceCameraPtr makeSyntheticCamera(const std::string& name, const Eigen::Matrix3d& K, const Eigen::Matrix3d& R,
                                       const Eigen::Vector3d& t, int width = 640, int height = 480);
ScenePhotos loadScenePhotos(const std::string& sceneName, int count, const std::string& tempFolder,
                            bool distorted = false);

// Synthetic mouse input on a widget (the viewport of a view), with the
// buttons held and the keyboard modifiers given.
void sendMouse(QWidget* widget, int type, const QPoint& position, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void sendWheel(QWidget* widget, const QPoint& position, int delta);

// Saves a grab into VESK_SCREENSHOTS as NAME.png when that is set.
void saveScreenshot(const QImage& image, const QString& name);

} // namespace PhotoViewsTest
