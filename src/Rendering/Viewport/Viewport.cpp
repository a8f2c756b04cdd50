/*
 * Ties one render window to a camera controller and a document: it places the camera, manages the
 * overlays on the window and draws frames to the window or to a texture. The view commands take
 * their axes from the scene, choose a distance in standardView and end in lookAt, which hands a
 * pose to the controller. renderFrame is the common drawing path, and renderVideoFrame advances
 * the key-point animation before calling it. The current camera is shared state: while one is set,
 * each drawn frame hides the other camera objects and restores them afterwards. The document may
 * be null, and most queries then fall back to fixed values.
 */
#include "Rendering/Viewport/Viewport.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <Eigen/Geometry>

#include <OgreCamera.h>
#include <OgreColourValue.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreViewport.h>

#include "DozuViD/Camera.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/OffscreenCapture.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Workspace/ApplicationContext.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/Viewport/ConfidenceOverlay.h"
#include "Rendering/Viewport/DisplayOverlay.h"
#include "Rendering/Viewport/ReferenceSystemOverlay.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// A zero vector is returned unchanged, so degenerate input does not become a division by zero.
Eigen::Vector3d normalisedIfLong(const Eigen::Vector3d& v) { return v.norm() > 0.0 ? v.normalized() : v; }

} // namespace

// Window, controller and document are borrowed and must outlive this object; only the capture and
// the overlays are owned. Window and controller are required, the document is optional.
Viewport::Viewport(Ogre::RenderWindow* window, OgreCameraController* controller, RenderDocument* document)
    : mWindow(window), mController(controller), mDocument(document), mCapture(std::make_unique<OffscreenCapture>())
{
    VESK_ASSERT(window, "invalid render window");
    VESK_ASSERT(controller, "invalid camera controller");
}

Viewport::~Viewport()
{
    // The overlays leave the window before the capture goes.
    mConfidenceOverlay.reset();
    mDisplayOverlay.reset();
    mReferenceSystemOverlay.reset();
}

Ogre::Viewport* Viewport::ogreViewport() const
{
    // Ogre numbers viewports by ascending Z-order, so index 0 is the lowest one and not one of the
    // overlays stacked above it.
    return mWindow && mWindow->getNumViewports() > 0 ? mWindow->getViewport(0) : nullptr;
}

const Ogre::TexturePtr& Viewport::renderTexture() const { return mCapture->renderTexture(); }

void Viewport::resize(int width, int height)
{
    // Negative sizes become 0 before the cast, as they would otherwise wrap to huge unsigned
    // values.
    const unsigned w = unsigned(std::max(0, width)), h = unsigned(std::max(0, height));
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->resize(w, h);
    if (mDisplayOverlay)
        mDisplayOverlay->resize(w, h);
    if (mConfidenceOverlay)
        mConfidenceOverlay->resize(w, h);
    if (mDocument)
        mDocument->viewport().requestFrame();
}

void Viewport::createOverlays()
{
    if (!mWindow || !mController || !Ogre::Root::getSingletonPtr())
        return;
    // Made again: the old ones leave the window first.
    mConfidenceOverlay.reset();
    mDisplayOverlay.reset();
    mReferenceSystemOverlay.reset();
    const VeskCore::Settings* settings = mDocument ? mDocument->context().settings() : nullptr;
    // A key counts as present when it is stored or has a registered default. The getters below are
    // called only after this test, which also covers a null settings pointer.
    auto has = [settings](const char* key) {
        return settings && (settings->contains("Rendering", key) || settings->hasDefault("Rendering", key));
    };

    mReferenceSystemOverlay = std::make_unique<ReferenceSystemOverlay>("ReferenceSysOverlay");
    // The callbacks capture these pointers by value instead of this, so controller and document
    // have to live as long as the overlay.
    OgreCameraController* controller = mController;
    RenderDocument* document = mDocument;
    mReferenceSystemOverlay->setOrientationSource(
        [controller, document](Eigen::Quaterniond& camera, Eigen::Quaterniond& workspace) {
            camera = controller->cameraOrientation();
            const OgreScene* scene = document ? document->ogreScene() : nullptr;
            workspace = scene ? scene->worldOrientation() : Eigen::Quaterniond::Identity();
        });
    mReferenceSystemOverlay->setMessageGone([document] {
        if (document)
            document->viewport().requestFrame();
    });
    // The reference overlay takes Z-order 1, its message strip 4 and the confidence overlay 2. A
    // target does not accept two viewports with the same Z-order, so these numbers must stay
    // distinct.
    const bool created = mReferenceSystemOverlay->createViewport(mWindow, 1);
    if (created && has("ShowRefSystemOverlay"))
        mReferenceSystemOverlay->setVisible(settings->getBool("Rendering", "ShowRefSystemOverlay"));
    // setSize only stores the size; the setCorner call after it moves the rectangle.
    mReferenceSystemOverlay->setSize(100, 100);
    const int corner = created && has("RefSystemOverlayPosition")
                           ? settings->getInt("Rendering", "RefSystemOverlayPosition")
                           : int(ReferenceSystemOverlay::BottomLeft);
    // A negative setting is raised to 0, the top left, while a value above 3 is turned into the
    // bottom left by setCorner: -1 gives top left and 7 gives bottom left.
    mReferenceSystemOverlay->setCorner(unsigned(std::max(0, corner)));
    // A rebuilt overlay starts without a unit, so the one remembered by setUnit is applied again.
    if (!mUnit.empty())
        mReferenceSystemOverlay->setUnit(mUnit);

    mDisplayOverlay = std::make_unique<DisplayOverlay>("DisplayOverlay", mWindow);

    mConfidenceOverlay = std::make_unique<ConfidenceOverlay>("ConfidenceOverlay");
    mConfidenceOverlay->createViewport(mWindow, 2);
    mConfidenceOverlay->setSize(100, 200);
    mConfidenceOverlay->setVisible(false, {});
    // Gives all the new overlays the current window size and asks for a frame.
    resize(int(mWindow->getWidth()), int(mWindow->getHeight()));
}

void Viewport::setConfidenceLegend(bool visible, const QList<StereoPointCloudRenderObject*>& clouds)
{
    if (mConfidenceOverlay)
        mConfidenceOverlay->setVisible(visible, clouds);
}

void Viewport::setUnit(const std::string& unit)
{
    // Stored even without an overlay, so that createOverlays can apply it later.
    mUnit = unit;
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->setUnit(unit);
}

void Viewport::showMessage(const std::string& text)
{
    mMessage = text;
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->showMessage(text);
}

void Viewport::setReferenceSystemOverlayVisible(bool visible)
{
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->setVisible(visible);
}

void Viewport::setReferenceSystemOverlayCorner(int corner)
{
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->setCorner(unsigned(std::max(0, corner)));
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
    const VeskCore::Settings* settings = mDocument ? mDocument->context().settings() : nullptr;
    if (settings && (settings->contains("Rendering", "GridSize") || settings->hasDefault("Rendering", "GridSize")))
        return settings->getDouble("Rendering", "GridSize");
    return 50.0;
}

// Gives the scene's up, back and left as directions in the render world. Without a scene, up is
// +Z, back is -Y and left is -X, so the front view then looks from +Y.
void Viewport::axes(Eigen::Vector3d& up, Eigen::Vector3d& back, Eigen::Vector3d& left) const
{
    const OgreScene* scene = mDocument ? mDocument->ogreScene() : nullptr;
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

// Puts the camera on the side of the box named by direction, looking at its centre. The distance
// is d only for a unit-length direction, and up must not be parallel to it, or lookAt cannot form
// a basis.
void Viewport::standardView(const Eigen::Vector3d& direction, const Eigen::Vector3d& up, bool wholeBox)
{
    // The workspace box's world position and half extents (the unit box
    // at the origin before the scene is set up).
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Vector3d half = Eigen::Vector3d::Ones();
    if (const BoundingBoxRenderObject* box = mDocument ? mDocument->boxEditor().object() : nullptr) {
        centre = box->derivedPosition();
        half = box->derivedScale().cwiseAbs();
    }
    // Without wholeBox the distance is the largest half extent, but at least half a grid size, so
    // that a tiny box does not put the camera on top of it.
    double d = std::max(half.maxCoeff(), gridSize() * 0.5);
    if (wholeBox && mController) {
        // Far enough that the box's enclosing sphere fits the narrower of
        // the two fields of view.
        const ViewCamera& camera = mController->viewCamera();
        const double fovY = camera.fieldOfViewY();
        // The horizontal field of view follows from the vertical one and the aspect ratio. In a
        // window taller than wide it is the narrower one and decides the distance.
        const double fovX = 2.0 * std::atan(std::tan(fovY / 2.0) * camera.aspectRatio());
        const double s = std::sin(std::min(fovX, fovY) / 2.0);
        if (s > 0.0)
            d = std::max(d, half.norm() / s);
    }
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
    // Looking straight down, the up vector is the line of sight and cannot serve as screen up, so
    // the back direction takes its place. setDownView uses the negated back direction for the same
    // reason.
    standardView(u, b);
}

void Viewport::setDownView()
{
    Eigen::Vector3d u, b, l;
    axes(u, b, l);
    standardView(-u, -b);
}

// Builds a right-handed camera basis and gives it to the controller as a quaternion. The camera
// looks along its own -z, so z runs from the target to the position. Crossing z with x again makes
// y perpendicular to both, even when the given up is slanted.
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
    if (!mController)
        return;
    // The orbit style keeps its target in a project without photographs or
    // clouds (meshes alone): it turns about what the view looks at, instead
    // of pulling the camera back towards the old target.
    mController->setTarget(target);
    mController->setCameraPose(position, q);
}

// Each vector votes for the one of six directions with the largest dot product, and the index with
// the most votes wins. With up = +Z and left = -X, (0.6, 0, 0.8) scores 0.8 for up and 0.6 for
// -left, so index 0 gets the vote. Both comparisons are strict, so ties go to the lower index, and
// an empty list gives 0. resetView's switch relies on this order.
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
    if (!document || getNumberOfCameras(*document, false) < 1) {
        // Above and in front of what the project holds, far enough to see
        // all of it: the unit box at the origin gives one grid size up and
        // two in front of the origin.
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        double e = g;
        heldRegion(centre, e);
        // With the default grid of 50 and a unit box of side 2, e stays 50. On the fallback axes
        // the camera then stands at (0, 100, 50) and looks at the origin.
        e = std::max(g, e);
        lookAt(centre + u * e - b * (2.0 * e), centre, u);
        return;
    }
    const OgreScene* scene = mDocument->ogreScene();
    const Eigen::Quaterniond q = scene ? scene->worldOrientation() : Eigen::Quaterniond::Identity();
    std::vector<Eigen::Vector3d> towards;
    for (const WorkspaceCameraPtr& camera : document->getCameras(false)) {
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        // The third row is read below, so a camera without a matrix of at least 3 x 3 has no vote.
        // If all are skipped, the view from above is chosen.
        if (!engine || engine->getProjectionMatrix().rows() < 3 || engine->getProjectionMatrix().cols() < 3)
            continue;
        // The first three entries of a projection matrix's third row lie along the viewing axis.
        // Negated, they point from the scene back to the camera, and q turns them into the render
        // world, where u, b and l are given.
        const Eigen::Vector3d row = engine->getProjectionMatrix().block<1, 3>(2, 0).transpose();
        towards.push_back(normalisedIfLong(q * -row));
    }
    // The standard view of that side, far enough to show the whole box.
    switch (dominantDirection(towards, u, b, l)) {
    case 0: standardView(u, b, true); break;
    case 1: standardView(-u, -b, true); break;
    case 2: standardView(b, u, true); break;
    case 3: standardView(-b, u, true); break;
    case 4: standardView(l, u, true); break;
    default: standardView(-l, u, true); break;
    }
}

// Prefers the box around the geometry the document holds, then the workspace box. With neither,
// both arguments keep the values the caller put in, so they must be set beforehand.
void Viewport::heldRegion(Eigen::Vector3d& centre, double& side) const
{
    const WorkspaceDocument* document = mDocument ? mDocument->document() : nullptr;
    const OgreScene* scene = mDocument ? mDocument->ogreScene() : nullptr;
    if (const std::optional<WorkspaceBox> held = document && scene ? heldGeometryBox(*document) : std::nullopt) {
        const Eigen::Affine3d world(scene->worldTransform());
        centre = world * held->centre;
        // The length of one column stands for the scale of the whole transform, so this relies on
        // uniform scaling. With scale 2 and a largest half extent of 5, the side is 20.
        side = 2.0 * world.linear().col(0).norm() * held->halfExtents.maxCoeff();
        return;
    }
    if (const BoundingBoxRenderObject* box = mDocument ? mDocument->boxEditor().object() : nullptr) {
        centre = box->derivedPosition();
        side = 2.0 * box->derivedScale().cwiseAbs().maxCoeff();
    }
}

void Viewport::setCameraTarget(const Eigen::Vector3d& worldPosition)
{
    if (mController)
        mController->setTarget(worldPosition);
}

void Viewport::clearCurrentCamera() { setCurrentCamera(nullptr); }

void Viewport::setFrustumOf(WorkspaceCamera* camera, bool visible)
{
    CameraRenderObject* object = camera && mDocument ? mDocument->scene().cameraRenderObject(camera) : nullptr;
    if (!object)
        return;
    object->setFrustumVisible(visible);
    object->update(true);
}

// Makes the given camera current and moves the view to its pose; null only clears the current one.
// The previous camera gets its frustum back first, while the pointer to it is still at hand.
void Viewport::setCurrentCamera(WorkspaceCamera* camera)
{
    if (mCurrentCamera)
        setFrustumOf(mCurrentCamera, true);
    mCurrentCamera = camera;
    if (!camera || !mController)
        return;
    // The photograph's pose as its render object draws it; a camera
    // without one is only recorded.
    CameraRenderObject* object = mDocument ? mDocument->scene().cameraRenderObject(camera) : nullptr;
    if (!object)
        return;
    // The view is about to stand at this camera's position, where its own frustum would be in the
    // picture.
    setFrustumOf(camera, false);
    mController->animateTo(object->derivedPosition(), object->derivedOrientation().normalized(), 0.0f, true);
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
    mVideoFrame = 0;
    mVideoTime = 0.0;
    // The frame count is fixed here from the animation's duration, and renderVideoFrame and
    // isRecordingVideo both count against it.
    mVideoFrames = mController ? videoFrameCount(mController->animationDuration(), frameTime) : 0;
    if (mController)
        mController->startKeyPointRecording(true);
}

int Viewport::videoFrameCount(float duration, float frameTime)
{
    // Written as negated comparisons so that NaN also ends up here and gives a single frame.
    if (!(frameTime > 0.0f) || !(duration > 0.0f))
        return 1;
    // One frame for each started step plus a closing one: 1 s at 0.25 s per frame gives 4 + 1 = 5.
    return int(std::ceil(duration / frameTime)) + 1;
}

void Viewport::renderVideoFrame()
{
    // Each frame at its own time on the timeline, not at a sum of steps: a
    // step rounded in float would add or drop the last frame.
    if (mController && mVideoFrame < mVideoFrames) {
        const double duration = mController->animationDuration();
        // In that example the frames fall at 0, 0.25, 0.5 and 0.75 s, and the last at 1.25 s.
        // Going one step past the end makes sure the animation reaches its final pose in spite of
        // rounding.
        const double time = mVideoFrame + 1 < mVideoFrames ? std::min(duration, double(mVideoFrameTime) * mVideoFrame)
                                                           : duration + double(mVideoFrameTime);
        // The controller takes a step, not a time, so the difference from the previous frame's
        // time is passed.
        mController->stepAnimation(time - mVideoTime);
        mVideoTime = time;
        ++mVideoFrame;
    }
    renderFrame();
}

bool Viewport::isRecordingVideo() const
{
    return mVideoFrameTime > 0.0f && mController && mVideoFrame < mVideoFrames && mController->isAnimating();
}

void Viewport::stopCameraAnimation()
{
    // A zero frame time is what makes isRecordingVideo false, whatever the controller does next.
    mVideoFrameTime = 0.0f;
    mVideoFrame = mVideoFrames = 0;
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
    // Keeps the window's background colour but makes it transparent, so that an image grabbed with
    // alpha can show empty areas as such.
    background.a = 0.0f;
    mCapture->start(mController->camera(), width, height, background);
}

void Viewport::stopRenderToTexture()
{
    mCapture->stop();
    // The capture works with the controller's own camera, so its aspect ratio is set back to the
    // window's. A window of zero height is left out to avoid dividing by it.
    if (mController && mWindow && mWindow->getHeight() > 0)
        mController->camera()->setAspectRatio(float(mWindow->getWidth()) / float(mWindow->getHeight()));
}

bool Viewport::isRenderingToTexture() const { return mCapture->isRunning(); }

QImage Viewport::grabImage(bool keepAlpha) const
{
    VESK_CHECK(mCapture->isRunning(), QImage(), "Render to texture not started");
    return mCapture->grabImage(keepAlpha);
}

// Records the visibility of each camera object and hides it, then shows the current one without
// its frustum. renderFrame pairs it with restoreCameraVisibility, which must follow before the
// next call, because that call starts by clearing the record.
void Viewport::hideOtherCameras()
{
    mSavedCameraVisibility.clear();
    if (!mDocument)
        return;
    for (AbstractRenderObject* object : mDocument->scene().renderObjects()) {
        if (object->type() != RenderObjectType::Camera)
            continue;
        mSavedCameraVisibility[object] = object->isVisible();
        object->setVisible(false);
    }
    if (CameraRenderObject* object = mDocument->scene().cameraRenderObject(mCurrentCamera)) {
        object->setVisible(true);
        object->setFrustumVisible(false);
        object->update(true);
    }
}

void Viewport::restoreCameraVisibility()
{
    if (!mDocument)
        return;
    // Only the objects that still exist.
    for (AbstractRenderObject* object : mDocument->scene().renderObjects()) {
        // The map is searched by the live objects' addresses and its own keys are never
        // dereferenced, so an object deleted in between does no harm.
        auto it = mSavedCameraVisibility.find(object);
        if (it != mSavedCameraVisibility.end())
            object->setVisible(it->second);
    }
    mSavedCameraVisibility.clear();
    setFrustumOf(mCurrentCamera, true);
}

// Adjusts the gizmo, control points and distance labels to the camera. It has to run after the
// camera has moved and before drawing, or they would lag one frame behind.
void Viewport::adaptObjectsToCamera()
{
    if (!mDocument || !mController)
        return;
    Ogre::Camera* camera = mController->camera();
    if (TransformsRenderTool* gizmo = mDocument->transformsTools().tool())
        gizmo->scaleToCamera(camera);
    if (auto* points = dynamic_cast<ControlPointsRenderObject*>(mDocument->displayAid(RenderObjectType::ControlPoints)))
        points->scaleAllToScreen(camera);
    if (auto* distances = dynamic_cast<DistancesRenderObject*>(mDocument->displayAid(RenderObjectType::Distances)))
        distances->updateLabelsForCamera(camera);
}

void Viewport::renderFrame()
{
    // A window of 100 pixels or less either way draws nothing, and this also holds back a running
    // texture capture.
    if (!mWindow || mWindow->getWidth() <= 100 || mWindow->getHeight() <= 100)
        return;
    adaptObjectsToCamera();
    if (mCurrentCamera)
        hideOtherCameras();
    if (mReferenceSystemOverlay)
        mReferenceSystemOverlay->update();
    // A running capture takes the frame instead of the window, so the window keeps its last
    // picture until the capture stops.
    if (mCapture->isRunning())
        mCapture->renderFrame();
    else
        mWindow->update(true);
    if (mCurrentCamera)
        restoreCameraVisibility();
}
