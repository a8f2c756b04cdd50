#pragma once
// The camera animation's key points in the 3-D view: a wire frustum at each
// key point's pose, the path the animated camera follows (the key-point
// animation's spline sampled every 0.01 s) and a small cube on it at every
// whole second. The move and turn gizmo can sit on one key point; a
// finished drag writes the gizmo's pose back into the tracker. Everything
// is redrawn from the tracker's signals. Positions are workspace
// coordinates placed through the render frame (null: OGRE's units as they
// are). GUI thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include "Rendering/AbstractRenderObject.h"

class CameraKeyPointsTracker;
class RenderFrame;
class TransformsRenderTool;

class KeyPointsTrackerRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    // The tracker and the frame outlive the object.
    explicit KeyPointsTrackerRenderObject(CameraKeyPointsTracker* tracker, const RenderFrame* frame = nullptr);
    ~KeyPointsTrackerRenderObject() override;

    // Puts a gizmo into the scene and takes it out again: the render
    // document's one gizmo slot. Without a slot the object adds the gizmo
    // to its own scene manager. A gizmo the slot refuses is dropped.
    using GizmoSlot = std::function<bool(TransformsRenderTool*)>;
    void setGizmoSlot(GizmoSlot acquire, GizmoSlot release);

    // The frustums' colour; every frustum is redrawn in it.
    void setColour(const Ogre::ColourValue& colour);
    const Ogre::ColourValue& colour() const { return mMarkerColour; }
    // The frustums' uniform scale; they are placed again at once.
    void setMarkerSize(float size);
    float markerSize() const { return mMarkerSize; }

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    // Takes out the gizmo, the frustums, the path and the nodes.
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return mVisible; }
    Ogre::SceneNode* sceneNode() const override { return mRootNode; }

    int markerCount() const { return int(mMarkers.size()); }
    Ogre::ManualObject* marker(int index) const { return mMarkers[std::size_t(index)].first; }
    Ogre::SceneNode* markerNode(int index) const { return mMarkers[std::size_t(index)].second; }
    // The path line (section 0) and the cubes (section 1); null outside a
    // scene.
    Ogre::ManualObject* pathObject() const { return mPathObject; }
    TransformsRenderTool* gizmo() const { return mGizmo.get(); }
    int gizmoIndex() const { return mGizmoIndex; }

    // The frustum as 12 segments (24 points) in marker coordinates.
    static const std::vector<Eigen::Vector3d>& markerLines();
    // 0, 0.01, 0.02, ... summed in single precision, while not beyond the
    // duration.
    static std::vector<float> pathSampleTimes(float duration);

public slots:
    void redraw();
    // Hides any gizmo; with enable shows one on the key point of that
    // index when it has a frustum.
    void enableKeyPointGizmo(bool enable, int index);
    void disableGizmo();

private slots:
    void transformToolUpdated();
    // The gizmo follows its key point (or goes with it), then a redraw.
    void keyPointRemoved(int index);

private:
    using Marker = std::pair<Ogre::ManualObject*, Ogre::SceneNode*>;

    void layOutMarkers();
    void createMarker();
    void drawMarker(Ogre::ManualObject* object) const;
    void destroyMarker(Marker& marker);
    void drawPath();
    // The local position (relative to the render origin) in doubles.
    Eigen::Vector3d local(const Eigen::Vector3d& position) const;
    Ogre::Vector3 toOgre(const Eigen::Vector3d& position) const;

    CameraKeyPointsTracker* mTracker;
    const RenderFrame* mFrame;
    Ogre::SceneNode* mRootNode = nullptr;
    Ogre::SceneNode* mPathNode = nullptr;
    Ogre::MaterialPtr mConeMaterial;
    Ogre::MaterialPtr mCubeMaterial;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::ColourValue mMarkerColour{0.4f, 0.4f, 0.0f, 1.0f};
    Ogre::ColourValue mPathColour{0.2f, 0.2f, 0.0f, 1.0f};
    Ogre::ColourValue mCubeColour{0.4f, 0.0f, 0.0f, 1.0f};
    Ogre::ManualObject* mPathObject = nullptr;
    std::vector<Marker> mMarkers;
    std::unique_ptr<TransformsRenderTool> mGizmo;
    int mGizmoIndex = -1;
    float mMarkerSize = 0.5f;
    float mCubeSize = 0.1f;
    bool mVisible = true;
    // While the frustum under the gizmo is moved to its key point: the
    // gizmo's signals are no edits then.
    bool mPlacingGizmo = false;
    GizmoSlot mAcquireGizmo;
    GizmoSlot mReleaseGizmo;
};
