/*
 * Creates and removes the OGRE objects an overlay needs, keeping their names unique. Callers hold
 * the returned manager and material and hand them back to the matching removal function, which
 * also empties the caller's variable.
 */
#include "Rendering/Viewport/OverlayScene.h"

#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>

namespace OverlayScene {

namespace {
const char* const kOverlayMaterialGroup = "OvtRenderer";
}

const char* const kFontName = "DefaultRenderingFont";

Ogre::SceneManager* createSceneManager(const std::string& name)
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root)
        return nullptr;
    const std::string instance = name + "_SceneManager";
    // OGRE refuses a duplicate instance name, so when it is taken the manager is created without
    // one and OGRE generates it.
    return root->hasSceneManager(instance)
               ? root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME)
               : root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, instance);
}

void destroySceneManager(Ogre::SceneManager*& sceneManager)
{
    if (!sceneManager)
        return;
    sceneManager->clearScene();
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
        root->destroySceneManager(sceneManager);
    // The pointer is taken by reference, so the caller is left with null and a second call does
    // nothing.
    sceneManager = nullptr;
}

Ogre::MaterialPtr createMaterial(const std::string& name, const std::string& suffix)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Creating a group that already exists would throw, and all overlays share this one.
    if (!groups.resourceGroupExists(kOverlayMaterialGroup))
        groups.createResourceGroup(kOverlayMaterialGroup);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    std::string materialName = name + suffix;
    // Tries the plain name, then appends 1, 2 and so on until one is free: "A_Material",
    // "A_Material1". Each overlay thus gets its own material, and changing or removing it leaves
    // the others alone.
    for (int i = 1; materials.resourceExists(materialName, kOverlayMaterialGroup); ++i)
        materialName = name + suffix + std::to_string(i);
    Ogre::MaterialPtr material = materials.create(materialName, kOverlayMaterialGroup);
    material->setLightingEnabled(false);
    material->setCullingMode(Ogre::CULL_NONE);
    return material;
}

void removeMaterial(Ogre::MaterialPtr& material)
{
    if (material)
        Ogre::MaterialManager::getSingleton().remove(material);
    // The manager's entry is gone by now; this drops the caller's own reference.
    material.reset();
}

} // namespace OverlayScene
