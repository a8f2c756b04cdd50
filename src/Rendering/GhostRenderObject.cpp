/*
 * Gives previews a common base: a manual object prepared for the overlay queue, a material of
 * their own and a local coordinate origin. A subclass's update(), as in FillHolesRenderObject,
 * goes on only if beginUpdate() returns true, then calls placeAt() and converts its positions with
 * local(). placeAt() stores the origin and scale that local() uses, so vertices converted before
 * it would not fit the node.
 */
#include "Rendering/GhostRenderObject.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/LineDrawer.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "VeskCore/Settings/Settings.h"

GhostRenderObject::GhostRenderObject(std::string name, const RenderFrame& frame, const VeskCore::Settings* settings)
    : SingleManualObject(RenderObjectType::Ghost, std::move(name)), mFrame(frame), mSettings(settings),
      mAlpha(renderingSetting(settings, "GhostsAlpha", kDefaultAlpha))
{
}

GhostRenderObject::~GhostRenderObject()
{
    if (mOwnMaterial) {
        // At shutdown the material manager may be gone before the ghost, and getSingletonPtr() is
        // then null.
        if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr())
            manager->remove(mOwnMaterial->getName(), mOwnMaterial->getGroup());
    }
}

double GhostRenderObject::renderingSetting(const VeskCore::Settings* settings, const char* key, double fallback)
{
    // A key that has only a default counts too; the fallback serves when there are no settings or
    // the key has neither a value nor a default.
    if (settings && (settings->contains("Rendering", key) || settings->hasDefault("Rendering", key)))
        return settings->getDouble("Rendering", key);
    return fallback;
}

bool GhostRenderObject::beginUpdate()
{
    Ogre::ManualObject* object = manualObject();
    if (!object || !material())
        return false;
    object->clear();
    object->setDynamic(false);
    object->setRenderQueueGroup(kOverlayQueue);
    // The lines widen on screen beyond their vertices: never culled.
    object->setBoundingBox(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    return true;
}

void GhostRenderObject::setPassStates(const Ogre::MaterialPtr& material, bool depth, bool blend)
{
    if (!material)
        return;
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(depth);
    pass->setDepthWriteEnabled(depth);
    // Blending is only switched on here: without blend the pass keeps the mode it had.
    if (blend)
        pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    pass->setCullingMode(Ogre::CULL_NONE);
}

const Ogre::MaterialPtr& GhostRenderObject::ownMaterial()
{
    if (mOwnMaterial)
        return mOwnMaterial;
    Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr();
    if (!manager)
        return mOwnMaterial;
    // Two ghosts of one name (two dialogs open) each get their own.
    for (int n = 0; n < 100 && !mOwnMaterial; ++n) {
        // Tries the name itself, then name_1 up to name_99. With all of them taken the result
        // stays null, which setPassStates() accepts and ignores.
        const std::string candidate = n == 0 ? name() : name() + "_" + std::to_string(n);
        if (!manager->resourceExists(candidate, kMaterialGroup))
            mOwnMaterial = manager->create(candidate, kMaterialGroup);
    }
    return mOwnMaterial;
}

void GhostRenderObject::placeAt(const Eigen::Vector3d& origin, double scale)
{
    mOrigin = origin;
    // local() divides by this value, so zero must not get through; a negative scale would mirror
    // the ghost.
    mScale = scale > 0 ? scale : 1.0;
    if (Ogre::SceneNode* node = sceneNode()) {
        node->setPosition(mFrame.toOgre(origin));
        node->setScale(Ogre::Vector3(Ogre::Real(mScale)));
    }
}

Ogre::Vector3 GhostRenderObject::local(const Eigen::Vector3d& position) const
{
    // With the origin at x = 10 and scale 2, a position at x = 14 becomes 2. Subtracting in
    // doubles before the cast keeps digits that single precision loses at large coordinates.
    const Eigen::Vector3d p = (position - mOrigin) / mScale;
    return Ogre::Vector3(Ogre::Real(p.x()), Ogre::Real(p.y()), Ogre::Real(p.z()));
}

std::vector<Ogre::Vector3> GhostRenderObject::local(const std::vector<Eigen::Vector3d>& positions) const
{
    std::vector<Ogre::Vector3> result;
    result.reserve(positions.size());
    for (const Eigen::Vector3d& p : positions)
        result.push_back(local(p));
    return result;
}

void GhostRenderObject::drawPickMarker(LineDrawer& lines, const Eigen::Vector3d& at) const
{
    const double scale = mFrame.workspaceScale() > 0 ? mFrame.workspaceScale() : 1.0;
    // Dividing by the workspace scale evens out the size on screen: with a grid size of 50 an arm
    // is 0.75 units long at scale 1 and 0.375 at scale 2.
    const double arm = 0.015 * renderingSetting(mSettings, "GridSize", 50.0) / scale;
    for (int axis = 0; axis < 2; ++axis) {
        const Eigen::Vector3d d = arm * Eigen::Vector3d::Unit(axis);
        lines.drawPolyline({local(at - d), local(at + d)}, false);
    }
}
