#pragma once
// The move, rotate and scale gizmo of the 3-D view around a target scene
// node. TransformsGizmo keeps the target's pose and the mouse editing in
// doubles; this tool inserts the pivot nodes above and below the target,
// draws the handles and mirrors the model into the OGRE nodes. Rays are
// world rays (the render frame's world). The target's pose is written on
// every drag move; the signal of the finished transform comes at the end.
// GUI thread only.
#include <array>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgreCamera.h>
#include <OgrePrerequisites.h>
#include <QObject>

#include "Rendering/TransformsGizmo.h"

class RenderFrame;

class TransformsRenderTool : public QObject, public Ogre::Camera::Listener {
    Q_OBJECT
public:
    // The frame carries OGRE's world to the world of the rays; null: the
    // two are the same.
    TransformsRenderTool(Ogre::SceneNode* target, const std::string& name, const Eigen::Vector3d& size,
                         const Eigen::Vector3d& pivot, const RenderFrame* frame = nullptr);
    ~TransformsRenderTool() override;

    bool addToScene(Ogre::SceneManager* sceneManager);
    // Restores the target's place in the graph with its pose kept.
    void removeFromScene();
    bool isInScene() const { return mGizmoNode != nullptr; }

    // The camera whose frames hide the gizmo near it; null detaches.
    void setCamera(Ogre::Camera* camera);
    // The world transform of the target's parent in doubles; without it the
    // parent node's derived transform is used.
    void setParentTransform(const Eigen::Affine3d& toWorld);

    void setEnabledTransforms(int bits);
    void setEnabledAxes(int bits);
    void setEnabled(bool enabled);
    void setInteractive(bool interactive) { mGizmo.setInteractive(interactive); }
    void setHideNearCamera(bool hide);
    void setUniformScaling(bool uniform) { mGizmo.setUniformScaling(uniform); }
    const Eigen::Vector3d& size() const { return mGizmo.size(); }
    void setSize(const Eigen::Vector3d& size);

    std::string pickHandle(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction);
    bool beginDrag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction, const std::string& name);
    bool drag(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction);
    void endDrag();
    // Constant screen size: a gizmo unit spans a tenth of the viewport.
    void scaleToCamera(Ogre::Camera* camera);

    Eigen::Vector3d targetPosition() const { return mGizmo.targetPosition(); }
    Eigen::Matrix3d targetOrientation() const { return mGizmo.targetOrientation().toRotationMatrix(); }
    void setTargetPosition(const Eigen::Vector3d& position);
    void setTargetOrientation(const Eigen::Matrix3d& orientation);
    void setTargetScale(const Eigen::Vector3d& scale);

    const TransformsGizmo& gizmo() const { return mGizmo; }
    Ogre::SceneNode* gizmoNode() const { return mGizmoNode; }

    void cameraPreRenderScene(Ogre::Camera* camera) override;

signals:
    void translationFinished();
    void rotationFinished();
    void scalingFinished();

private:
    TransformsGizmo::Ray ray(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction);
    void refreshParent();
    void applyTarget();
    void applyGizmoScale();
    void applyVisibility();
    void drawArrows();
    void drawRails();
    void drawCubes();
    void drawAll();

    TransformsGizmo mGizmo;
    const RenderFrame* mFrame;
    Ogre::SceneNode* mTarget;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mGizmoNode = nullptr;
    Ogre::SceneNode* mPreNode = nullptr;
    Ogre::SceneNode* mPostNode = nullptr;
    Ogre::Camera* mCamera = nullptr;
    std::array<Ogre::SceneNode*, 3> mRailNodes{};
    std::array<Ogre::SceneNode*, 6> mArrowNodes{};
    std::array<Ogre::SceneNode*, 6> mCubeNodes{};
    std::array<Ogre::ManualObject*, 3> mRails{};
    std::array<Ogre::ManualObject*, 6> mArrows{};
    std::array<Ogre::ManualObject*, 6> mCubes{};
    Ogre::MaterialPtr mRotationMaterial;
    Ogre::MaterialPtr mTranslationMaterial;
    Ogre::MaterialPtr mScaleMaterial;
    bool mOwnParentTransform = false;
    bool mHideNearCamera = false;
};
