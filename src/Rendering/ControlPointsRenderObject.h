#pragma once
// All control points of the workspace in the 3-D view: a small sphere per
// point (its marker) with the point's name as a billboard label beside it,
// both drawn over the scene. Markers keep their size on screen
// (scaleAllToScreen, once per frame with the view's camera) and labels
// fade out between 20 and 40 units from the camera. Positions are placed
// through the scene's RenderFrame. GUI thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include <QVector>

#include "Rendering/AbstractRenderObject.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceObject.h"

class RenderFrame;
namespace Rendering {
class MovableText;
}
namespace VeskCore {
class Settings;
}

class ControlPointsRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    using PointList = QVector<WorkspaceControlPointPtr>;

    // Colours and sizes are read from the settings' Rendering keys that
    // exist (none when null).
    explicit ControlPointsRenderObject(const std::string& name, const VeskCore::Settings* settings = nullptr,
                                       const RenderFrame* frame = nullptr);
    ~ControlPointsRenderObject() override;

    // Where update(true) takes the workspace's control points from.
    void setControlPointSource(std::function<PointList()> source) { mSource = std::move(source); }

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return mVisible; }
    Ogre::SceneNode* sceneNode() const override { return mRootNode; }

    // Rebuilds every entry; points without a 3-vector position are left out.
    void updatePoints(const PointList& points);
    void clear();
    void setNamesVisible(bool visible);
    bool areNamesVisible() const { return mNamesVisible; }

    void setColor(const Ogre::ColourValue& colour);
    void setUnstructuredColor(const Ogre::ColourValue& colour);
    void setTextColor(const Ogre::ColourValue& colour);
    void setSize(float size);
    void setTextSize(float size);
    const Ogre::ColourValue& color() const { return mColour; }
    const Ogre::ColourValue& unstructuredColor() const { return mUnstructuredColour; }
    const Ogre::ColourValue& textColor() const { return mTextColour; }
    float size() const { return mPointSize; }
    float textSize() const { return mTextSize; }

    // Only the points related to it are drawn; a null object draws all.
    void setRelatedObject(const WorkspaceObject& object);
    // Drawn in white.
    void setSelectedControlPoint(const WorkspaceControlPointPtr& point);

    // Scales every marker and label to the camera and fades the labels.
    void scaleAllToScreen(Ogre::Camera* camera);

    // The drawn entries, for the viewport and the tests.
    struct PointEntry {
        WorkspaceControlPointPtr point;
        Ogre::SceneNode* markerNode = nullptr;
        Ogre::SceneNode* labelNode = nullptr;
        Ogre::ManualObject* marker = nullptr;
        std::unique_ptr<Rendering::MovableText> label;
        std::string name;
        float size = 0.0f;
        Ogre::ColourValue colour;
    };
    const std::map<const WorkspaceControlPoint*, PointEntry>& entries() const { return mEntries; }

    // Alpha of a label at the distance from the camera.
    static float labelAlpha(float distance);

private:
    void addPoint(const WorkspaceControlPointPtr& point, const Eigen::Vector3d& position);
    void createPointEntry(PointEntry& entry, const WorkspaceControlPointPtr& point);
    void destroyPointEntry(PointEntry& entry);
    void setPointLabel(PointEntry& entry, const std::string& name);
    void drawMarker(PointEntry& entry, const Ogre::ColourValue& colour);
    Ogre::ColourValue markerColour(const WorkspaceControlPoint& point) const;
    void applyEntryState(PointEntry& entry);
    void scaleToScreen(PointEntry& entry, Ogre::Camera* camera);
    Ogre::Vector3 toOgre(const Eigen::Vector3d& position) const;

    const RenderFrame* mFrame;
    std::function<PointList()> mSource;
    Ogre::MaterialPtr mMaterial;
    Ogre::SceneNode* mRootNode = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    std::map<const WorkspaceControlPoint*, PointEntry> mEntries;
    Ogre::ColourValue mColour{0.8f, 0.2f, 0.1f, 1.0f};
    Ogre::ColourValue mUnstructuredColour{0.2f, 0.8f, 0.1f, 1.0f};
    Ogre::ColourValue mTextColour{0.7f, 0.7f, 0.8f, 1.0f};
    float mPointSize = 0.5f;
    float mTextSize = 2.0f;
    bool mVisible = true;
    bool mNamesVisible = true;
    WorkspaceObject mRelatedObject;
    WorkspaceControlPointPtr mSelected;
};
