#include "Rendering/Viewport/Viewport.h"

#include <OgreCamera.h>
#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <OgreViewport.h>

#include "DozuViD/Camera.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/OffscreenCapture.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderObjectType.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

Eigen::Vector3d normalisedIfLong(const Eigen::Vector3d& v) { return v.norm() > 0.0 ? v.normalized() : v; }

} // namespace

Viewport::Viewport(Ogre::RenderWindow* window, OgreCameraController* controller, RenderDocument* document)
    : mWindow(window), mController(controller), mDocument(document), mCapture(std::make_unique<OffscreenCapture>())
{
    VESK_ASSERT(window, "invalid render window");
    VESK_ASSERT(controller, "invalid camera controller");
}

Viewport::~Viewport() = default;

Ogre::Viewport* Viewport::ogreViewport() const
{
    return mWindow && mWindow->getNumViewports() > 0 ? mWindow->getViewport(0) : nullptr;
}

const Ogre::TexturePtr& Viewport::renderTexture() const { return mCapture->renderTexture(); }

void Viewport::resize(int /*width*/, int /*height*/)
{
    // The overlays follow the widget's size once they exist.
}

void Viewport::setPerspectiveProjection()
{
    if (mController)
        mController->setPerspective();
}

void Viewport::setOrthographicProjection()
{
    if (mController && mWindow)
        mController->setOrthographic(mWindow->getWidth(), mWindow->getHeight());
}

double Viewport::gridSize() const
{
    const VeskCore::Settings* settings = mDocument ? mDocument->settings() : nullptr;
    if (settings && (settings->contains("Rendering", "GridSize") || settings->hasDefault("Rendering", "GridSize")))
        return settings->getDouble("Rendering", "GridSize");
    return 50.0;
}

void Viewport::axes(Eigen::Vector3d& up, Eigen::Vector3d& back, Eigen::Vector3d& left) const
{
    const OgreScene* scene = mDocument ? mDocument->scene() : nullptr;
    if (!scene) {
        up = Eigen::Vector3d::UnitZ();
        back = -Eigen::Vector3d::UnitY();
        left = -Eigen::Vector3d::UnitX();
        return;
    }
    up = RenderFrame::direction(scene->upVector());
    back = RenderFrame::direction(scene->backVector());
    left = RenderFrame::direction(scene->leftVector());
}

void Viewport::standardView(const Eigen::Vector3d& direction, const Eigen::Vector3d& up)
{
    // The workspace box in world coordinates: its centre and half extents.
    const WorkspaceBox box = mDocument ? mDocument->boundingBox() : WorkspaceBox();
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Vector3d half = Eigen::Vector3d::Constant(0.5);
    if (box.isWellFormed()) {
        centre = Eigen::Vector3d(box.position[0], box.position[1], box.position[2]);
        half = 0.5 * Eigen::Vector3d(box.size[0], box.size[1], box.size[2]).cwiseAbs();
    }
    if (const OgreScene* scene = mDocument ? mDocument->scene() : nullptr) {
        centre = scene->renderFrame().worldFromProject(centre);
        half *= std::abs(scene->renderFrame().workspaceScale());
    }
    const double d = std::max(half.maxCoeff(), gridSize() * 0.5);
    lookAt(centre + direction * d, centre, up);
}

void Viewport::setBackView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(b, u);
}

void Viewport::setFrontView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(-b, u);
}

void Viewport::setLeftView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(l, u);
}

void Viewport::setRightView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(-l, u);
}

void Viewport::setUpView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(u, b);
}

void Viewport::setDownView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(-u, -b);
}

void Viewport::lookAt(const Eigen::Vector3d& position, const Eigen::Vector3d& target, const Eigen::Vector3d& up)
{
    const Eigen::Vector3d z = normalisedIfLong(position - target);
    const Eigen::Vector3d u = normalisedIfLong(up);
    const Eigen::Vector3d x = normalisedIfLong(u.cross(z));
    const Eigen::Vector3d y = normalisedIfLong(z.cross(x));
    Eigen::Matrix3d axes;
    axes.col(0) = x;
    axes.col(1) = y;
    axes.col(2) = z;
    Eigen::Quaterniond q(axes);
    q.normalize();
    if (mController)
        mController->setCameraPose(position, q);
}

int Viewport::dominantDirection(const std::vector<Eigen::Vector3d>& towardsCameras, const Eigen::Vector3d& up,
                                const Eigen::Vector3d& back, const Eigen::Vector3d& left)
{
    const Eigen::Vector3d directions[6] = {up, -up, back, -back, left, -left};
    int counts[6] = {0, 0, 0, 0, 0, 0};
    for (const Eigen::Vector3d& d : towardsCameras) {
        int best = 0;
        double bestDot = d.dot(directions[0]);
        for (int i = 1; i < 6; ++i) {
            const double dot = d.dot(directions[i]);
            if (dot > bestDot) {
                bestDot = dot;
                best = i;
            }
        }
        ++counts[best];
    }
    int chosen = 0;
    for (int i = 1; i < 6; ++i)
        if (counts[i] > counts[chosen])
            chosen = i;
    return chosen;
}

void Viewport::resetView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    u = normalisedIfLong(u);
    b = normalisedIfLong(b);
    l = normalisedIfLong(l);
    const double g = gridSize();
    const WorkspaceDocument* document = mDocument ? mDocument->document() : nullptr;
    if (!document || document->getNumberOfCameras(false) < 1) {
        lookAt(u * g - b * (2.0 * g), Eigen::Vector3d::Zero(), u);
        return;
    }
    const OgreScene* scene = mDocument->scene();
    const Eigen::Quaterniond q = scene ? scene->worldOrientation() : Eigen::Quaterniond::Identity();
    std::vector<Eigen::Vector3d> towards;
    for (const WorkspaceCameraPtr& camera : document->getCameras(false)) {
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        if (!engine || engine->getProjectionMatrix().rows() < 3 || engine->getProjectionMatrix().cols() < 3)
            continue;
        const Eigen::Vector3d row = engine->getProjectionMatrix().block<1, 3>(2, 0).transpose();
        towards.push_back(normalisedIfLong(q * -row));
    }
    switch (dominantDirection(towards, u, b, l)) {
    case 0: setUpView(); break;
    case 1: setDownView(); break;
    case 2: setBackView(); break;
    case 3: setFrontView(); break;
    case 4: setLeftView(); break;
    default: setRightView(); break;
    }
}

void Viewport::setCameraTarget(const Eigen::Vector3d& worldPosition)
{
    if (mController)
        mController->setTarget(worldPosition);
}

void Viewport::clearCurrentCamera() { setCurrentCamera(nullptr); }

void Viewport::setCurrentCamera(WorkspaceCamera* camera)
{
    mCurrentCamera = camera;
    if (!camera || !mController)
        return;
    // The photograph's pose: its centre, looking along +z of the camera
    // with y down (R maps world to camera).
    const auto engine = camera->getCamera();
    if (!engine || engine->getRotation().rows() != 3 || engine->getRotation().cols() != 3 ||
        engine->getCenter().size() < 3)
        return;
    const Eigen::Matrix3d R = engine->getRotation();
    const Eigen::Vector3d centre = engine->getCenter().head<3>();
    Eigen::Vector3d position = centre;
    Eigen::Quaterniond orientation(R.transpose());
    if (const OgreScene* scene = mDocument ? mDocument->scene() : nullptr) {
        position = scene->renderFrame().worldFromProject(centre);
        orientation = scene->worldOrientation() * orientation;
    }
    orientation.normalize();
    mController->animateTo(position, orientation, 0.0f, true);
}

void Viewport::playKeyPoints()
{
    if (mController)
        mController->startKeyPointAnimation(false);
}

void Viewport::startVideoRecording(float frameTime)
{
    VESK_ASSERT(frameTime > 0.0f, "Invalid time");
    mVideoFrameTime = frameTime;
    if (mController)
        mController->startKeyPointRecording(true);
}

void Viewport::renderVideoFrame()
{
    if (mController)
        mController->stepAnimation(mVideoFrameTime);
    renderFrame();
}

bool Viewport::isRecordingVideo() const
{
    return mVideoFrameTime > 0.0f && mController && mController->isAnimating();
}

void Viewport::stopCameraAnimation()
{
    mVideoFrameTime = 0.0f;
    if (mController)
        mController->stopMotion();
}

void Viewport::startRenderToTexture(unsigned width, unsigned height)
{
    if (!mController)
        return;
    Ogre::ColourValue background(0.0f, 0.0f, 0.0f, 0.0f);
    if (const Ogre::Viewport* viewport = ogreViewport())
        background = viewport->getBackgroundColour();
    background.a = 0.0f;
    mCapture->start(mController->camera(), width, height, background);
}

void Viewport::stopRenderToTexture()
{
    mCapture->stop();
    if (mController && mWindow && mWindow->getHeight() > 0)
        mController->camera()->setAspectRatio(float(mWindow->getWidth()) / float(mWindow->getHeight()));
}

bool Viewport::isRenderingToTexture() const { return mCapture->isRunning(); }

QImage Viewport::grabImage(bool keepAlpha) const
{
    VESK_CHECK(mCapture->isRunning(), QImage(), "Render to texture not started");
    return mCapture->grabImage(keepAlpha);
}

void Viewport::hideOtherCameras()
{
    mSavedCameraVisibility.clear();
    if (!mDocument)
        return;
    for (AbstractRenderObject* object : mDocument->renderObjects()) {
        if (object->type() != RenderObjectType::Camera)
            continue;
        mSavedCameraVisibility[object] = object->isVisible();
        object->setVisible(false);
    }
    WorkspaceDocument* document = mDocument->document();
    if (!document)
        return;
    for (const WorkspaceCameraPtr& camera : document->getCameras(true)) {
        if (camera.get() != mCurrentCamera)
            continue;
        if (AbstractRenderObject* object = mDocument->renderObject(WorkspaceObject(camera)))
            object->setVisible(true);
    }
}

void Viewport::restoreCameraVisibility()
{
    if (!mDocument)
        return;
    // Only the objects that still exist.
    for (AbstractRenderObject* object : mDocument->renderObjects()) {
        auto it = mSavedCameraVisibility.find(object);
        if (it != mSavedCameraVisibility.end())
            object->setVisible(it->second);
    }
    mSavedCameraVisibility.clear();
}

void Viewport::renderFrame()
{
    if (!mWindow || mWindow->getWidth() <= 100 || mWindow->getHeight() <= 100)
        return;
    if (mCurrentCamera)
        hideOtherCameras();
    if (mCapture->isRunning())
        mCapture->renderFrame();
    else
        mWindow->update(true);
    if (mCurrentCamera)
        restoreCameraVisibility();
}
