/*
 * Redraws the tool's lines and arrows from the stored picks on each full update. All points are
 * given in world terms and pass through local() after placeAt has set the object at the origin
 * pick.
 */
#include "Rendering/ThreePointsAlignRenderObject.h"

#include <Eigen/Geometry>

#include "Rendering/LineDrawer.h"
#include "Rendering/RenderFrame.h"

ThreePointsAlignRenderObject::ThreePointsAlignRenderObject(const std::string& name, const RenderFrame& frame,
                                                           const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void ThreePointsAlignRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !beginUpdate())
        return;
    setPassStates(ownMaterial(), false, true);
    placeAt(mOrigin);
    const Ogre::ColourValue red(0.8f, 0.2f, 0.1f, 0.9f), green(0.1f, 0.8f, 0.2f, 0.9f), blue(0.1f, 0.2f, 0.8f, 0.9f);
    const Ogre::Vector3 unitZ = Ogre::Vector3::UNIT_Z;
    LineDrawer lines(manualObject(), false);
    lines.setThickness(0.3);
    lines.setColour(mPickingFirstAxis ? red : green);
    if (mCursor != mOrigin)
        lines.drawPolyline({local(mOrigin), local(mCursor)}, false);
    // The tolerance of 0 makes only an exact zero vector mean "not picked yet"; a very short axis
    // is still drawn.
    const bool haveFirst = !mFirstAxis.isZero(0.0);
    if (haveFirst) {
        lines.setColour(red);
        lines.drawArrow(local(mOrigin), local(mOrigin + mFirstAxis), unitZ);
    }
    if (!mSecondAxis.isZero(0.0)) {
        lines.setColour(green);
        lines.drawArrow(local(mOrigin), local(mOrigin + mSecondAxis), unitZ);
    }
    if (haveFirst) {
        // The normal gets the first axis's length: axis (2, 0, 0) and cursor offset (1, 3, 0) give
        // the cross product (0, 0, 6), hence an arrow of (0, 0, 2).
        const Eigen::Vector3d normal = mFirstAxis.cross(mCursor - mOrigin).normalized();
        lines.setColour(blue);
        lines.drawArrow(local(mOrigin), local(mOrigin + mFirstAxis.norm() * normal), RenderFrame::direction(mFirstAxis));
    }
    if (mPicked) {
        lines.setColour(mPickingFirstAxis ? red : green);
        drawPickMarker(lines, mOrigin);
    }
}
