/*
 * Keeps four corners and a colour and draws them as one closed outline; either setter stores its
 * value and redraws through update, which first places the object by the corners' centre and half
 * extent.
 */
#include "Rendering/OrthoPhotoRenderObject.h"

#include "Rendering/LineDrawer.h"
#include "Rendering/NormalisedFrame.h"

OrthoPhotoRenderObject::OrthoPhotoRenderObject(const std::string& name, const RenderFrame& frame,
                                               const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void OrthoPhotoRenderObject::setCorners(const std::array<Eigen::Vector3d, 4>& corners)
{
    mCorners = corners;
    update(true);
}

void OrthoPhotoRenderObject::setColour(const Ogre::ColourValue& colour)
{
    mColour = colour;
    update(true);
}

void OrthoPhotoRenderObject::update(bool redrawManualObject)
{
    // When no redraw is asked for, or beginUpdate returns false, the stored corners and colour
    // simply wait for the next one.
    if (!redrawManualObject || !beginUpdate())
        return;
    setPassStates(ownMaterial(), false, true);
    const NormalisedFrame corners(std::vector<Eigen::Vector3d>(mCorners.begin(), mCorners.end()));
    placeAt(corners.centre(), corners.halfExtent());
    LineDrawer lines(manualObject(), false);
    // A LineWidth of 0.1 gives a thickness of 0.2.
    lines.setThickness(2.0 * renderingSetting(settings(), "LineWidth", 0.1));
    lines.setColour(mColour);
    lines.drawPolyline(local(std::vector<Eigen::Vector3d>(mCorners.begin(), mCorners.end())), true);
}
