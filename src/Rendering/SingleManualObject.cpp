/*
 * Manages the scene node, manual object and material behind a render object across stays in a
 * scene. addToScene creates them in that order under numbered names and attaches the object to the
 * node; removeFromScene destroys the object and node and takes the material out of its manager.
 * The node pointer doubles as the "in a scene" flag.
 */
#include "Rendering/SingleManualObject.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

const char* const SingleManualObject::kMaterialGroup = "OvtRenderer";

namespace {

constexpr int kNameTries = 100;

// Calls create with "<prefix><name><n>" for n = 0, 1, ... until it succeeds;
// an OGRE exception (the name is taken) tries the next number.
template <class Create>
auto createNumbered(const std::string& prefix, const std::string& name, Create create) -> decltype(create(name))
{
    // For the name "Grid", a taken "SceneNode_Grid0" makes the next try "SceneNode_Grid1". When
    // all tries fail, the value-initialised result is a null pointer or null material, which
    // callers test.
    for (int n = 0; n < kNameTries; ++n) {
        try {
            return create(prefix + name + std::to_string(n));
        } catch (const Ogre::Exception&) {
        }
    }
    return {};
}

} // namespace

SingleManualObject::SingleManualObject(int kind, std::string name) : AbstractRenderObject(kind, std::move(name)) {}

SingleManualObject::~SingleManualObject() = default;

Ogre::SceneNode* SingleManualObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    if (!sceneManager || !parent)
        return nullptr;
    mSceneNode = createNumbered("SceneNode_", name(), [&](const std::string& nodeName) {
        return parent->createChildSceneNode(nodeName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    });
    if (!mSceneNode)
        return nullptr;
    mManualObject = createNumbered("ManualObject_", name(), [&](const std::string& objectName) {
        return sceneManager->createManualObject(objectName);
    });
    if (!mManualObject) {
        // Undoes the first step, so a failure here leaves no empty node behind and the object
        // still counts as outside the scene.
        parent->removeAndDestroyChild(mSceneNode);
        mSceneNode = nullptr;
        return nullptr;
    }
    mSceneNode->attachObject(mManualObject);
    Ogre::MaterialPtr material = createNumbered("ManualObjectMaterial_", name(), [](const std::string& materialName) {
        return Ogre::MaterialManager::getSingleton().create(materialName, kMaterialGroup);
    });
    // The previous material (from an earlier stay in a scene) is released
    // only when a new one exists.
    if (material)
        mMaterial = material;
    return mSceneNode;
}

void SingleManualObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    if (!sceneManager || !mSceneNode)
        return;
    mManualObject->clear();
    sceneManager->destroyManualObject(mManualObject);
    if (Ogre::SceneNode* parent = mSceneNode->getParentSceneNode())
        parent->removeAndDestroyChild(mSceneNode->getName());
    else
        sceneManager->destroySceneNode(mSceneNode);
    // Clearing both pointers makes a second call return at the guard and isVisible() report false.
    mSceneNode = nullptr;
    mManualObject = nullptr;
    // Only the manager's entry goes, which frees the name for a later addToScene; the handle in
    // mMaterial keeps the material alive.
    if (mMaterial)
        Ogre::MaterialManager::getSingleton().remove(mMaterial->getName(), mMaterial->getGroup());
}

void SingleManualObject::setVisible(bool visible)
{
    // The base class is told even outside a scene, where there is no manual object to switch.
    AbstractRenderObject::setVisible(visible);
    if (mManualObject)
        mManualObject->setVisible(visible);
}

bool SingleManualObject::isVisible() const { return mManualObject && mManualObject->getVisible(); }
