#include "Commands/BoundingBoxTransformCommand.h"

#include "Commands/CommandSupport.h"

namespace {

double squaredNorm(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x * x;
    return s;
}

} // namespace

BoundingBoxTransformCommand::BoundingBoxTransformCommand(const QString& text) { setText(text); }

void BoundingBoxTransformCommand::setNewTransform(const WorkspaceBox& box)
{
    mNew = box;
    mNewStateSet = true;
}

void BoundingBoxTransformCommand::setOldTransform(const WorkspaceBox& box) { mOld = box; }

void BoundingBoxTransformCommand::redo()
{
    // A box moved exactly to the origin is a real state; only an unset one
    // is skipped.
    if (!mNewStateSet)
        return;
    CommandSupport::viewportOf(*this).setBoundingBox(mNew);
}

void BoundingBoxTransformCommand::undo()
{
    if (squaredNorm(mOld.size) < 1e-12)
        return;
    CommandSupport::viewportOf(*this).setBoundingBox(mOld);
}
