#pragma once
// One thing the 3-D view draws: owns the OGRE objects that draw it, knows
// its kind (RenderObjectType) and its name, puts itself into a scene and
// takes itself out again, and rebuilds its geometry from what it shows.
//
// Calling order: construct, OgreScene::addRenderObject (addToScene, then
// update(true)), any number of update and setVisible calls, removeFromScene,
// delete. The destructor leaves the scene alone: remove it first.
// GUI thread only.
#include <string>

#include <QObject>

namespace Ogre {
class SceneManager;
class SceneNode;
} // namespace Ogre

class AbstractRenderObject : public QObject {
    Q_OBJECT
public:
    AbstractRenderObject(int kind, std::string name);
    ~AbstractRenderObject() override;

    int type() const { return mKind; }
    const std::string& name() const { return mName; }
    // The render document's renaming keeps this in step with the element.
    void setName(const std::string& name) { mName = name; }

    // Re-applies the material settings; with true also rebuilds the
    // geometry.
    virtual void update(bool redrawManualObject) = 0;
    // Creates the object's nodes and OGRE objects below parent and returns
    // its own scene node.
    virtual Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) = 0;
    virtual void removeFromScene(Ogre::SceneManager* sceneManager) = 0;
    // Emits visibilityChanged on every call, changed or not.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const = 0;
    // Called for the object under the pointer; draws nothing different.
    virtual void setHovered(bool /*hovered*/) {}
    virtual Ogre::SceneNode* sceneNode() const = 0;

signals:
    void visibilityChanged(bool visible);

private:
    const int mKind;
    std::string mName;
};
