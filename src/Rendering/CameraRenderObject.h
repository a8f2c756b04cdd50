#pragma once
// One oriented workspace camera in the 3-D view: a pyramid of lines from
// the camera centre to the corners of its image plane at depth 1 in camera
// units (the pyramid scale makes that depth in world units), and the photo
// as a translucent textured rectangle in that plane. The camera node sits
// at the camera centre, placed through the scene's RenderFrame, and is
// turned by the photo's display rotation, which leaves the corners' world
// positions alone. GUI thread only.
#include <array>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include "Rendering/AbstractRenderObject.h"

class RenderFrame;
class WorkspaceCamera;

class CameraRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    // The camera must outlive the object. The frame places the camera node
    // (project coordinates below the workspace node); null: as they are.
    explicit CameraRenderObject(WorkspaceCamera* camera, const RenderFrame* frame = nullptr);
    ~CameraRenderObject() override;

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    Ogre::SceneNode* sceneNode() const override { return mCameraNode; }

    // Stored only; the caller then calls update(true).
    void setPyramidColor(const Ogre::ColourValue& colour) { mPyramidColour = colour; }
    void setPyramidScale(double scale) { mPyramidScale = scale; }
    void setPyramidAlpha(float alpha) { mPyramidAlpha = alpha; }
    void setFrustumVisible(bool visible) { mFrustumVisible = visible; }
    const Ogre::ColourValue& pyramidColor() const { return mPyramidColour; }
    double pyramidScale() const { return mPyramidScale; }
    double pyramidAlpha() const { return mPyramidAlpha; }
    bool isFrustumVisible() const { return mFrustumVisible; }

    WorkspaceCamera* workspaceCamera() const { return mCamera; }
    // World pose of the camera node, in doubles.
    Eigen::Quaterniond derivedOrientation() const;
    Eigen::Vector3d derivedPosition() const;
    // Image corners (0, 0), (W, H), (0, H), (W, 0) in the camera node's
    // frame, as last drawn.
    const std::array<Eigen::Vector3d, 4>& corners() const { return mCorners; }
    // The corners in world coordinates.
    std::array<Eigen::Vector3d, 4> worldCorners() const;

    void updateCameraTransform();
    void loadPhotoTexture();

    // Image path, "_", persistent id.
    static std::string cameraKey(const WorkspaceCamera& camera);
    const std::string& key() const { return mKey; }
    const Ogre::MaterialPtr& photoMaterial() const { return mPhotoMaterial; }
    const Ogre::MaterialPtr& frustumMaterial() const { return mFrustumMaterial; }
    const Ogre::TexturePtr& photoTexture() const { return mPhotoTexture; }
    Ogre::ManualObject* manualObject() const { return mManualObject; }

private:
    Eigen::Quaterniond nodeOrientation() const;
    Eigen::Vector3d cameraCentre() const;

    WorkspaceCamera* mCamera;
    const RenderFrame* mFrame;
    Eigen::Matrix3d mIntrinsic = Eigen::Matrix3d::Identity();
    Eigen::Matrix4d mPose = Eigen::Matrix4d::Identity();
    double mPyramidScale = 1.0;
    double mPyramidAlpha = 0.5;
    Ogre::ColourValue mPyramidColour{1, 1, 1, 1};
    std::string mKey;
    Ogre::MaterialPtr mPhotoMaterial;
    Ogre::MaterialPtr mFrustumMaterial;
    Ogre::TexturePtr mPhotoTexture;
    Ogre::ManualObject* mManualObject = nullptr;
    Ogre::SceneNode* mCameraNode = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    bool mFrustumVisible = true;
    std::array<Eigen::Vector3d, 4> mCorners{};
};
