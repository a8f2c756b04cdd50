/*
 * Builds a small separate scene with an axis triad, a unit label and a timed message line, and
 * draws it through two extra viewports on a shared render target. The constructor makes the scene
 * manager, material and timer; the visible contents come from createViewport, and before it
 * succeeds the other calls store values or return early. After that, update turns the triad from
 * the orientation source and resize converts pixel sizes into relative rectangles for both
 * viewports. Visibility cascades from the root node, so setVisible has to bring the message line
 * back in step with its timer.
 */
#include "Rendering/Viewport/ReferenceSystemOverlay.h"

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreManualObject.h>
#include <OgreRenderTarget.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include <QTimer>

#include "Rendering/MovableText.h"
#include "Rendering/Viewport/OverlayScene.h"
#include "VeskCore/Logger.h"


ReferenceSystemOverlay::ReferenceSystemOverlay(const std::string& name) : mName(name)
{
    mSceneManager = OverlayScene::createSceneManager(name);
    mMaterial = OverlayScene::createMaterial(name, "_AxeMaterial");
    mMaterial->setDepthCheckEnabled(true);
    mMaterial->setDepthWriteEnabled(true);
    mMessageTimer = std::make_unique<QTimer>();
    mMessageTimer->setSingleShot(true);
    mMessageTimer->setInterval(kMessageMilliseconds);
    // The timer is also the context object of the connection, so the connection ends with the
    // timer and the captured this is not used after that.
    QObject::connect(mMessageTimer.get(), &QTimer::timeout, mMessageTimer.get(), [this] { messageTimeout(); });
}

ReferenceSystemOverlay::~ReferenceSystemOverlay()
{
    // Teardown goes from users to owners: the texts leave their nodes, the viewports leave the
    // target while their cameras still exist, and the scene manager goes after both. A text reset
    // later would reach for a node that is already destroyed.
    mMessageTimer->stop();
    // The texts detach themselves from their nodes.
    mUnitText.reset();
    mMessageText.reset();
    for (auto& label : mLabels)
        label.reset();
    // removeViewport takes a Z-order, not a pointer, so each viewport must keep a Z-order that is
    // unique on the target.
    if (mTarget && mMessageViewport)
        mTarget->removeViewport(mMessageViewport->getZOrder());
    if (mTarget && mViewport)
        mTarget->removeViewport(mViewport->getZOrder());
    OverlayScene::destroySceneManager(mSceneManager);
    OverlayScene::removeMaterial(mMaterial);
}

bool ReferenceSystemOverlay::createViewport(Ogre::RenderTarget* target, int zOrder)
{
    if (!target || !mSceneManager || mViewport)
        return false;
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    std::unique_ptr<Rendering::MovableText> labels[3], unit, message;
    // Letters, directions and colours share the order X, Z, Y. Index 1 is therefore the blue Z
    // axis in each of the arrays, and also in label(1).
    const char* const letters[3] = {"X", "Z", "Y"};
    const std::string textName = "ReferenceOverlay_ReferenceSystemText";
    const Ogre::ColourValue hidden(1, 1, 1, 0);
    // All five texts are built in locals before a member is set or a node is made. If one throws
    // an Ogre exception, the locals free themselves, mViewport stays null and createViewport can
    // be called again.
    try {
        for (int i = 0; i < 3; ++i)
            labels[i] = std::make_unique<Rendering::MovableText>(textName, letters[i], OverlayScene::kFontName, 1.0,
                                                                 Ogre::ColourValue::White);
        unit = std::make_unique<Rendering::MovableText>(textName, "unit", OverlayScene::kFontName, 1.0, hidden);
        message = std::make_unique<Rendering::MovableText>("ReferenceOverlay_PopupText", "message",
                                                           OverlayScene::kFontName, 1.0, hidden);
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine("Warning: the reference-system overlay has no font: ", e.getDescription());
        return false;
    }

    mCamera = mSceneManager->createCamera(mName + "_Camera");
    Ogre::SceneNode* cameraNode = root->createChildSceneNode();
    cameraNode->attachObject(mCamera);
    cameraNode->setPosition(0, 0, 4);
    cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    mTarget = target;
    mViewport = target->addViewport(mCamera, zOrder, 0.0f, 0.0f, 1.0f, 1.0f);
    mViewport->setBackgroundColour(Ogre::ColourValue(1, 1, 1, 1));
    mViewport->setShadowsEnabled(false);
    // Colour is kept so that the 3-D view shows behind the triad. Clearing depth stops nearer
    // objects of that view from hiding it, while the axes still test depth among themselves.
    mViewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
    mViewport->setOverlaysEnabled(false);
    mCamera->setProjectionType(Ogre::PT_PERSPECTIVE);
    mCamera->setNearClipDistance(0.01f);
    mCamera->setFarClipDistance(100.0f);
    if (mViewport->getActualHeight() > 0)
        mCamera->setAspectRatio(Ogre::Real(mViewport->getActualWidth()) / Ogre::Real(mViewport->getActualHeight()));

    mAxesNode = root->createChildSceneNode(Ogre::Vector3::ZERO);
    const Ogre::Vector3 directions[3] = {Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_Y};
    const Ogre::ColourValue colours[3] = {Ogre::ColourValue(1, 0, 0, 1), Ogre::ColourValue(0, 0, 1, 1),
                                          Ogre::ColourValue(0, 1, 0, 1)};
    for (int i = 0; i < 3; ++i) {
        Ogre::ManualObject* axis = mSceneManager->createManualObject();
        mAxesNode->attachObject(axis);
        axis->begin(mMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST,
                    Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        axis->position(Ogre::Vector3::ZERO);
        axis->colour(colours[i]);
        axis->position(directions[i]);
        axis->colour(colours[i]);
        axis->end();
        mAxes[std::size_t(i)] = axis;

        labels[i]->setOffset(Ogre::Vector3(0.15f, 0.0f, 0.15f));
        // The label hangs on the axes node, 0.3 beyond the tip of its unit-long line, so it moves
        // with the axis when update turns the node.
        Ogre::SceneNode* node = mAxesNode->createChildSceneNode(directions[i] * 1.3f);
        node->setScale(0.4f, 0.4f, 1.0f);
        node->attachObject(labels[i].get());
        mLabelNodes[std::size_t(i)] = node;
        mLabels[std::size_t(i)] = std::move(labels[i]);
    }

    // A child of the root, not of the axes node, so the unit keeps its place below left of the
    // triad while the axes turn.
    mUnitNode = root->createChildSceneNode(Ogre::Vector3(-1.0f, -1.0f, 0.0f));
    mUnitNode->setScale(0.45f, 0.45f, 1.0f);
    mUnitText = std::move(unit);
    // Nodes only refer to the texts; the unique_ptr members own them, which is why the
    // destructor's order matters.
    mUnitNode->attachObject(mUnitText.get());

    // The message, far from the triad, seen by its own camera: an
    // orthographic window of one unit per strip height, the text's left edge
    // at the strip's.
    const Ogre::Vector3 messageAnchor(0.0f, -100.0f, 0.0f);
    mMessageNode = root->createChildSceneNode(messageAnchor);
    mMessageNode->setScale(0.55f, 0.55f, 1.0f);
    mMessageText = std::move(message);
    mMessageNode->attachObject(mMessageText.get());
    mMessageNode->setVisible(false);
    const float stripWidth = float(kMessageWidth) / float(kMessageHeight);
    mMessageCamera = mSceneManager->createCamera(mName + "_MessageCamera");
    Ogre::SceneNode* messageCameraNode =
        root->createChildSceneNode(messageAnchor + Ogre::Vector3(0.5f * stripWidth - 0.4f, 0.0f, 4.0f));
    messageCameraNode->attachObject(mMessageCamera);
    mMessageCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    mMessageCamera->setNearClipDistance(0.01f);
    mMessageCamera->setFarClipDistance(100.0f);
    mMessageCamera->setAspectRatio(stripWidth);
    mMessageCamera->setOrthoWindow(stripWidth, 1.0f);
    mMessageViewport = target->addViewport(mMessageCamera, kMessageZOrder, 0.0f, 0.0f, 1.0f, 1.0f);
    mMessageViewport->setBackgroundColour(Ogre::ColourValue(1, 1, 1, 1));
    mMessageViewport->setShadowsEnabled(false);
    mMessageViewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
    mMessageViewport->setOverlaysEnabled(false);
    // Both viewports were added over the full target; this call shrinks them to the corner
    // rectangle and the strip.
    resize(target->getWidth(), target->getHeight());
    update();
    return true;
}

void ReferenceSystemOverlay::setVisible(bool visible)
{
    if (!mSceneManager)
        return;
    // The cascade reaches the message node too. Without the check below, showing the overlay would
    // bring back a message whose time has run out.
    mSceneManager->getRootSceneNode()->setVisible(visible, true);
    // The message line shows only while its time runs.
    if (visible && mMessageNode && !mMessageTimer->isActive())
        mMessageNode->setVisible(false);
}

// The first label stands for the whole triad, since setVisible changes all the labels together.
bool ReferenceSystemOverlay::isVisible() const { return mLabels[0] && mLabels[0]->isVisible(); }

bool ReferenceSystemOverlay::isMessageVisible() const { return mMessageText && mMessageText->isVisible(); }

void ReferenceSystemOverlay::setSize(unsigned width, unsigned height)
{
    // At least one pixel each way, because resize divides the width by the height for the aspect
    // ratio.
    mWidth = width == 0 ? 1 : width;
    mHeight = height == 0 ? 1 : height;
}

void ReferenceSystemOverlay::setCorner(unsigned corner)
{
    mCorner = corner <= BottomRight ? corner : unsigned(BottomLeft);
    // This also applies a size stored earlier by setSize. Before createViewport there is no
    // target, and the corner waits for the resize made there.
    if (mTarget)
        resize(mTarget->getWidth(), mTarget->getHeight());
}

// Viewport rectangles are fractions of the window, so they must be worked out again whenever the
// window changes, to keep a fixed pixel size. For 100 x 100 at the bottom left of a 1000 x 500
// window, w is 0.1 and h is 0.2, giving the rectangle (0, 0.8, 0.1, 0.2). A zero window size
// leaves the old rectangles.
void ReferenceSystemOverlay::resize(unsigned windowWidth, unsigned windowHeight)
{
    if (!mViewport || windowWidth == 0 || windowHeight == 0)
        return;
    const float w = float(mWidth) / float(windowWidth);
    const float h = float(mHeight) / float(windowHeight);
    const bool right = mCorner == TopRight || mCorner == BottomRight;
    const bool bottom = mCorner == BottomLeft || mCorner == BottomRight;
    mViewport->setDimensions(right ? 1.0f - w : 0.0f, bottom ? 1.0f - h : 0.0f, w, h);
    mCamera->setAspectRatio(Ogre::Real(mWidth) / Ogre::Real(mHeight));
    // The message strip beside the square, along its bottom (top corners:
    // its top), towards the middle of the window.
    if (mMessageViewport) {
        const float mw = float(kMessageWidth) / float(windowWidth);
        const float mh = float(kMessageHeight) / float(windowHeight);
        // In the same 1000 x 500 window the strip is 0.4 by 0.06. It starts at 0.1 beside a left
        // corner and at 1 - 0.1 - 0.4 = 0.5 beside a right one.
        const float left = right ? 1.0f - w - mw : w;
        const float top = bottom ? 1.0f - mh : 0.0f;
        mMessageViewport->setDimensions(left, top, mw, mh);
    }
}

std::string ReferenceSystemOverlay::unitCaption(const std::string& unit)
{
    if (unit == "m")
        return "meters";
    if (unit == "km")
        return "kilometers";
    if (unit == "mm")
        return "millimeters";
    if (unit == "ft")
        return "feet";
    return unit;
}

void ReferenceSystemOverlay::setUnit(const std::string& unit)
{
    if (!mUnitText)
        return;
    mUnitText->setCaption(unitCaption(unit));
    // The text was created with zero alpha, so it first becomes readable here.
    mUnitText->setTextColour(Ogre::ColourValue(1.0f, 1.0f, 1.0f, 0.8f));
    update();
}

void ReferenceSystemOverlay::showMessage(const std::string& text)
{
    if (!mMessageText)
        return;
    mSceneManager->getRootSceneNode()->setVisible(true, true);
    mMessageText->setCaption(text);
    mMessageText->setVisible(true);
    mMessageText->setTextColour(Ogre::ColourValue(0.5f, 0.7f, 1.0f, 0.8f));
    mMessageNode->setVisible(true);
    // Starting a running timer restarts it, so a message that replaces another gets its full time.
    mMessageTimer->start();
}

void ReferenceSystemOverlay::messageTimeout()
{
    // The node is hidden before the callback runs, so a frame requested there is drawn without the
    // message.
    if (mMessageNode)
        mMessageNode->setVisible(false);
    if (mMessageGone)
        mMessageGone();
}

void ReferenceSystemOverlay::update()
{
    if (!mAxesNode)
        return;
    Eigen::Quaterniond camera = Eigen::Quaterniond::Identity(), workspace = Eigen::Quaterniond::Identity();
    if (mOrientationSource)
        mOrientationSource(camera, workspace);
    // The inverse camera rotation brings the workspace axes into camera space, as this overlay's
    // own camera never turns. With the camera turned 90 degrees about Z and an identity workspace,
    // the result is -90 degrees about Z, and the X axis points down on the screen.
    Eigen::Quaterniond q = camera.normalized().conjugate() * workspace.normalized();
    q.normalize();
    mAxesNode->setOrientation(Ogre::Quaternion(Ogre::Real(q.w()), Ogre::Real(q.x()), Ogre::Real(q.y()),
                                               Ogre::Real(q.z())));
}
