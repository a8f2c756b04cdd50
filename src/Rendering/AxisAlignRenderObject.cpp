/*
 * Draws the axis preview from two stored points, which the setters only record; nothing changes on
 * screen until update(true). Before the first pick both points are zero and neither segment nor
 * marker is drawn.
 */
#include "Rendering/AxisAlignRenderObject.h"

#include <OgreMaterialManager.h>

#include "Rendering/LineDrawer.h"

const char* const AxisAlignRenderObject::kMaterialName = "AngleGhostMaterial";

AxisAlignRenderObject::AxisAlignRenderObject(const std::string& name, const RenderFrame& frame,
                                             const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void AxisAlignRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !beginUpdate())
        return;
    auto& manager = Ogre::MaterialManager::getSingleton();
    // The material is looked up by name first, so later ghosts reuse the one created by the first.
    Ogre::MaterialPtr material = manager.getByName(kMaterialName, kMaterialGroup);
    if (!material)
        material = manager.create(kMaterialName, kMaterialGroup);
    setPassStates(material, false, true);
    placeAt(mFirst);
    LineDrawer lines(manualObject(), false);
    lines.setThickness(0.3);
    lines.setColour(Ogre::ColourValue(0.74f, 1.0f, 0.0f, 0.9f));
    // Equal points would give a segment of zero length, so only the marker appears.
    if (mSecond != mFirst)
        lines.drawPolyline({local(mFirst), local(mSecond)}, false);
    if (mPicked)
        drawPickMarker(lines, mFirst);
}
