/*
 * Draws the outlines, edges and walls of the volume into one manual object, then places the scene
 * node. Corners are joined by index, up to the size of the shorter polygon. The node is moved and
 * scaled only in a redraw that beginUpdate accepts and that has at least three base points.
 */
#include "Rendering/ProjectionVolumeRenderObject.h"

#include <algorithm>

#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgreSceneNode.h>

#include "Rendering/LineDrawer.h"
#include "Rendering/RenderFrame.h"

namespace {

Ogre::Vector3 toFloats(const Eigen::Vector3d& p) { return Ogre::Vector3(Ogre::Real(p.x()), Ogre::Real(p.y()), Ogre::Real(p.z())); }

} // namespace

ProjectionVolumeRenderObject::ProjectionVolumeRenderObject(const std::string& name, const RenderFrame& frame,
                                                           const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void ProjectionVolumeRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !beginUpdate())
        return;
    const Ogre::MaterialPtr& walls = ownMaterial();
    setPassStates(walls, true, true);
    if (mBase.size() < 3)
        return;
    std::vector<Ogre::Vector3> base, top;
    for (const Eigen::Vector3d& p : mBase)
        base.push_back(toFloats(p));
    for (const Eigen::Vector3d& p : mTop)
        top.push_back(toFloats(p));
    // With 5 base and 4 top points pairs is 4: the fifth base point shows in its outline but gets
    // no edge or wall.
    const std::size_t pairs = std::min(base.size(), top.size());

    LineDrawer lines(manualObject(), false);
    lines.setThickness(0.2);
    lines.setColour(Ogre::ColourValue(0.2f, 0.5f, 0.8f, 1.0f));
    lines.drawPolyline(top, true);
    lines.drawPolyline(base, true);
    lines.setColour(Ogre::ColourValue(0.2f, 0.5f, 0.8f, 0.6f));
    for (std::size_t i = 0; i < pairs; ++i)
        lines.drawPolyline({base[i], top[i]}, false);

    // The pairs test also keeps the modulo below from dividing by zero when the top polygon is
    // empty.
    if (walls && pairs > 0) {
        Ogre::ManualObject* object = manualObject();
        const Ogre::ColourValue wall(0.2f, 0.5f, 0.8f, 0.5f);
        object->begin(walls->getName(), Ogre::RenderOperation::OT_TRIANGLE_STRIP, walls->getGroup());
        // The extra step wraps to pair 0 and closes the strip: 4 pairs give 10 vertices and 8
        // triangles, two per wall.
        for (std::size_t i = 0; i <= pairs; ++i) {
            object->position(base[i % pairs]);
            object->colour(wall);
            object->position(top[i % pairs]);
            object->colour(wall);
        }
        object->end();
    }
    if (Ogre::SceneNode* node = sceneNode()) {
        node->setPosition(frame().toOgre(mPosition));
        node->setScale(Ogre::Vector3(Ogre::Real(mScale)));
    }
}
