/*
 * Projects each non-empty polyline of the drawing elements into the output image and gives it a
 * height and a colour. Null elements and null or empty polylines are skipped, so the result can be
 * shorter than the input.
 */
#include "InterfaceCore/Orthophoto/DrawingPolylinesInOutput.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"
#include "Workspace/WorkspaceDrawingElement.h"

QVector<ProjectedDrawingElement>
collectDrawingPolylines(const OrthoPhotoOptions& options,
                        const QVector<VeskCore::Pointer0<WorkspaceDrawingElement>>& elements)
{
    QVector<ProjectedDrawingElement> out;
    // The options hold the view-to-workspace matrix, so it is inverted; a singular one gives
    // non-finite entries and an empty result.
    const Eigen::Matrix4d toView = options.inverseViewProjection.inverse();
    if (!toView.allFinite())
        return out;
    for (const VeskCore::Pointer0<WorkspaceDrawingElement>& element : elements) {
        if (!element)
            continue;
        for (const WorkspaceDrawingElement::PolylinePtr& polyline : element->polylines()) {
            if (!polyline || polyline->points().empty())
                continue;
            ProjectedDrawingElement projected;
            Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
            for (const Eigen::Vector3d& p : polyline->points()) {
                const Eigen::Vector4d view = toView * p.homogeneous();
                // Image coordinates: the top-left pixel spans (0, 0) to (1, 1).
                const Eigen::Vector2d pixel = options.pixelOfView(view.x(), view.y());
                // pixelOfView() puts pixel centres at integers, hence the half pixel.
                projected.polyline.append(QPointF(pixel.x() + 0.5, pixel.y() + 0.5));
                centroid += p;
            }
            // The plain mean of the vertices: heights 10, 10 and 16 give 12, whatever the segment
            // lengths.
            projected.altitude = centroid.z() / static_cast<double>(polyline->points().size());
            projected.colour = element->color();
            out.append(projected);
        }
    }
    return out;
}
