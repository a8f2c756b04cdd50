#pragma once
// A 100 x 200 pixel layer in the top-left corner of the 3-D view meant for
// a confidence legend: a frame and 100 bars, with a scene manager, an
// orthographic camera and a viewport of its own on the view's render
// window (clearing only depth). The viewport makes it hidden and nothing
// shows it. GUI thread only.
#include <array>
#include <string>

#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>
#include <QList>

class StereoPointCloudRenderObject;

class ConfidenceOverlay {
public:
    explicit ConfidenceOverlay(const std::string& name);
    // Removes its viewport, its scene and its material.
    ~ConfidenceOverlay();
    ConfidenceOverlay(const ConfidenceOverlay&) = delete;
    ConfidenceOverlay& operator=(const ConfidenceOverlay&) = delete;

    bool createViewport(Ogre::RenderTarget* target, int zOrder);
    // Stored; 0 becomes 1.
    void setSize(unsigned width, unsigned height);
    // Only once the viewport exists: the top-left corner at the stored size.
    void resize(unsigned windowWidth, unsigned windowHeight);
    void setVisible(bool visible, const QList<StereoPointCloudRenderObject*>& clouds);
    bool isVisible() const { return mVisible; }

    Ogre::Viewport* viewport() const { return mViewport; }
    Ogre::Camera* camera() const { return mCamera; }
    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }

private:
    Ogre::Viewport* mViewport = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mNode = nullptr;
    Ogre::MaterialPtr mMaterial;
    Ogre::ManualObject* mFrame = nullptr;
    std::array<Ogre::ManualObject*, 100> mBars{};
    std::string mName;
    unsigned mWidth = 100;
    unsigned mHeight = 100;
    Ogre::Camera* mCamera = nullptr;
    Ogre::RenderTarget* mTarget = nullptr;
    bool mVisible = true;
};
