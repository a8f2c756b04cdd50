#pragma once
// One textured mesh: its triangles with per-vertex normals and texture
// coordinates, textured with the mesh's own image, lit or not, culled or
// not, solid or wireframe; selected vertices are tinted (1, 0.7, 0.7).
// Positions are written in the normalised frame, the node placed through
// the render frame. The flag setters only store: update(false) applies
// them to the material, update(true) also rebuilds the geometry.
//
// A texture wider or taller than the adapter takes (or one OGRE refuses)
// is not loaded: one log line, one warning through the prompts, and the
// mesh is drawn untextured.
//
// Where the GL pins buffers (PinnedBuffer) the normals, texture coordinates
// and triangles are read from the mesh in place, and the section is drawn
// only while the element still has that mesh with those arrays.
#include <memory>
#include <vector>

#include <OgreTexture.h>

#include "Rendering/NormalisedFrame.h"
#include "Rendering/SingleManualObject.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

class PinGuard;
class RenderFrame;
class UserPrompts;

class StereoTexturedMeshRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // Needs a started OGRE. textureSizeLimit: the largest side the
    // adapter takes (0: unknown, OGRE decides). The frame (the scene's)
    // must outlive the object; prompts may be null.
    StereoTexturedMeshRenderObject(const WorkspaceStereoTexturedMeshPtr& element, const RenderFrame& frame,
                                   UserPrompts* prompts, unsigned textureSizeLimit);
    ~StereoTexturedMeshRenderObject() override;

    WorkspaceStereoTexturedMeshPtr texturedMesh() const { return mElement; }

    void setColorEnabled(bool enabled) { mColour = enabled; }
    bool isColorEnabled() const { return mColour; }
    void setWireframeEnabled(bool enabled) { mWireframe = enabled; }
    bool isWireframeEnabled() const { return mWireframe; }
    void setLightingEnabled(bool enabled) { mLighting = enabled; }
    bool isLightingEnabled() const { return mLighting; }
    void setCullingEnabled(bool enabled) { mCulling = enabled; }
    bool isCullingEnabled() const { return mCulling; }
    // Stores and redraws; a mask of another length than the vertices tints
    // nothing.
    void setSelectionMask(const std::vector<char>& mask);

    // Whether the mesh's texture was loaded into OGRE.
    bool isTextureLoaded() const { return mTextureLoaded; }
    const Ogre::TexturePtr& texture() const { return mTexture; }
    const NormalisedFrame& localFrame() const { return mLocal; }
    // Whether the section reads the mesh's normals, texture coordinates and
    // triangles in place.
    bool isReadingInPlace() const;

    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void update(bool redrawManualObject) override;

    // GL_MAX_TEXTURE_SIZE of the current OpenGL context, 0 when unknown.
    static unsigned adapterTextureSizeLimit();

private:
    void loadTexture(UserPrompts* prompts, unsigned textureSizeLimit);
    void attachTexture();
    void buildGeometry();
    // Builds the section reading the mesh's normals, texture coordinates and
    // triangles in place (PinnedBuffer); false, with nothing built, where it
    // cannot.
    bool buildReadingInPlace(const VeskBramor::StereoTexturedMesh& mesh);

    WorkspaceStereoTexturedMeshPtr mElement;
    const RenderFrame& mFrame;
    bool mColour = true;
    bool mWireframe = false;
    bool mLighting = false;
    bool mCulling = false;
    Ogre::TexturePtr mTexture;
    bool mTextureLoaded = false;
    std::vector<char> mSelectionMask;
    NormalisedFrame mLocal;
    std::unique_ptr<PinGuard> mPinned; // the section, while it reads the mesh in place
};
