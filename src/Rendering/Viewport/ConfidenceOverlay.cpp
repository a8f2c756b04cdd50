/*
 * Sets up a separate small scene and shows it in its own viewport over part of a render target.
 * The constructor makes the scene manager and the material, createViewport adds the camera,
 * viewport and manual objects once, and resize then fits the viewport to the size kept by setSize.
 * The destructor takes these apart.
 */
#include "Rendering/Viewport/ConfidenceOverlay.h"

#include <OgreCamera.h>
#include <OgreManualObject.h>
#include <OgreRenderTarget.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include "Rendering/Viewport/OverlayScene.h"

ConfidenceOverlay::ConfidenceOverlay(const std::string& name) : mName(name)
{
    mSceneManager = OverlayScene::createSceneManager(name);
    mMaterial = OverlayScene::createMaterial(name, "_AxeMaterial");
    mMaterial->setDepthCheckEnabled(false);
    mMaterial->setDepthWriteEnabled(false);
}

ConfidenceOverlay::~ConfidenceOverlay()
{
    // The viewport refers to the camera, which belongs to the scene manager, so it goes before the
    // scene does. The target finds it by its Z-order.
    if (mTarget && mViewport)
        mTarget->removeViewport(mViewport->getZOrder());
    OverlayScene::destroySceneManager(mSceneManager);
    OverlayScene::removeMaterial(mMaterial);
}

bool ConfidenceOverlay::createViewport(Ogre::RenderTarget* target, int zOrder)
{
    // A second call returns false, so the camera and the objects are created only once.
    if (!target || !mSceneManager || mViewport)
        return false;
    mCamera = mSceneManager->createCamera(mName + "_Camera");
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    Ogre::SceneNode* cameraNode = root->createChildSceneNode();
    cameraNode->attachObject(mCamera);
    cameraNode->setPosition(0, 0, 3);
    cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    mTarget = target;
    mViewport = target->addViewport(mCamera, zOrder, 0.0f, 0.0f, 1.0f, 1.0f);
    mViewport->setBackgroundColour(Ogre::ColourValue(1, 1, 1, 1));
    mViewport->setShadowsEnabled(false);
    // Only depth is cleared, so the picture already in the target stays visible behind this layer
    // and the background colour is not painted.
    mViewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
    mViewport->setOverlaysEnabled(false);
    mCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    mCamera->setNearClipDistance(0.1f);
    mCamera->setFarClipDistance(100.0f);
    if (mViewport->getActualHeight() > 0)
        mCamera->setAspectRatio(Ogre::Real(mViewport->getActualWidth()) / Ogre::Real(mViewport->getActualHeight()));
    mNode = root->createChildSceneNode();
    mFrame = mSceneManager->createManualObject();
    mNode->attachObject(mFrame);
    for (Ogre::ManualObject*& bar : mBars) {
        bar = mSceneManager->createManualObject();
        mNode->attachObject(bar);
    }
    return true;
}

void ConfidenceOverlay::setSize(unsigned width, unsigned height)
{
    // Zero would give a zero divisor in the aspect ratio in resize. A new size reaches the
    // viewport only at the next resize.
    mWidth = width == 0 ? 1 : width;
    mHeight = height == 0 ? 1 : height;
}

void ConfidenceOverlay::resize(unsigned windowWidth, unsigned windowHeight)
{
    if (!mViewport || windowWidth == 0 || windowHeight == 0)
        return;
    // Dimensions are fractions of the window: 100 x 100 pixels in an 800 x 400 window give 0.125 x
    // 0.25.
    mViewport->setDimensions(0.0f, 0.0f, float(mWidth) / float(windowWidth), float(mHeight) / float(windowHeight));
    mCamera->setAspectRatio(Ogre::Real(mWidth) / Ogre::Real(mHeight));
}

void ConfidenceOverlay::setVisible(bool visible, const QList<StereoPointCloudRenderObject*>& /*clouds*/)
{
    mVisible = visible;
    // The call cascades to objects attached by now; before createViewport there are none, and only
    // the flag changes.
    if (mSceneManager)
        mSceneManager->getRootSceneNode()->setVisible(visible, true);
}
