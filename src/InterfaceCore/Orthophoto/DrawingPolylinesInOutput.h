#pragma once
// The project's drawing polylines in an orthophoto run's output pixels (the
// DEM viewer's level curves): each polyline's points through the run's
// orthographic view (image coordinates: the top-left pixel spans (0, 0) to
// (1, 1)), the height of its centroid and its element's colour.
#include <QVector>

#include "InterfaceCore/Dem/ProjectedDrawingElement.h"
#include "VeskCore/memory/Pointer0.h"

class WorkspaceDrawingElement;
struct OrthoPhotoOptions;

QVector<ProjectedDrawingElement>
collectDrawingPolylines(const OrthoPhotoOptions& options,
                        const QVector<VeskCore::Pointer0<WorkspaceDrawingElement>>& elements);
