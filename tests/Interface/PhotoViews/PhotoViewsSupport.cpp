/*
 * Builds the cameras and the input events that the photo view tests run on. A camera comes either
 * from a rendered view, with its photo, calibration and pose, or from bare numbers without a
 * photo; loadScenePhotos passes the first views of a scene through the former path. The event
 * senders deliver synchronously, so a caller can check the effect on its next line.
 */
#include "Interface/PhotoViews/PhotoViewsSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"

namespace PhotoViewsTest {

WorkspaceCameraPtr makeSceneCamera(const VeskTest::SceneCamera& view, const std::string& tempFolder)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setK(Eigen::MatrixXd(view.K));
    const auto& d = view.distortion;
    calibration->setDistortion(d(0), d(1), d(2), d(3), d(4));
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(view.name);
    camera->loadImage(view.imagePath);
    // The size is read from the camera, so loadImage has to come before this.
    calibration->setWidth(static_cast<std::int32_t>(camera->getWidth()));
    calibration->setHeight(static_cast<std::int32_t>(camera->getHeight()));
    camera->setCalibration(calibration);
    camera->setRotation(Eigen::MatrixXd(view.R));
    camera->setTranslation(Eigen::VectorXd(view.t));
    // Called after the calibration, rotation and translation are set, so that it works from the
    // final values.
    camera->refreshProjection();
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, tempFolder));
}

WorkspaceCameraPtr makeSyntheticCamera(const std::string& name, const Eigen::Matrix3d& K, const Eigen::Matrix3d& R,
                                       const Eigen::Vector3d& t, int width, int height)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setK(Eigen::MatrixXd(K));
    calibration->setDistortion(0, 0, 0, 0, 0);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    // The name doubles as the image path, and the size comes from the arguments instead of a file.
    camera->setImagePath(name, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    camera->setCalibration(calibration);
    camera->setRotation(Eigen::MatrixXd(R));
    camera->setTranslation(Eigen::VectorXd(t));
    camera->refreshProjection();
    // A grey strip as the thumbnail: there is no photo to make it from.
    static const std::vector<unsigned char> strip(512 * 2 * 3, 128);
    // The strip holds 512 x 2 pixels of three bytes, 3072 in all, matching the size passed here.
    // It is static, so the pointer stays valid after the function returns.
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, strip.data(), 512, 2, std::string()));
}

ScenePhotos loadScenePhotos(const std::string& sceneName, int count, const std::string& tempFolder, bool distorted)
{
    ScenePhotos photos;
    photos.scene = VeskTest::loadScene(sceneName, "test", distorted);
    // A count above the number of views gives fewer cameras and no error, so callers check the
    // size themselves.
    for (int i = 0; i < count && i < static_cast<int>(photos.scene.cameras.size()); ++i)
        photos.cameras.append(makeSceneCamera(photos.scene.cameras[static_cast<std::size_t>(i)], tempFolder));
    return photos;
}

void sendMouse(QWidget* widget, int type, const QPoint& position, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(static_cast<QEvent::Type>(type), QPointF(position), QPointF(widget->mapToGlobal(position)),
                      button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void sendWheel(QWidget* widget, const QPoint& position, int delta)
{
    // The delta goes into the vertical angle delta, where 120 is one wheel notch; the pixel delta
    // stays null.
    QWheelEvent event(QPointF(position), QPointF(widget->mapToGlobal(position)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void saveScreenshot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("VESK_SCREENSHOTS");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name + ".png"));
}

} // namespace PhotoViewsTest
