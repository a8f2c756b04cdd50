#pragma once
// The render object drawn as one Ogre::ManualObject under a scene node of
// its own, with a material of its own. The OGRE names are the object's name
// after "SceneNode_", "ManualObject_" and "ManualObjectMaterial_", then the
// first free number from 0 (each counted apart, at most 100 tries).
//
// Shared conventions of the geometry-building subclasses: vertices are
// written in a normalised local frame (centre c, half-extent s, see
// NormalisedFrame), byte colours divide by 255, grey is 0.8 and a selected
// vertex is tinted (+0.3 red, -0.3 green and blue, clamped).
#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

#include "Rendering/AbstractRenderObject.h"

class SingleManualObject : public AbstractRenderObject {
    Q_OBJECT
public:
    SingleManualObject(int kind, std::string name);
    ~SingleManualObject() override;

    // Null when every name of a step was taken (then nothing is created).
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    void setVisible(bool visible) override;
    // False while not in a scene.
    bool isVisible() const override;
    Ogre::SceneNode* sceneNode() const override { return mSceneNode; }

    Ogre::ManualObject* manualObject() const { return mManualObject; }
    // Kept until the object is destroyed, also after removeFromScene.
    const Ogre::MaterialPtr& material() const { return mMaterial; }

    // The resource group of the materials made in code.
    static const char* const kMaterialGroup;

private:
    Ogre::SceneNode* mSceneNode = nullptr;
    Ogre::ManualObject* mManualObject = nullptr;
    Ogre::MaterialPtr mMaterial;
};
