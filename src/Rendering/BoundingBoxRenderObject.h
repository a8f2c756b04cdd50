#pragma once
// The workspace bounding box of the 3-D view: a translucent cube with a
// border, six translation handles (translation mode) or three rotation
// rings (rotation mode). Its state and the mouse editing are kept in
// doubles by BoundingBoxDrag; the OGRE nodes mirror it, the box node
// placed through the scene's RenderFrame. The camera given to setCamera
// turns the handles towards it before every frame.
//
// Calling order as for every render object; all but construction,
// destruction and editMode need the object in a scene. GUI thread only.
#include <array>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxDrag.h"

class RenderFrame;

class BoundingBoxRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    using EditMode = BoundingBoxDrag::EditMode;
    using BoxFace = BoundingBoxDrag::BoxFace;

    // The frame places the box node (project coordinates below the
    // workspace node); null: positions go to OGRE as they are.
    explicit BoundingBoxRenderObject(const RenderFrame* frame = nullptr);
    ~BoundingBoxRenderObject() override;

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    Ogre::SceneNode* sceneNode() const override { return mBoxNode; }

    // The camera whose frames turn the handles; null detaches.
    void setCamera(Ogre::Camera* camera);
    // Shows the handles facing the camera (translation mode only).
    void cameraPreRenderScene(Ogre::Camera* camera);

    const Eigen::Vector3d& position() const { return mDrag.position(); }
    void setPosition(const Eigen::Vector3d& position);
    const Eigen::Quaterniond& orientation() const { return mDrag.orientation(); }
    void setOrientation(const Eigen::Quaterniond& orientation);
    // Half-extents.
    const Eigen::Vector3d& size() const { return mDrag.size(); }
    void setSize(const Eigen::Vector3d& size);
    Eigen::Vector3d derivedPosition() const;
    Eigen::Quaterniond derivedOrientation() const;
    Eigen::Vector3d derivedScale() const;
    Eigen::Matrix4d fullTransform() const;

    int editMode() const { return mDrag.editMode(); }
    void setEditMode(int mode);
    void setBorderColour(const Ogre::ColourValue& colour);
    // The alpha becomes 0.3.
    void setBoxColour(const Ogre::ColourValue& colour);
    const Ogre::ColourValue& borderColour() const { return mBorderColour; }
    const Ogre::ColourValue& faceColour() const { return mFaceColour; }
    static const Ogre::ColourValue kHighlightColour;

    void setMaximumSize(float size);
    void setMinimumSize(float size);
    void clampSize();
    void reset();
    void applyTransform(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                        const Eigen::Vector3d& scale);
    void applyInverseTransform(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                               const Eigen::Vector3d& scale);

    // World rays (origin, direction) in the render frame's world.
    // The name of the hit object (the box for faces and handles, a ring),
    // empty when nothing is hit.
    std::string pick(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, float tubeFactor = 1.0f);
    void beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, const std::string& name);
    void dragTo(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction);
    void endDrag();
    void clearDragState();
    const BoundingBoxDrag& drag() const { return mDrag; }

    std::string manualObjectName() const;
    // Empty beyond 5 and 2.
    std::string handleName(int handle) const;
    std::string ringName(int ring) const;

    bool isRingVisible(int ring) const;
    bool isHandleVisible(int handle) const;

    static const char* const kFaceMaterial;
    static const char* const kBorderMaterial;

private:
    class CameraListener;
    void syncWorkspace() const;
    void placeNodes();
    void applyRingAndHandleVisibility(bool boxVisible);
    void drawBorder(bool redraw);
    void drawFaces(bool redraw);
    void drawRings(bool redraw);
    void drawHandles(bool redraw);

    const RenderFrame* mFrame;
    // Mutable: the world queries first copy the current workspace transform.
    mutable BoundingBoxDrag mDrag;
    Ogre::MaterialPtr mFaceMaterial, mBorderMaterial, mRingMaterial, mHandleMaterial;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mBoxNode = nullptr;
    Ogre::SceneNode* mScaledNode = nullptr;
    std::array<Ogre::SceneNode*, 3> mRingNodes{};
    std::array<Ogre::SceneNode*, 6> mHandleNodes{};
    Ogre::ManualObject* mBoxObject = nullptr;
    std::array<Ogre::ManualObject*, 3> mRings{};
    std::array<Ogre::ManualObject*, 6> mHandles{};
    Ogre::ColourValue mBorderColour{0, 0, 1, 1};
    Ogre::ColourValue mFaceColour{1, 0.3f, 0.3f, 0.3f};
    Ogre::Camera* mCamera = nullptr;
    std::unique_ptr<CameraListener> mListener;
};
