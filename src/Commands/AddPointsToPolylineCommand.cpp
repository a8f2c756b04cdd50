/*
 * Appends a fixed list of points to a polyline and removes as many from its end on undo. Each
 * direction then reports the drawing element as changed, even when the list is empty.
 */
#include "Commands/AddPointsToPolylineCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>


AddPointsToPolylineCommand::AddPointsToPolylineCommand(const WorkspaceDrawingElementPtr& drawing,
                                                       const WorkspaceDrawingElement::PolylinePtr& polyline,
                                                       const Drawing::Polyline::Points& points)
    : mDrawing(drawing), mPolyline(polyline), mPoints(points)
{
    setText(QCoreApplication::translate("QCoreApplication", "Add points to Polyline"));
}

AddPointsToPolylineCommand::~AddPointsToPolylineCommand() = default;

void AddPointsToPolylineCommand::redo()
{
    for (const Drawing::Polyline::PointT& p : mPoints)
        mPolyline->addPoint(p);
    CommandSupport::changed(*this, WorkspaceObject(mDrawing));
}

void AddPointsToPolylineCommand::undo()
{
    // Counts on the added points still being last. If three points made five into eight, this
    // removes indices 7, 6 and 5.
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        mPolyline->removePoint(mPolyline->size() - 1);
    CommandSupport::changed(*this, WorkspaceObject(mDrawing));
}
