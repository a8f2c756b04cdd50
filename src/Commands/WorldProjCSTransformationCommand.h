#pragma once
// A compensated world transformation that also exchanges the project's
// projection method and unit of measurement.
#include <QString>

#include "Commands/WorldTransformationCommand.h"

class WorldProjCSTransformationCommand : public WorldTransformationCommand {
public:
    WorldProjCSTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix, double factor,
                                     const QString& projectionMethod, const QString& unitOfMeasurement);
    // The project converted point by point (map), the matrix the change's
    // fitted similarity.
    WorldProjCSTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix, double factor,
                                     PointMap map, const QString& projectionMethod,
                                     const QString& unitOfMeasurement);
    ~WorldProjCSTransformationCommand() override;

    void redo() override;
    void undo() override;

private:
    void exchangeTexts();

    QString mProjectionMethod;
    QString mUnitOfMeasurement;
};
