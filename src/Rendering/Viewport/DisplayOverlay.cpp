/*
 * Turns widget pixels into line sections on one manual object that is shown through its own
 * viewport over the target. The constructor builds the scene, drawPolyline converts each point
 * with deviceCoordinates and appends a section, and clear drops all sections. The stored widget
 * size links resize to the conversion, so it must be current before anything is drawn.
 */
#include "Rendering/Viewport/DisplayOverlay.h"

#include <OgreCamera.h>
#include <OgreManualObject.h>
#include <OgreRenderTarget.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

#include "Rendering/Viewport/OverlayScene.h"

DisplayOverlay::DisplayOverlay(const std::string& name, Ogre::RenderTarget* target) : mTarget(target)
{
    mSceneManager = OverlayScene::createSceneManager(name);
    // Leaves the canvas and viewport null, which the other methods check, so later drawing calls
    // do nothing.
    if (!mSceneManager || !target)
        return;
    mMaterial = OverlayScene::createMaterial(name, "_Material");
    mMaterial->setDepthCheckEnabled(false);
    mMaterial->setDepthWriteEnabled(true);
    // At least one pixel each way, because deviceCoordinates divides by both.
    mWidth = std::max(1u, target->getWidth());
    mHeight = std::max(1u, target->getHeight());

    mCamera = mSceneManager->createCamera(name + "_Camera");
    Ogre::SceneNode* root = mSceneManager->getRootSceneNode();
    Ogre::SceneNode* cameraNode = root->createChildSceneNode();
    cameraNode->attachObject(mCamera);
    cameraNode->setPosition(0, 0, 3);
    cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    mViewport = target->addViewport(mCamera, kZOrder, 0.0f, 0.0f, 1.0f, 1.0f);
    mViewport->setBackgroundColour(Ogre::ColourValue(1, 1, 1, 1));
    mViewport->setShadowsEnabled(false);
    mViewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
    mViewport->setOverlaysEnabled(false);
    mCamera->setProjectionType(Ogre::PT_PERSPECTIVE);
    mCamera->setNearClipDistance(0.1f);
    mCamera->setFarClipDistance(100.0f);
    if (mViewport->getActualHeight() > 0)
        mCamera->setAspectRatio(Ogre::Real(mViewport->getActualWidth()) / Ogre::Real(mViewport->getActualHeight()));

    mCanvas = mSceneManager->createManualObject(name + "_ManualObject");
    mCanvas->setDynamic(false);
    mCanvas->setRenderQueueGroup(100);
    // With identity view and projection the vertices bypass the camera, so its pose and aspect
    // ratio do not move the lines.
    mCanvas->setUseIdentityProjection(true);
    mCanvas->setUseIdentityView(true);
    root->createChildSceneNode()->attachObject(mCanvas);
}

DisplayOverlay::~DisplayOverlay()
{
    // Detached first, since the viewport still refers to a camera owned by the scene manager
    // destroyed next.
    if (mTarget && mViewport)
        mTarget->removeViewport(mViewport->getZOrder());
    OverlayScene::destroySceneManager(mSceneManager);
    OverlayScene::removeMaterial(mMaterial);
}

void DisplayOverlay::clear()
{
    if (mCanvas)
        mCanvas->clear();
}

Ogre::Vector3 DisplayOverlay::deviceCoordinates(const Eigen::Vector2d& pixel) const
{
    // Pixel y grows downwards and device y upwards, hence the flipped sign. In an 800 x 600
    // widget, pixel (200, 150) becomes (-0.5, 0.5).
    return Ogre::Vector3(Ogre::Real(2.0 * pixel.x() / double(mWidth) - 1.0),
                         Ogre::Real(1.0 - 2.0 * pixel.y() / double(mHeight)), -0.5f);
}

void DisplayOverlay::drawPolyline(const std::vector<Eigen::Vector2d>& points, const Ogre::ColourValue& colour,
                                  bool strip)
{
    if (!mCanvas || points.size() < 2)
        return;
    mCanvas->begin(mMaterial->getName(),
                   strip ? Ogre::RenderOperation::OT_LINE_STRIP : Ogre::RenderOperation::OT_LINE_LIST,
                   Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // A line list needs whole pairs, so an odd last point is dropped: five points draw two
    // segments.
    const std::size_t count = strip ? points.size() : points.size() - points.size() % 2;
    for (std::size_t i = 0; i < count; ++i) {
        mCanvas->position(deviceCoordinates(points[i]));
        mCanvas->colour(colour);
    }
    // Never culled: the positions are device coordinates.
    mCanvas->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    mCanvas->end();
}

void DisplayOverlay::drawRectangle(double x1, double y1, double x2, double y2, const Ogre::ColourValue& colour)
{
    // The first corner is repeated because a strip does not close itself; five points give four
    // edges.
    drawPolyline({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}, colour, true);
}

void DisplayOverlay::resize(unsigned width, unsigned height)
{
    // Affects only sections drawn from now on. Existing ones keep their device coordinates and so
    // stretch with the viewport until they are cleared and redrawn.
    mWidth = std::max(1u, width);
    mHeight = std::max(1u, height);
    if (!mViewport)
        return;
    mViewport->setDimensions(0.0f, 0.0f, 1.0f, 1.0f);
    if (height != 0)
        mCamera->setAspectRatio(Ogre::Real(width) / Ogre::Real(height));
}
