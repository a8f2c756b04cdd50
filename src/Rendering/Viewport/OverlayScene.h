#pragma once
// What the viewport's overlays share: a scene manager of their own and a
// material in "OvtRenderer" made in code, each under the overlay's name (a
// second overlay of that name gets a generated one), and their removal.
#include <string>

#include <OgrePrerequisites.h>
#include <OgreSharedPtr.h>

namespace OverlayScene {

extern const char* const kFontName;

// Null while OGRE is not started.
Ogre::SceneManager* createSceneManager(const std::string& name);
// Clears the scene and destroys the manager; null does nothing.
void destroySceneManager(Ogre::SceneManager*& sceneManager);
// "<name><suffix>", lighting off, no culling.
Ogre::MaterialPtr createMaterial(const std::string& name, const std::string& suffix);
void removeMaterial(Ogre::MaterialPtr& material);

} // namespace OverlayScene
