#pragma once
// The pivot style's ball in the OGRE scene: an opaque green unit sphere of
// 12 rings and 12 segments in a node directly under the scene's root node
// (not under the workspace node), placed through the render frame. Hidden
// until the style shows it.
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include "Rendering/PivotMarker.h"

class RenderFrame;

class OgrePivotMarker : public PivotMarker {
public:
    static const char* const kNodeName;
    static const char* const kObjectName;
    static const char* const kMaterialName;
    static const char* const kMaterialGroup;

    // The scene manager and the frame (the scene's) outlive the marker.
    OgrePivotMarker(Ogre::SceneManager& sceneManager, const RenderFrame& frame);
    // Removes the material it created, the ball and its node.
    ~OgrePivotMarker() override;
    OgrePivotMarker(const OgrePivotMarker&) = delete;
    OgrePivotMarker& operator=(const OgrePivotMarker&) = delete;

    void setPosition(const Eigen::Vector3d& worldPosition) override;
    void setScale(double scale) override;
    void setVisible(bool visible) override;

    // Applies the material's pass settings and, with rebuild, builds the
    // sphere again.
    void buildGeometry(bool rebuild);

    Ogre::SceneNode* node() const { return mNode; }
    Ogre::ManualObject* object() const { return mObject; }
    const Ogre::MaterialPtr& material() const { return mMaterial; }

private:
    Ogre::SceneManager& mSceneManager;
    const RenderFrame& mFrame;
    Ogre::SceneNode* mNode = nullptr;
    Ogre::ManualObject* mObject = nullptr;
    Ogre::MaterialPtr mMaterial;
    bool mOwnsMaterial = false;
};
