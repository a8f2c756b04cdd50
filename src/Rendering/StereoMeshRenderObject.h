#pragma once
// One mesh as an indexed triangle list (a point list when it has no
// triangles) with per-vertex normals and colours: the mesh's own colours,
// the grey default or one uniform colour, solid or wireframe, lit or not,
// culled or not; selected vertices are tinted. The volume display draws the
// element's second mesh instead, its triangles on the mesh's own surface in
// the mesh's colours and the others dark red. Positions are written in the
// normalised frame, the node placed through the render frame; OGRE never
// culls the object against the view (infinite bounds).
#include <vector>

#include <OgreColourValue.h>

#include "Rendering/NormalisedFrame.h"
#include "Rendering/SingleManualObject.h"
#include "Workspace/WorkspaceStereoMesh.h"

class RenderFrame;

class StereoMeshRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // The frame (the scene's) must outlive the object.
    StereoMeshRenderObject(const WorkspaceStereoMeshPtr& element, const RenderFrame& frame);
    ~StereoMeshRenderObject() override;

    // These store and redraw.
    void setMeshColorEnabled(bool enabled);
    bool isMeshColorEnabled() const { return mMeshColour; }
    void setUniformColor(bool enabled, const Ogre::ColourValue& colour);
    bool isUniformColorEnabled() const { return mUniformColourOn; }
    const Ogre::ColourValue& uniformColour() const { return mUniformColour; }
    void setWireframeEnabled(bool enabled);
    bool isWireframeEnabled() const { return mWireframe; }
    void setVolumeVisible(bool visible);
    bool isVolumeVisible() const { return mVolumeShown; }
    void setSelectionMask(const std::vector<char>& mask);

    // These store only; the caller follows with update.
    void setLightingEnabled(bool enabled) { mLighting = enabled; }
    bool isLightingEnabled() const { return mLighting; }
    void setCullingEnabled(bool enabled) { mCulling = enabled; }
    bool isCullingEnabled() const { return mCulling; }
    // The boundary flags are recomputed at the next volume display.
    void markSelectionChanged() { mBoundaryStale = true; }

    WorkspaceStereoMeshPtr stereoMesh() const { return mElement; }
    const NormalisedFrame& localFrame() const { return mLocal; }

    void update(bool redrawManualObject) override;

    // A volume triangle keeps the mesh's colours only when its smallest
    // interior angle exceeds this (degrees).
    static constexpr double kSliverDegrees = 5.0;
    // The smallest interior angle of a triangle, in degrees.
    static double smallestAngle(const Ogre::Vector3& a, const Ogre::Vector3& b, const Ogre::Vector3& c);

private:
    void buildSurface();
    void buildVolume();
    void computeBoundaryFlags();

    WorkspaceStereoMeshPtr mElement;
    const RenderFrame& mFrame;
    bool mMeshColour = true;
    bool mUniformColourOn = false;
    bool mWireframe = false;
    bool mLighting = false;
    bool mCulling = false;
    bool mVolumeShown = false;
    std::vector<char> mSelectionMask;
    NormalisedFrame mLocal;
    Ogre::ColourValue mUniformColour = Ogre::ColourValue(1, 1, 1, 1);
    bool mBoundaryStale = true;
    std::vector<bool> mBoundary;
};
