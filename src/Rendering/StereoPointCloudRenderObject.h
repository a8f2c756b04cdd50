#pragma once
// One dense point cloud: the regular points in one static point list at
// every rebuild, the densification points in ten chunks built lazily and
// shown a chunk or two per call of updateDensification while the camera
// rests (or all at once), all hidden while it moves. The densification points drawn are
// capped by the point budget (Rendering/MaxNumberOfPoints, clamped to
// 5e6 ... 1e9); regular points are never thinned.
//
// Colours: the points' own, the grey default, one uniform colour, or a
// blue-to-red confidence ramp (points outside the confidence range are left
// out); selected points are tinted. Positions are written in the normalised
// frame of the regular points, the node placed through the render frame.
// Vertices carry normals only while lighting is on (16 instead of 28 bytes
// a point otherwise); switching lighting then rebuilds at the next update.
// A chunk of densification points stored in the regular points' frame
// reads its positions from the cloud's own offsets where the GL can
// (PointListWriter), and its colours from the writer's buffer, which the
// chunk's guard keeps: such a chunk is drawn only while the cloud still
// holds those offsets, and every rebuild lets go of them.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <OgreColourValue.h>

#include "Rendering/NormalisedFrame.h"
#include "Rendering/SingleManualObject.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace VeskCore {
class Settings;
}

class PinGuard;
class RenderFrame;

class StereoPointCloudRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // The frame (the scene's) and the settings (may be null: the defaults)
    // must outlive the object.
    StereoPointCloudRenderObject(const WorkspaceStereoPointCloudPtr& element, const RenderFrame& frame,
                                 const VeskCore::Settings* settings);
    ~StereoPointCloudRenderObject() override;

    // These store only; the caller follows with update (which rebuilds when
    // lighting changed).
    void setPointSize(double size) { mPointSize = size; }
    double pointSize() const { return mPointSize; }
    void setLightingEnabled(bool enabled) { mLighting = enabled; }
    bool isLightingEnabled() const { return mLighting; }

    // These store and redraw.
    void setColorEnabled(bool enabled);
    bool isColorEnabled() const { return mPointColours; }
    void setUniformColor(bool enabled, const Ogre::ColourValue& colour);
    bool isUniformColorEnabled() const { return mUniformColourOn; }
    const Ogre::ColourValue& uniformColour() const { return mUniformColour; }
    void setSelectionMask(const std::vector<char>& mask);
    // Switches the confidence ramp and restores the full range.
    void setColorMode(bool confidenceColouring);
    void setColorRange(bool confidenceColouring, float low, float high);
    bool colorMode() const { return mConfidenceColouring; }
    float rangeLow() const { return mRangeLow; }
    float rangeHigh() const { return mRangeHigh; }

    WorkspaceStereoPointCloudPtr stereoPointCloud() const { return mElement; }

    // Hides chunks from 10 / divisor on; with show (and the cloud visible)
    // builds and shows the first hidden chunk (and the next one when that
    // was chunk 0), or with all every chunk below 10 / divisor; without
    // show hides them all. Nothing is shown before the first setVisible.
    // True when a chunk was shown or hidden (the view needs a frame).
    bool updateDensification(bool show, bool all, unsigned divisor);
    // A frame of the view was drawn: the regular points, when visible, are
    // on the screen until the next rebuild or setVisible.
    void noteFrameDrawn();
    bool isBaseDrawn() const { return mBaseDrawn; }

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    // Rebuilds chunk a when it exists and is dirty; its visibility stays.
    virtual void buildDensificationChunk(unsigned a);

    const std::vector<Ogre::ManualObject*>& chunks() const { return mChunks; }
    // Whether chunk a reads its positions from the cloud in place.
    bool isChunkPinned(unsigned a) const;
    // The densification points of the visible chunks.
    std::uint64_t shownDensificationPoints() const;
    bool isChunkDirty(unsigned a) const { return a < mChunkDirty.size() && mChunkDirty[a]; }

    static constexpr unsigned kChunks = 10;
    // The setting clamped to [5e6, 1e9].
    static std::uint64_t pointBudget(long long setting);
    // Indices [first, last) of chunk a for R regular and D densification
    // points under budget B.
    static std::pair<std::uint64_t, std::uint64_t> chunkRange(unsigned a, std::uint64_t R, std::uint64_t D,
                                                              std::uint64_t B);

private:
    std::uint64_t budget() const;
    void clearChunks();
    Ogre::ColourValue baseColour(const VeskBramor::StereoPointCloud& cloud, std::uint32_t i) const;
    bool selected(std::uint64_t i, std::uint64_t atLeast) const;

    WorkspaceStereoPointCloudPtr mElement;
    const RenderFrame& mFrame;
    const VeskCore::Settings* mSettings;
    double mPointSize = 1.0;
    bool mPointColours = true;
    bool mUniformColourOn = false;
    bool mLighting = false;
    bool mBuiltWithNormals = false; // lighting at the last rebuild
    bool mDensificationAllowed = false;
    bool mBaseDrawn = false;
    std::vector<char> mSelectionMask;
    float mRangeLow;
    float mRangeHigh;
    bool mConfidenceColouring = false;
    std::vector<Ogre::ManualObject*> mChunks;
    std::vector<bool> mChunkDirty;
    std::unique_ptr<PinGuard> mPinned; // the chunks that read the cloud in place
    NormalisedFrame mLocal; // of the last rebuild, the chunks' too
    Ogre::ColourValue mUniformColour = Ogre::ColourValue(1, 1, 1, 1);
    Ogre::SceneManager* mSceneManager = nullptr;
};
