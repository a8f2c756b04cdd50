/*
 * Turns an extracted surface into extra points: the triangles are copied, long ones trimmed, the
 * rest densified in a float mesh, and only the vertices appended by the densifier are returned.
 */
#include "VeskBramor/SurfaceDensification.h"

#include "VeskBramor/MeshTrimming.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshDensifier.h"
#include "edge-preserving-meshing/Reconstructor.h"

namespace VeskBramor {

namespace {

Eigen::Vector3d surfaceBoxMiddle(const Eigen::MatrixXd& points)
{
    // Input that is not 3 x N, or a middle that is not finite, gives zero, so the coordinates are
    // then left unshifted.
    if (points.rows() != 3 || points.cols() == 0)
        return Eigen::Vector3d::Zero();
    const Eigen::Vector3d middle = 0.5 * (points.rowwise().minCoeff() + points.rowwise().maxCoeff());
    return middle.allFinite() ? middle : Eigen::Vector3d::Zero();
}

} // namespace

Eigen::MatrixXd densifyExtractedSurface(const VeskQuillon::Reconstructor& reconstructor, int pointsToAdd)
{
    if (pointsToAdd <= 0)
        return Eigen::MatrixXd(3, 0);
    Eigen::MatrixXi triangles = reconstructor.getTriangles();
    const Eigen::MatrixXd& surface = reconstructor.getVertices();
    if (triangles.cols() == 0 || surface.cols() == 0)
        return Eigen::MatrixXd(3, 0);
    // The float mesh holds offsets from the middle of the box, kept in double.
    const Eigen::Vector3d centre = surfaceBoxMiddle(surface);
    Eigen::MatrixXf vertices = (surface.colwise() - centre).cast<float>();
    trimLongEdgeTriangles(triangles, vertices, 10.0f);
    // Counted after trimming, since the trim is handed the vertices too. The new points are told
    // apart by index alone, so the first `kept` columns must stay in front.
    const Eigen::Index kept = vertices.cols();
    if (triangles.cols() == 0)
        return Eigen::MatrixXd(3, 0);
    VeskCore::Mesh mesh(vertices, triangles);
    VeskCore::MeshDensifier densifier(mesh);
    // The target is a total: 1000 kept vertices and 200 to add pass 1200.
    densifier.apply(static_cast<std::uint32_t>(kept + pointsToAdd), 0.05f);
    const Eigen::MatrixXf all = VeskCore::meshVertices(mesh);
    if (all.cols() <= kept)
        return Eigen::MatrixXd(3, 0);
    return (all.rightCols(all.cols() - kept).cast<double>()).colwise() + centre;
}

} // namespace VeskBramor
