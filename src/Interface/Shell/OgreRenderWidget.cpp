/*
 * Connects a native Qt widget to a render window and turns Qt's input events into calls on the
 * document's camera controller, box editor, gizmo tools and picker. The viewport is made late,
 * once there is a document with a scene and the widget is visible; until then controller() and
 * viewport() return null and the input handlers do no more than tidy up. A mouse press decides
 * what is dragged, and the move and release handlers follow the flags it set. event() and the
 * application-wide filter only ask for a frame, while a size update may draw at once.
 */
#include "Interface/Shell/OgreRenderWidget.h"

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreViewport.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "Commands/BoundingBoxTransformCommand.h"
#include "Interface/Shell/ExposeWatch.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/CameraSpeedKeys.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Workspace/ApplicationContext.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/Viewport/Viewport.h"
#include "Rendering/RenderObjectType.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

constexpr int kTypedNumberDelay = 200; // ms after the last digit

CameraSpeedKeys::Range settingRange(const SettingsQt* store, const char* key, double minimum,
                                    double maximum)
{
    CameraSpeedKeys::Range range{minimum, maximum};
    if (store) {
        double low = 0.0, high = 0.0;
        if (store->getRange("Rendering", key, low, high))
            range = {low, high};
    }
    return range;
}

} // namespace

OgreRenderWidget::OgreRenderWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("Interface/OgreRenderWidget");
    // The native window gives winId() a handle of this widget's own to hand to OGRE. The paint
    // attributes, together with the null paintEngine(), keep Qt from filling or painting over what
    // OGRE draws.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoChildEventsForParent);
    // Without tracking, Qt sends moves only while a button is down, and the hover marking in
    // mouseMoveEvent would not run.
    setAttribute(Qt::WA_MouseTracking);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    mKeyTimer = new QTimer(this);
    mKeyTimer->setObjectName("TypedNumberTimer");
    mKeyTimer->setSingleShot(true);
    mKeyTimer->setInterval(kTypedNumberDelay);
    connect(mKeyTimer, &QTimer::timeout, this, &OgreRenderWidget::keyTimerTimeout);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

OgreRenderWidget::~OgreRenderWidget()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    // A box command is still owned here when the widget goes in mid-drag; one that was pushed has
    // already been cleared from the member.
    delete mPendingBoxCommand;
}

bool OgreRenderWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::FocusOut:
        if (mDocument)
            mDocument->viewport().requestFrame();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Watches events of the whole application and swallows none. Releases and wheel turns count
// wherever they happen, since they may change what is shown; presses, moves and key presses count
// only on this widget, so moving the mouse over a dock requests no frame.
bool OgreRenderWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Seen before the view's own filters (the tools'): the frame is drawn
    // at the next render tick, after the input took effect.
    bool due = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        due = true;
        break;
    // A window that closes over the view (a progress window, a box)
    // uncovers it: OGRE's own child window gets no paint from Qt, so the
    // area would stay black until the next frame.
    case QEvent::Hide:
        due = watched != this && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        break;
    // The pointer entering or leaving changes nothing drawn (the tools
    // change the cursor): on a large scene it drew the whole frame again.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
        due = watched == this;
        break;
    default:
        break;
    }
    if (due && mDocument)
        mDocument->viewport().requestFrame();
    return QWidget::eventFilter(watched, event);
}

// Clearing the request flag allows another attempt at a viewport when none exists yet; a hidden
// widget makes it later, from showEvent or paintEvent.
void OgreRenderWidget::setRenderDocument(RenderDocument* document)
{
    mDocument = document;
    mViewportRequested = false;
    if (isVisible())
        ensureViewport();
}

RenderDocument* OgreRenderWidget::renderDocument() const { return mDocument; }

void OgreRenderWidget::setCameraWorkflow(CameraWorkflow* workflow) { mCameraWorkflow = workflow; }

// Forwards the controller's animation signals as the widget's own. The previous controller is
// disconnected first, or its animations would still be reported after the change; null just
// detaches.
void OgreRenderWidget::setCameraController(OgreCameraController* controller)
{
    if (mCameraController) {
        disconnect(mCameraController, &OgreCameraController::animationStarted, this,
                   &OgreRenderWidget::cameraAnimationStarted);
        disconnect(mCameraController, &OgreCameraController::animationStopped, this,
                   &OgreRenderWidget::cameraAnimationStopped);
    }
    mCameraController = controller;
    if (controller) {
        connect(controller, &OgreCameraController::animationStarted, this, &OgreRenderWidget::cameraAnimationStarted);
        connect(controller, &OgreCameraController::animationStopped, this, &OgreRenderWidget::cameraAnimationStopped);
    }
}

// Can be called any number of times: an existing render window ends it at once, and
// mViewportRequested lets createViewport run once per setRenderDocument, so a failed attempt is
// not repeated at every paint.
bool OgreRenderWidget::ensureViewport()
{
    if (mRenderWindow)
        return true;
    // OGRE needs an X window: only the xcb platform gives one.
    if (!mDocument || !mDocument->isSceneAvailable() || mViewportRequested || !isVisible() ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    mViewportRequested = true;
    // OGRE is given device pixels: a widget of 800 by 600 at a ratio of 1.5 asks for 1200 by 900.
    const qreal ratio = devicePixelRatioF();
    Viewport* view = mDocument->viewport().createViewport(static_cast<std::uint64_t>(winId()),
                                                          unsigned(width() * ratio), unsigned(height() * ratio));
    if (!view)
        return false;
    setRenderWindow(view->renderWindow());
    setCameraController(view->cameraController());
    updateRenderWindowSize();
    unsigned long window = 0;
    try {
        if (mRenderWindow)
            mRenderWindow->getCustomAttribute("WINDOW", &window);
    } catch (const std::exception&) {
        window = 0; // a render system without X windows
    }
    delete mExposeWatch;
    mExposeWatch = window ? new ExposeWatch(window, [this] {
        if (mDocument)
            mDocument->viewport().requestFrame();
    }, this) : nullptr;
    return true;
}

Viewport* OgreRenderWidget::viewport() const
{
    return mDocument && mRenderWindow ? mDocument->viewport().activeViewport() : nullptr;
}

// A non-null result implies a viewport, and so a document and a render window; the mouse handlers
// rely on this when they use mDocument unchecked.
OgreCameraController* OgreRenderWidget::controller() const { return viewport() ? mCameraController.data() : nullptr; }

// The order matters: the window is resized first, so that the viewport's actual size read for the
// aspect ratio is the new one. The height check avoids a division by zero in a collapsed widget.
void OgreRenderWidget::updateRenderWindowSize()
{
    if (!mRenderWindow || !viewport())
        return;
    const qreal ratio = devicePixelRatioF();
    mRenderWindow->resize(unsigned(width() * ratio), unsigned(height() * ratio));
    mRenderWindow->windowMovedOrResized();
    if (mRenderWindow->getNumViewports() > 0) {
        Ogre::Viewport* port = mRenderWindow->getViewport(0);
        if (port->getActualHeight() > 0 && port->getCamera())
            port->getCamera()->setAspectRatio(Ogre::Real(port->getActualWidth()) /
                                              Ogre::Real(port->getActualHeight()));
    }
    // Drawn at once at its new size, unless frames are held (a project
    // being opened): the release draws it.
    if (!mDocument || !mDocument->viewport().areFramesHeld())
        mRenderWindow->update(true);
    if (mDocument)
        mDocument->viewport().requestFrame();
}

ViewCamera::Ray OgreRenderWidget::cameraRay(double x, double y) const
{
    OgreCameraController* camera = controller();
    if (!camera)
        return ViewCamera::Ray{Eigen::Vector3d::Zero(), -Eigen::Vector3d::UnitZ()};
    return camera->cameraToViewportRay(x, y);
}

// Divides the pixel by the widget's size, both in Qt's logical units, so no pixel ratio is needed;
// max(1, ...) covers an empty widget. For workspace coordinates the ray goes through the inverse
// of the scene's world transform; without a scene the world ray is returned.
ViewCamera::Ray OgreRenderWidget::pickingRay(double x, double y, bool workspaceCoordinates) const
{
    const double w = std::max(1, width()), h = std::max(1, height());
    ViewCamera::Ray ray = cameraRay(float(x) / float(w), float(y) / float(h));
    const OgreScene* scene = mDocument ? mDocument->ogreScene() : nullptr;
    if (!workspaceCoordinates || !scene)
        return ray;
    const Eigen::Matrix4d inverse = scene->worldTransform().inverse();
    auto map = [&](const Eigen::Vector3d& p) {
        const Eigen::Vector4d q = inverse * p.homogeneous();
        return Eigen::Vector3d(q.head<3>() / q.w());
    };
    // Two points are mapped and subtracted, so translation drops out and scale stays: with a world
    // scale of 2, a direction of length 1 comes back with length 0.5.
    const Eigen::Vector3d origin = map(ray.origin);
    return ViewCamera::Ray{origin, map(ray.origin + ray.direction) - origin};
}

PickingRay OgreRenderWidget::pickingRay(double x, double y) const
{
    const ViewCamera::Ray ray = pickingRay(x, y, true);
    return PickingRay{ray.origin, ray.direction};
}

// point is written only on a hit with three coordinates; on false it keeps its old value.
bool OgreRenderWidget::pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const
{
    Eigen::VectorXd hit;
    if (!mDocument || !mDocument->picker().pick(ray, hit) || hit.size() != 3)
        return false;
    point = hit;
    return true;
}

ViewPick OgreRenderWidget::pickAt(const QPointF& position) const
{
    const ViewCamera::Ray ray = pickingRay(position.x(), position.y(), false);
    ViewPick pick;
    pick.x = position.x();
    pick.y = position.y();
    pick.origin = ray.origin;
    pick.direction = ray.direction;
    return pick;
}

void OgreRenderWidget::paintEvent(QPaintEvent* /*event*/)
{
    // Exposed: the native window exists now.
    ensureViewport();
}

void OgreRenderWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Deferred to the event loop, so that the viewport is made after Qt has finished this event.
    // With this as context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] { ensureViewport(); });
}

// Emitted again at every call while the style is 0, not just when it changes, so receivers must
// accept repeats.
void OgreRenderWidget::emitFreeLookStyle()
{
    if (OgreCameraController* camera = controller())
        if (camera->cameraStyle() == 0)
            emit styleChanged(0);
}

// Keys are ignored while the camera is animating. Otherwise the controller sees the key first, and
// the view lets go of its current camera. Keypad keys end in their own branch, so they neither
// select cameras by number nor change speeds.
void OgreRenderWidget::keyPressEvent(QKeyEvent* event)
{
    OgreCameraController* camera = controller();
    Viewport* view = viewport();
    if (!camera || !view || camera->isAnimating())
        return;
    camera->keyPressed(event);
    if (view->currentCamera())
        view->setCurrentCamera(nullptr);
    if (event->modifiers() & Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Minus: {
            // 120 is one notch of a common wheel in Qt's units, so the key acts like a single
            // wheel step.
            const int delta = event->key() == Qt::Key_Plus ? 120 : -120;
            const QPointF cursor = QCursor::pos();
            QWheelEvent wheel(cursor, cursor, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            camera->wheelMoved(&wheel);
            break;
        }
        // 1, 3 and 7: the front, the right side seen from the front (the
        // left vector's side) and the top.
        case Qt::Key_1: view->setFrontView(); break;
        case Qt::Key_3: view->setLeftView(); break;
        case Qt::Key_7: view->setUpView(); break;
        case Qt::Key_2: view->setDownView(); break;
        case Qt::Key_4: view->setLeftView(); break;
        case Qt::Key_6: view->setRightView(); break;
        case Qt::Key_8: view->setUpView(); break;
        default: break;
        }
        return;
    }
    // Each digit restarts the timer: 1 and then 2 within 200 ms select camera 12, while a longer
    // pause selects camera 1 and then camera 2.
    if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
        mTypedDigits.append(event->key());
        mKeyTimer->stop();
        mKeyTimer->start();
    }
    emitFreeLookStyle();
    applySpeedKey(*event);
}

// The ranges come from the settings store, with the limits given here as defaults. A key that
// changes nothing gives a null change and no message.
void OgreRenderWidget::applySpeedKey(const QKeyEvent& event)
{
    VeskCore::Settings* settings = mDocument ? mDocument->context().settings() : nullptr;
    OgreCameraController* camera = controller();
    if (!settings || !camera)
        return;
    const SettingsQt* store = mDocument->context().settingsStore();
    const CameraSpeedKeys keys(settingRange(store, "CameraZoomSpeed", 0.1, 5.0),
                               settingRange(store, "CameraTopSpeed", 5.0, 500.0));
    const CameraSpeedKeys::Change change =
        keys.apply(*settings, event.key(), event.modifiers() & Qt::ShiftModifier, camera->cameraStyle());
    if (change.isNull())
        return;
    if (Viewport* view = viewport())
        view->showMessage(change.message.toStdString());
}

void OgreRenderWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (OgreCameraController* camera = controller())
        camera->keyReleased(event);
}

void OgreRenderWidget::keyTimerTimeout()
{
    // The digits in typing order; a number beyond any camera index is
    // dropped.
    long long number = mTypedDigits.isEmpty() ? -1 : 0;
    // Stopping past a thousand million keeps the number far from overflow, however many digits
    // were typed.
    for (int key : mTypedDigits) {
        number = number * 10 + (key - Qt::Key_0);
        if (number > 1000000000LL)
            break;
    }
    mTypedDigits.clear();
    Viewport* view = viewport();
    WorkspaceDocument* document = mDocument ? mDocument->document() : nullptr;
    if (!view || !document || number < 0)
        return;
    // The number is a zero-based index into this list: with three cameras, 0 to 2 select one and 3
    // is ignored.
    const QVector<WorkspaceCameraPtr> cameras = document->getCameras(false);
    if (number < cameras.size())
        view->setCurrentCamera(cameras[int(number)].get());
}

// Decides what the drag moves until the release. The box wins over the gizmo, and the camera gets
// the press only when neither is hit. A press on the box without the left button sets the flag but
// starts no drag, and the camera stays still too.
void OgreRenderWidget::mousePressEvent(QMouseEvent* event)
{
    OgreCameraController* camera = controller();
    if (!camera)
        return;
    const ViewPick pick = pickAt(event->localPos());
    // A hidden box cannot be grabbed.
    BoundingBoxRenderObject* box = mDocument->boxEditor().object();
    const std::string boxHit =
        box && box->isVisible() ? box->pick(pick.origin, pick.direction, 1.0f) : std::string();
    const std::string gizmoHit = mDocument->transformsTools().handleAt(pick);
    mBoxDragging = !boxHit.empty();
    mGizmoDragging = !gizmoHit.empty();
    if (!mBoxDragging && !mGizmoDragging) {
        mCameraDragging = true;
        camera->mousePressed(event);
    } else if (mBoxDragging && (event->buttons() & Qt::LeftButton)) {
        mDocument->boxEditor().beginDrag(pick.origin, pick.direction, boxHit);
        QString text;
        switch (box->editMode()) {
        case BoundingBoxDrag::Translation: text = tr("Bounding Box Translation"); break;
        case BoundingBoxDrag::Scale: text = tr("Bounding Box Scale"); break;
        case BoundingBoxDrag::Rotation: text = tr("Bounding Box Rotation"); break;
        default: text = tr("Bounding Box Transform"); break;
        }
        // A command left from a drag that was not finished is dropped; the new one takes the box
        // as it is before any move, the state undo returns to.
        delete mPendingBoxCommand;
        mPendingBoxCommand = new BoundingBoxTransformCommand(text);
        mPendingBoxCommand->setOldTransform(mDocument->boxEditor().box());
    } else if (mGizmoDragging && (event->buttons() & Qt::LeftButton)) {
        mDocument->transformsTools().beginDrag(pick, gizmoHit);
    }
    if (Viewport* view = viewport())
        if (view->currentCamera())
            view->setCurrentCamera(nullptr);
}

void OgreRenderWidget::mouseMoveEvent(QMouseEvent* event)
{
    OgreCameraController* camera = controller();
    if (!camera)
        return;
    if (event->buttons() != Qt::NoButton) {
        if (!mBoxDragging && !mGizmoDragging) {
            camera->mouseMoved(event);
        } else if (mBoxDragging) {
            if (mPendingBoxCommand) {
                const ViewPick pick = pickAt(event->localPos());
                mDocument->boxEditor().dragTo(pick.origin, pick.direction);
            }
        } else {
            mDocument->transformsTools().drag(pickAt(event->localPos()));
        }
    } else {
        // Hover: the last camera under the mouse is marked, and the gizmo's
        // handle there lights up.
        mDocument->picker().setSelected(nullptr);
        Viewport* view = viewport();
        // No marking while the view looks through a camera. The picker is given device pixels,
        // unlike the ray in pickAt. The result of handleAt is not needed here, the call itself
        // updates the highlight. mouseDoubleClickEvent uses the camera marked here.
        if (!view || !view->currentCamera()) {
            const qreal ratio = devicePixelRatioF();
            for (AbstractRenderObject* object :
                 mDocument->picker().objectsAt(event->localPos().x() * ratio, event->localPos().y() * ratio))
                if (object->type() == RenderObjectType::Camera)
                    mDocument->picker().setSelected(object);
            mDocument->transformsTools().handleAt(pickAt(event->localPos()));
        }
    }
    emitFreeLookStyle();
}

// Turns the drag into one undo step, holding the box at the press and the box now. pushCommand
// takes the command over; without a document it is deleted here. The member is cleared before the
// push, so that the destructor or the next press cannot delete a command the widget no longer
// owns.
void OgreRenderWidget::finishBoxDrag()
{
    mDocument->boxEditor().endDrag();
    if (!mPendingBoxCommand)
        return;
    BoundingBoxTransformCommand* command = mPendingBoxCommand;
    mPendingBoxCommand = nullptr;
    command->setNewTransform(mDocument->boxEditor().box());
    if (WorkspaceDocument* document = mDocument->document()) {
        document->pushCommand(command);
        document->setChanged(true);
    } else {
        delete command;
    }
}

// The release of any button ends the drag and clears the flags. The camera hears of it only if
// mCameraDragging is still set; focusOutEvent clears that and stops the motion itself.
void OgreRenderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    OgreCameraController* camera = controller();
    if (!camera)
        return;
    if (!mBoxDragging && !mGizmoDragging) {
        if (mCameraDragging) {
            mCameraDragging = false;
            camera->mouseReleased(event);
        }
    } else if (mBoxDragging) {
        finishBoxDrag();
    } else {
        mDocument->transformsTools().endDrag();
    }
    mBoxDragging = false;
    mGizmoDragging = false;
}

// The target is the camera marked by the last hover, not a new pick. The workflow moves the view
// there first, then the view takes it as its current camera.
void OgreRenderWidget::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    Viewport* view = viewport();
    auto* object = view ? dynamic_cast<CameraRenderObject*>(mDocument->picker().selected()) : nullptr;
    if (!object || !object->workspaceCamera())
        return;
    WorkspaceCamera* workspaceCamera = object->workspaceCamera();
    if (mCameraWorkflow)
        mCameraWorkflow->moveActiveViewportToCamera(workspaceCamera);
    view->setCurrentCamera(workspaceCamera);
}

void OgreRenderWidget::wheelEvent(QWheelEvent* event)
{
    if (OgreCameraController* camera = controller())
        camera->wheelMoved(event);
}

// The key and button releases may now go to another widget, so the motion is stopped here instead
// of waiting for them.
void OgreRenderWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    mCameraDragging = false;
    if (OgreCameraController* camera = controller())
        camera->stopMotion();
    clearFocus();
}

void OgreRenderWidget::resizeEvent(QResizeEvent* event)
{
    if (Viewport* view = viewport())
        view->resize(width(), height());
    updateRenderWindowSize();
    event->accept();
}
