#pragma once
// Draws objects whose buffers read a model's memory in place (PinnedBuffer)
// only while that memory is still what they were built from: each guarded
// object has a check, asked before every frame that would draw it; the
// check holds what it needs (the model object, so that its memory lives on
// until the object is rebuilt or released).
#include <functional>
#include <map>

#include <OgreMovableObject.h>

class PinGuard : public Ogre::MovableObject::Listener {
public:
    PinGuard() = default;
    ~PinGuard() override;
    PinGuard(const PinGuard&) = delete;
    PinGuard& operator=(const PinGuard&) = delete;

    // The object becomes this guard's listener; release before it is
    // destroyed or given another listener.
    void guard(Ogre::MovableObject* object, std::function<bool()> stillValid);
    void release(Ogre::MovableObject* object);
    bool guards(const Ogre::MovableObject* object) const { return mChecks.count(object) > 0; }

    bool objectRendering(const Ogre::MovableObject* object, const Ogre::Camera* camera) override;

private:
    std::map<const Ogre::MovableObject*, std::function<bool()>> mChecks;
};
