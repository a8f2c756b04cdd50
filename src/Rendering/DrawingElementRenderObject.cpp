/*
 * Draws the polylines of one drawing element into a single Ogre manual object. The setters change
 * a stored value, or the element's own colour, and then call update(true), which rebuilds the
 * lines from the element's current state. Each rebuild first fits mLocal to the element's points,
 * then places the scene node by it and writes the vertices relative to it, so node and vertices
 * must come from the same mLocal.
 */
#include "Rendering/DrawingElementRenderObject.h"

#include <OgreManualObject.h>

#include "Rendering/GhostRenderObject.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/RenderObjectType.h"
#include "Workspace/WorkspaceDrawingElement.h"

namespace {

const Ogre::ColourValue kSelectedPolylineColour(0.8f, 0.3f, 0.1f, 0.7f);

std::string drawingName(const std::string& prefix, const WorkspaceDrawingElement* element)
{
    return prefix + "_" + (element ? element->getName() : std::string());
}

} // namespace

DrawingElementRenderObject::DrawingElementRenderObject(WorkspaceDrawingElement* element, const std::string& prefix,
                                                       const RenderFrame& frame)
    : SingleManualObject(RenderObjectType::DrawingElement, drawingName(prefix, element)), mElement(element),
      mFrame(frame)
{
    if (mElement)
        mSavedColour = mElement->color();
}

DrawingElementRenderObject::~DrawingElementRenderObject() = default;

void DrawingElementRenderObject::setLineWidth(double width)
{
    mLineWidth = width;
    update(true);
}

void DrawingElementRenderObject::setSelectedPolyline(const VeskCore::Pointer0<Drawing::Polyline>& polyline)
{
    mSelected = polyline;
    update(true);
}

void DrawingElementRenderObject::setDrawingElement(WorkspaceDrawingElement* element)
{
    mElement = element;
    // A later setHighlighted(false) writes mSavedColour back, so it must hold the new element's
    // colour and not that of the one before.
    if (mElement)
        mSavedColour = mElement->color();
    update(true);
}

void DrawingElementRenderObject::setHighlighted(bool highlighted)
{
    if (mElement) {
        if (highlighted) {
            // White goes into the element itself, and update() reads the colour from there, so the
            // old colour has to be saved before it is overwritten.
            mSavedColour = mElement->color();
            mElement->setColor(Qt::white);
        } else {
            mElement->setColor(mSavedColour);
        }
    }
    update(true);
}

void DrawingElementRenderObject::update(bool redrawManualObject)
{
    Ogre::ManualObject* object = manualObject();
    if (!redrawManualObject || !mElement || !object)
        return;
    object->clear();
    object->setDynamic(false);
    object->setRenderQueueGroup(GhostRenderObject::kOverlayQueue);
    object->setBoundingBox(Ogre::AxisAlignedBox(Ogre::AxisAlignedBox::EXTENT_INFINITE));
    const QColor& colour = mElement->color();
    // Only red, green and blue come from the element; the alpha of its colour is not used.
    const Ogre::ColourValue ordinary(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 0.2f);

    std::vector<Eigen::Vector3d> all;
    for (const auto& polyline : mElement->polylines())
        if (polyline)
            all.insert(all.end(), polyline->begin(), polyline->end());
    mLocal = NormalisedFrame(all);
    if (sceneNode())
        mLocal.place(*sceneNode(), mFrame);

    LineDrawer lines(object, false);
    for (const auto& polyline : mElement->polylines()) {
        if (!polyline)
            continue;
        std::vector<Ogre::Vector3> points;
        points.reserve(std::size_t(polyline->size()));
        for (const Eigen::Vector3d& p : *polyline)
            points.push_back(mLocal.vertex(p));
        lines.setThickness(mLineWidth);
        // Selection is decided by address: another polyline with equal points keeps the ordinary
        // colour.
        lines.setColour(polyline.get() == mSelected.get() && mSelected ? kSelectedPolylineColour : ordinary);
        lines.drawPolyline(points, false);
    }
}
