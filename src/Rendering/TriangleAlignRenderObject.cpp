/*
 * Redraws the whole ghost from the stored picks and the cursor whenever a setter runs. update
 * places the object at the first pick and draws the lines and markers; with exactly two picks it
 * calls drawNormalPreview, which takes the cursor as the third corner.
 */
#include "Rendering/TriangleAlignRenderObject.h"

#include <Eigen/Geometry>

#include "Rendering/LineDrawer.h"
#include "Rendering/RenderFrame.h"

TriangleAlignRenderObject::TriangleAlignRenderObject(const std::string& name, const RenderFrame& frame,
                                                     const VeskCore::Settings* settings)
    : GhostRenderObject(name, frame, settings)
{
}

void TriangleAlignRenderObject::setPoints(const std::vector<Eigen::Vector3d>& points)
{
    mPoints = points;
    update(true);
}

void TriangleAlignRenderObject::setCursor(const Eigen::Vector3d& cursor)
{
    mCursor = cursor;
    update(true);
}

void TriangleAlignRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !beginUpdate())
        return;
    setPassStates(ownMaterial(), false, true);
    if (mPoints.empty())
        return;
    placeAt(mPoints.front());
    const Ogre::Vector3 unitZ = Ogre::Vector3::UNIT_Z;
    LineDrawer lines(manualObject(), false);
    lines.setThickness(0.3);
    lines.setColour(Ogre::ColourValue(0.74f, 1.0f, 0.0f, 0.9f));
    lines.drawPolyline(local(mPoints), false);
    // With the cursor exactly on the last pick the arrow would have no length.
    if (mCursor != mPoints.back())
        lines.drawArrow(local(mPoints.back()), local(mCursor), unitZ);
    if (mPoints.size() == 2)
        drawNormalPreview(lines);
    // The preview leaves the colour blue, so the markers need theirs set again.
    lines.setColour(Ogre::ColourValue(0.74f, 1.0f, 0.0f, 0.9f));
    for (const Eigen::Vector3d& p : mPoints)
        drawPickMarker(lines, p);
}

// Needs exactly two picks. With p0 (0,0,0), p1 (3,0,0) and the cursor at (0,3,0), n is (0,0,1), g
// is (1,1,0) and both arrows are 2 * 1.41 = 2.83 long. Collinear corners give a zero n, so its
// arrow ends where it starts.
void TriangleAlignRenderObject::drawNormalPreview(LineDrawer& lines)
{
    const Ogre::Vector3 unitZ = Ogre::Vector3::UNIT_Z;
    const Eigen::Vector3d& p0 = mPoints[0];
    const Eigen::Vector3d& p1 = mPoints[1];
    const Eigen::Vector3d& q = mCursor;
    lines.drawArrow(local(p0), local(q), unitZ);
    // normalized() leaves a zero vector zero.
    const Eigen::Vector3d n = (p1 - p0).cross(q - p1).normalized();
    const Eigen::Vector3d g = (p0 + p1 + q) / 3.0;
    const double y = (p0 - g).norm();
    const Ogre::Vector3 a = RenderFrame::direction(Eigen::Vector3d((p1 - p0).normalized()));
    lines.setColour(Ogre::ColourValue(0.96f, 0.29f, 0.34f, 0.9f));
    lines.drawArrow(local(g), local(g + 2.0 * y * n), a);
    lines.setColour(Ogre::ColourValue(0.1f, 0.2f, 0.9f, 0.9f));
    lines.drawArrow(local(g), local(g + 2.0 * y * Eigen::Vector3d::UnitZ()), a);
}
