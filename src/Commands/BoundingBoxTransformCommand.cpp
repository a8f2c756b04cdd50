#include "Commands/BoundingBoxTransformCommand.h"

#include "Commands/CommandServices.h"
#include "Commands/CommandView.h"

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

void BoundingBoxTransformCommand::setNewTransform(const std::vector<double>& position,
                                                  const std::vector<double>& orientation,
                                                  const std::vector<double>& size)
{
    mNewPosition = position;
    mNewOrientation = orientation;
    mNewSize = size;
    mNewStateSet = true;
}

void BoundingBoxTransformCommand::setOldTransform(const std::vector<double>& position,
                                                  const std::vector<double>& orientation,
                                                  const std::vector<double>& size)
{
    mOldPosition = position;
    mOldOrientation = orientation;
    mOldSize = size;
}

void BoundingBoxTransformCommand::redo()
{
    // A box moved exactly to the origin is a real state; only an unset one
    // is skipped.
    if (!mNewStateSet)
        return;
    CommandServices::view().setBoundingBox(mNewPosition, mNewOrientation, mNewSize);
}

void BoundingBoxTransformCommand::undo()
{
    if (squaredNorm(mOldSize) < 1e-12)
        return;
    CommandServices::view().setBoundingBox(mOldPosition, mOldOrientation, mOldSize);
}
