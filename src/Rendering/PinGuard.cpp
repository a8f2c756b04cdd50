/*
 * Asks each guarded object's check from OGRE's listener callback before it is drawn; the map entry
 * and the listener are set and cleared together.
 */
#include "Rendering/PinGuard.h"

PinGuard::~PinGuard() = default;

void PinGuard::guard(Ogre::MovableObject* object, std::function<bool()> stillValid)
{
    mChecks[object] = std::move(stillValid);
    object->setListener(this);
}

void PinGuard::release(Ogre::MovableObject* object)
{
    if (mChecks.erase(object) > 0)
        object->setListener(nullptr);
}

bool PinGuard::objectRendering(const Ogre::MovableObject* object, const Ogre::Camera*)
{
    const auto found = mChecks.find(object);
    return found == mChecks.end() || found->second();
}
