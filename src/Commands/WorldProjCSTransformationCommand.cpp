/*
 * Adds the projection method and the unit of measurement to a world transformation. Redo and undo
 * each run the base step first and then the same exchange of texts, so the members hold the new
 * texts before redo and the replaced ones after it. The calls must therefore alternate.
 */
#include "Commands/WorldProjCSTransformationCommand.h"

#include "Workspace/WorkspaceDocument.h"

WorldProjCSTransformationCommand::WorldProjCSTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix,
                                                                   double factor, const QString& projectionMethod,
                                                                   const QString& unitOfMeasurement)
    : WorldTransformationCommand(text, matrix, factor, Compensate, false),
      mProjectionMethod(projectionMethod),
      mUnitOfMeasurement(unitOfMeasurement)
{
}

// As above, but the base command receives a point map; the map is taken by value and moved on.
WorldProjCSTransformationCommand::WorldProjCSTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix,
                                                                   double factor, PointMap map,
                                                                   const QString& projectionMethod,
                                                                   const QString& unitOfMeasurement)
    : WorldTransformationCommand(text, matrix, factor, Compensate, std::move(map)),
      mProjectionMethod(projectionMethod),
      mUnitOfMeasurement(unitOfMeasurement)
{
}

WorldProjCSTransformationCommand::~WorldProjCSTransformationCommand() = default;

void WorldProjCSTransformationCommand::exchangeTexts()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    // Both old texts are read before either is set, so that they can be stored for the next
    // exchange.
    const QString projection = d->projectionMethod();
    const QString unit = d->unitOfMeasurement();
    d->setUnitOfMeasurement(mUnitOfMeasurement);
    d->setProjectionMethod(mProjectionMethod);
    mUnitOfMeasurement = unit;
    mProjectionMethod = projection;
}

void WorldProjCSTransformationCommand::redo()
{
    WorldTransformationCommand::redo();
    exchangeTexts();
}

void WorldProjCSTransformationCommand::undo()
{
    WorldTransformationCommand::undo();
    // Here the members hold the texts that redo replaced, so the exchange brings them back.
    exchangeTexts();
}
