#pragma once
// The small scene drawn in one corner of a 3-D view: the X, Y and Z axes
// turned as the main camera sees the project's axes, the unit of the
// project's coordinates and a message line that shows for 1.5 s after each
// showMessage. It has its own scene manager, camera and viewport on the
// view's render window, above the 3-D view (it clears only depth). The
// message has a strip of its own beside the corner square (an orthographic
// camera on the message), so that a whole line of text fits.
// GUI thread only; needs OGRE started and the font "DefaultRenderingFont"
// loaded before createViewport.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <Eigen/Geometry>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

class QTimer;
namespace Rendering {
class MovableText;
}

class ReferenceSystemOverlay {
public:
    // Corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
    static constexpr int kMessageMilliseconds = 1500;
    // The message strip in pixels, and its Z-order (above the overlays).
    static constexpr unsigned kMessageWidth = 400;
    static constexpr unsigned kMessageHeight = 30;
    static constexpr int kMessageZOrder = 4;

    // Makes the scene manager and the material ("<name>_AxeMaterial").
    explicit ReferenceSystemOverlay(const std::string& name);
    // Removes its viewport, its scene and its material.
    ~ReferenceSystemOverlay();
    ReferenceSystemOverlay(const ReferenceSystemOverlay&) = delete;
    ReferenceSystemOverlay& operator=(const ReferenceSystemOverlay&) = delete;

    // Camera, viewport (clearing depth only) and contents on the target;
    // false when the font is missing.
    bool createViewport(Ogre::RenderTarget* target, int zOrder);
    // Shows or hides the whole overlay scene.
    void setVisible(bool visible);
    // Stored (0 becomes 1); the rectangle follows at the next resize.
    void setSize(unsigned width, unsigned height);
    // 0 to 3; any other value is the bottom-left corner. The rectangle
    // follows at once from the target's size.
    void setCorner(unsigned corner);
    void resize(unsigned windowWidth, unsigned windowHeight);
    // "m" shows "meters", "km" "kilometers", "mm" "millimeters", "ft"
    // "feet", any other text (a unit's own name) as it is.
    void setUnit(const std::string& unit);
    void showMessage(const std::string& text);
    // Turns the axes as the main camera sees the project's axes: q^-1 w for
    // the camera orientation q and the workspace orientation w from the
    // source (identity without one).
    void update();
    using OrientationSource = std::function<void(Eigen::Quaterniond& camera, Eigen::Quaterniond& workspace)>;
    void setOrientationSource(OrientationSource source) { mOrientationSource = std::move(source); }
    // Called when the message leaves on its own: the view needs a frame.
    void setMessageGone(std::function<void()> gone) { mMessageGone = std::move(gone); }
    // The message's countdown (kMessageMilliseconds, single shot).
    QTimer& messageTimer() const { return *mMessageTimer; }

    static std::string unitCaption(const std::string& unit);

    const std::string& name() const { return mName; }
    Ogre::Viewport* viewport() const { return mViewport; }
    Ogre::Viewport* messageViewport() const { return mMessageViewport; }
    Ogre::Camera* camera() const { return mCamera; }
    Ogre::SceneManager* sceneManager() const { return mSceneManager; }
    Ogre::SceneNode* axesNode() const { return mAxesNode; }
    unsigned width() const { return mWidth; }
    unsigned height() const { return mHeight; }
    unsigned corner() const { return mCorner; }
    // Null before createViewport.
    Rendering::MovableText* unitText() const { return mUnitText.get(); }
    Rendering::MovableText* messageText() const { return mMessageText.get(); }
    Rendering::MovableText* label(int axis) const { return mLabels[std::size_t(axis)].get(); }
    // Whether the triad shows, and the message line.
    bool isVisible() const;
    bool isMessageVisible() const;

private:
    void messageTimeout();
    std::function<void()> mMessageGone;

    Ogre::Viewport* mViewport = nullptr;
    Ogre::Viewport* mMessageViewport = nullptr;
    Ogre::Camera* mMessageCamera = nullptr;
    Ogre::RenderTarget* mTarget = nullptr;
    Ogre::MaterialPtr mMaterial;
    std::array<Ogre::ManualObject*, 3> mAxes{};
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::Camera* mCamera = nullptr;
    Ogre::SceneNode* mAxesNode = nullptr;
    std::string mName;
    unsigned mWidth = 50;
    unsigned mHeight = 50;
    unsigned mCorner = BottomLeft;
    Ogre::SceneNode* mUnitNode = nullptr;
    std::unique_ptr<Rendering::MovableText> mUnitText;
    std::array<Ogre::SceneNode*, 3> mLabelNodes{};
    std::array<std::unique_ptr<Rendering::MovableText>, 3> mLabels;
    Ogre::SceneNode* mMessageNode = nullptr;
    std::unique_ptr<Rendering::MovableText> mMessageText;
    std::unique_ptr<QTimer> mMessageTimer;
    OrientationSource mOrientationSource;
};
