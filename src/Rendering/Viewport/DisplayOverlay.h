#pragma once
// A layer over the whole 3-D view on which the selection tools draw their
// lasso polygons and rubber-band rectangles in widget pixels: one canvas
// drawn in normalised device coordinates (identity view and projection),
// its sections kept until clear. It has its own scene manager, camera and
// viewport (Z-order 3, clearing only depth) on the view's render window.
// GUI thread only.
#include <string>
#include <vector>

#include <Eigen/Core>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

class DisplayOverlay {
public:
    static constexpr int kZOrder = 3;

    // Builds everything on the target at once; the widget size is the
    // target's until resize.
    DisplayOverlay(const std::string& name, Ogre::RenderTarget* target);
    // Removes its viewport, its scene and its material.
    ~DisplayOverlay();
    DisplayOverlay(const DisplayOverlay&) = delete;
    DisplayOverlay& operator=(const DisplayOverlay&) = delete;

    void clear();
    // Appends one section: a strip through the points, or independent
    // segments of two points each; fewer than two points draw nothing.
    void drawPolyline(const std::vector<Eigen::Vector2d>& points, const Ogre::ColourValue& colour, bool strip);
    // A closed strip through the four corners.
    void drawRectangle(double x1, double y1, double x2, double y2, const Ogre::ColourValue& colour);
    // The render widget's size in pixels; the viewport covers the window.
    void resize(unsigned width, unsigned height);

    // A widget pixel in normalised device coordinates (z -0.5).
    Ogre::Vector3 deviceCoordinates(const Eigen::Vector2d& pixel) const;

    Ogre::Viewport* viewport() const { return mViewport; }
    Ogre::ManualObject* canvas() const { return mCanvas; }
    Ogre::SceneManager* sceneManager() const { return mSceneManager; }
    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }

private:
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::MaterialPtr mMaterial;
    Ogre::Viewport* mViewport = nullptr;
    Ogre::ManualObject* mCanvas = nullptr;
    Ogre::Camera* mCamera = nullptr;
    Ogre::RenderTarget* mTarget = nullptr;
    unsigned mWidth = 1;
    unsigned mHeight = 1;
};

// The name the selection tools use for it.
using ScreenOverlay = DisplayOverlay;
