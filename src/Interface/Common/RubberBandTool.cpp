/*
 * Turns a press, drag and release into a RubberBand and previews it on the overlay. The press
 * stores the start point and sets the dragging flag; moves and the release do nothing without that
 * flag. Each move rebuilds the band from the same start point, and finishBand() erases the
 * preview, emits the band and, if asked, selects with its rays.
 */
#include "Interface/Common/RubberBandTool.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "Commands/SelectionManager.h"
#include "Interface/Common/SelectionGesture.h"
#include "Rendering/RayTriangles.h"
#include "Rendering/Viewport/DisplayOverlay.h"

RubberBandTool::RubberBandTool(const SelectionToolContext& context, bool selectItems)
    : Tool(Qt::CrossCursor), mContext(context), mSelectItems(selectItems)
{
    // Queued connections can carry a RubberBand argument only once its type is registered.
    qRegisterMetaType<RubberBand>();
}

RubberBand RubberBandTool::makeBand(const QPointF& start, const QPointF& current, int mode) const
{
    RubberBand band;
    band.left = start.x();
    band.top = start.y();
    band.right = current.x();
    band.bottom = current.y();
    // The corners go round the rectangle, so neighbouring rays share an edge; a crossed order
    // would not outline it.
    band.rays = SelectionGesture::rays(mContext, {QPointF(band.left, band.top), QPointF(band.right, band.top),
                                                  QPointF(band.right, band.bottom), QPointF(band.left, band.bottom)});
    // Without a view rays() returns an empty list; default rays keep the count at four for those
    // who receive the band.
    if (band.rays.size() != 4)
        band.rays.assign(4, PickingRay());
    band.mode = mode;
    return band;
}

void RubberBandTool::onDisabled()
{
    // The empty band is sent whether or not a drag was under way, so listeners hear of every
    // disabling.
    mDragging = false;
    finishBand(RubberBand());
}

bool RubberBandTool::mousePressEvent(QWidget*, QMouseEvent* event)
{
    // buttons() holds all buttons now down, so another button pressed while the left one is held
    // starts the band afresh at that point.
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    mStart = event->localPos();
    mDragging = true;
    drawBand(RubberBand());
    return true;
}

bool RubberBandTool::mouseMoveEvent(QWidget*, QMouseEvent* event)
{
    if (!mDragging)
        return false;
    drawBand(makeBand(mStart, event->localPos(), SelectionGesture::modeOf(event->modifiers())));
    return true;
}

bool RubberBandTool::mouseReleaseEvent(QWidget*, QMouseEvent* event)
{
    if (!mDragging)
        return false;
    mDragging = false;
    finishBand(makeBand(mStart, event->localPos(), SelectionGesture::modeOf(event->modifiers())));
    return true;
}

bool RubberBandTool::keyPressEvent(QWidget*, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Delete)
        return false;
    // Without a selection manager or document nothing is deleted, yet the key still counts as
    // handled.
    if (mContext.selections && mContext.document)
        mContext.selections->deleteCurrentSelection(*mContext.document);
    return true;
}

void RubberBandTool::drawBand(const RubberBand& band)
{
    DisplayOverlay* overlay = SelectionGesture::overlay(mContext);
    if (!overlay)
        return;
    // Clearing first leaves only the newest rectangle. A band without area, such as a purely
    // vertical drag, just clears.
    overlay->clear();
    if (band.hasArea())
        overlay->drawRectangle(band.left, band.top, band.right, band.bottom, Ogre::ColourValue(0, 1, 0, 1));
}

void RubberBandTool::finishBand(const RubberBand& band)
{
    drawBand(RubberBand());
    // Directly connected listeners get the band before the selection changes.
    emit motionFinished(band);
    if (mSelectItems)
        SelectionGesture::select(mContext, RayTriangles::fromBand(band.rays), band.mode);
}
