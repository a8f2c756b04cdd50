/*
 * Collects lasso vertices from mouse presses and, once the outline closes, turns it into
 * triangles, then rays, then a region that SelectionGesture::select applies. mPolygon holds the
 * vertices in widget pixels, mDrawing says that an outline is under way, and mClosing that the
 * pointer was near the first vertex at the last move. Handlers return true to keep an event for
 * the tool and false to let it pass on.
 */
#include "Interface/Tools/PolySelectionTool.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Commands/SelectionManager.h"
#include "Interface/Tools/PolygonTriangles.h"
#include "Interface/Common/SelectionGesture.h"
#include "Rendering/RayTriangles.h"
#include "Rendering/Viewport/DisplayOverlay.h"

namespace {
const Ogre::ColourValue kGreen(0, 1, 0, 1);
const Ogre::ColourValue kYellow(1, 1, 0, 1);
constexpr double kSnapPixels = 20.0;

std::vector<Eigen::Vector2d> toPixels(const QPolygonF& polygon)
{
    std::vector<Eigen::Vector2d> out;
    for (const QPointF& p : polygon)
        out.emplace_back(p.x(), p.y());
    return out;
}
} // namespace

PolySelectionTool::PolySelectionTool(const SelectionToolContext& context) : Tool(Qt::CrossCursor), mContext(context) {}

// Resets the drawing state too, so enabling the tool again does not continue an old outline.
void PolySelectionTool::onDisabled()
{
    if (mContext.selections)
        mContext.selections->clearSelection();
    mPolygon.clear();
    mDrawing = mClosing = false;
    if (DisplayOverlay* overlay = SelectionGesture::overlay(mContext))
        overlay->clear();
}

bool PolySelectionTool::mousePressEvent(QWidget*, QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return mDrawing;
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    // mClosing was set by the last mouse move, so this press ends the outline and is not itself
    // added as a vertex.
    if (mClosing) {
        finishPolygon();
        mClosing = mDrawing = false;
    } else {
        addVertex(event->localPos());
        mDrawing = true;
    }
    return true;
}

bool PolySelectionTool::mouseReleaseEvent(QWidget*, QMouseEvent* event) { return event->button() != Qt::MiddleButton; }

bool PolySelectionTool::contextMenuEvent(QWidget*) { return mDrawing; }

bool PolySelectionTool::mouseMoveEvent(QWidget*, QMouseEvent* event)
{
    if (event->buttons() & Qt::MiddleButton)
        return false;
    if (!mDrawing || mPolygon.isEmpty())
        return true;
    const QPointF position = event->localPos();
    // Manhattan distance: an offset of (12, 7) pixels gives 19 and snaps, (12, 8) gives 20 and
    // does not. Three vertices are needed first, otherwise the second press could close a line.
    mClosing = mPolygon.size() > 2 && (position - mPolygon.first()).manhattanLength() < kSnapPixels;
    const QPointF end = mClosing ? mPolygon.first() : position;
    drawOverlay(&end);
    return true;
}

bool PolySelectionTool::mouseDoubleClickEvent(QWidget*, QMouseEvent*)
{
    // Qt delivers the first click of the pair as an ordinary press, which has already placed its
    // vertex or closed the outline. In the latter case mPolygon is empty and nothing is selected
    // twice.
    if (mPolygon.size() <= 2)
        return false;
    finishPolygon();
    mClosing = false;
    return true;
}

bool PolySelectionTool::keyPressEvent(QWidget*, QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!mDrawing || mPolygon.size() <= 2)
            return false;
        finishPolygon();
        mClosing = false;
        return true;
    }
    if (event->key() != Qt::Key_Delete)
        return false;
    // The key counts as handled even when there is no selection manager or document.
    if (mContext.selections && mContext.document)
        mContext.selections->deleteCurrentSelection(*mContext.document);
    return true;
}

void PolySelectionTool::addVertex(const QPointF& point)
{
    mPolygon.append(point);
    drawOverlay(nullptr);
}

// A null end leaves out the rubber edge, as right after a vertex is added. The whole overlay is
// redrawn each time, so the previous rubber edge disappears.
void PolySelectionTool::drawOverlay(const QPointF* end)
{
    DisplayOverlay* overlay = SelectionGesture::overlay(mContext);
    if (!overlay)
        return;
    overlay->clear();
    overlay->drawPolyline(toPixels(mPolygon), kGreen, true);
    if (end && !mPolygon.isEmpty())
        overlay->drawPolyline({{mPolygon.last().x(), mPolygon.last().y()}, {end->x(), end->y()}},
                              mClosing ? kGreen : kYellow, true);
}

void PolySelectionTool::finishPolygon()
{
    const int mode = SelectionGesture::modeOf(QGuiApplication::keyboardModifiers());
    // Copied because the member is emptied before the selection runs; the modifier keys are read
    // at this moment, not when the lasso was begun.
    const QPolygonF polygon = mPolygon;
    mPolygon.clear();
    mDrawing = false;
    if (DisplayOverlay* overlay = SelectionGesture::overlay(mContext))
        overlay->clear();
    selectInsidePolygon(polygon, mode);
}

void PolySelectionTool::selectInsidePolygon(const QPolygonF& polygon, int mode)
{
    const RayTriangles region =
        RayTriangles::fromRays(SelectionGesture::rays(mContext, PolygonTriangles::triangulate(polygon)));
    SelectionGesture::select(mContext, region, mode);
}
