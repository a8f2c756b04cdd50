#pragma once
// The workspace's control distances in the 3-D view: a line between the
// two end points of every distance and a billboard label with its length,
// kept at a constant size on screen, turned along the line on screen and
// faded out with distance from the camera. Lines hang below the root node
// at their midpoints (placed through the render frame). GUI thread only.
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
#include "Workspace/WorkspaceDistance.h"

class RenderFrame;
namespace Rendering {
class MovableText;
}
namespace VeskCore {
class Settings;
}

class DistancesRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    using DistanceList = QVector<WorkspaceDistancePtr>;

    // Colours and text size from the settings' Rendering keys that exist.
    explicit DistancesRenderObject(const std::string& name, const VeskCore::Settings* settings = nullptr,
                                   const RenderFrame* frame = nullptr);
    ~DistancesRenderObject() override;

    // Where update(true) takes the workspace's distances from.
    void setDistanceSource(std::function<DistanceList()> source) { mSource = std::move(source); }

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return mVisible; }
    Ogre::SceneNode* sceneNode() const override { return mRootNode; }

    void synchronise(const DistanceList& distances);
    void addOrUpdateDistance(const WorkspaceDistancePtr& distance);
    void removeDistance(const WorkspaceDistancePtr& distance);
    void clearDistances();
    std::size_t count() const { return mRecords.size(); }

    void setLineColour(const Ogre::ColourValue& colour);
    void setTextColour(const Ogre::ColourValue& colour);
    void setTextSize(float size);
    void setTextVisible(bool visible);
    bool isTextVisible() const { return mTextVisible; }
    const Ogre::ColourValue& lineColour() const { return mLineColour; }
    const Ogre::ColourValue& textColour() const { return mTextColour; }
    float textSize() const { return mTextSize; }

    // Per frame: label offset, scale, roll and opacity for the camera.
    void updateLabelsForCamera(Ogre::Camera* camera);

    // The label of a distance, or null.
    Rendering::MovableText* label(const WorkspaceDistancePtr& distance) const;
    Ogre::SceneNode* lineNode(const WorkspaceDistancePtr& distance) const;
    Ogre::SceneNode* labelNode(const WorkspaceDistancePtr& distance) const;

    // A length in fixed notation, to a tenth of a millimetre in metres.
    static std::string lengthText(double length);
    // Opacity of a label at the camera distance.
    static float labelOpacity(double distance);
    // Roll of a label along the screen line from a to b (normalised device
    // coordinates) in a viewport of width by height pixels; never upside down.
    static double screenRoll(const Eigen::Vector2d& a, const Eigen::Vector2d& b, double width, double height);

private:
    struct Record {
        WorkspaceDistancePtr distance;
        Ogre::SceneNode* lineNode = nullptr;
        Ogre::SceneNode* labelNode = nullptr;
        Ogre::ManualObject* line = nullptr;
        std::unique_ptr<Rendering::MovableText> label;
        std::string labelText;
        Eigen::Vector3d first = Eigen::Vector3d::Zero();
        Eigen::Vector3d second = Eigen::Vector3d::Zero();
    };

    void createRecord(Record& record, const WorkspaceDistance& distance);
    void buildLine(Record& record, const WorkspaceDistance& distance);
    void createLabel(Record& record, const std::string& text);
    void styleRecord(Record& record);
    void releaseRecord(Record& record);
    void updateLabel(Record& record, Ogre::Camera* camera);
    Ogre::Vector3 toOgre(const Eigen::Vector3d& position) const;

    const RenderFrame* mFrame;
    Ogre::SceneNode* mRootNode = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::MaterialPtr mMaterial;
    std::map<const WorkspaceDistance*, Record> mRecords;
    std::function<DistanceList()> mSource;
    Ogre::ColourValue mLineColour{0.2f, 0.8f, 0.4f, 1.0f};
    Ogre::ColourValue mTextColour{0.7f, 0.7f, 0.9f, 1.0f};
    float mTextSize = 1.5f;
    bool mVisible = true;
    bool mTextVisible = true;
};
