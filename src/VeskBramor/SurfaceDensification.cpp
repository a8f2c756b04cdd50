#include "VeskBramor/SurfaceDensification.h"

#include "VeskBramor/MeshTrimming.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshDensifier.h"
#include "edge-preserving-meshing/Reconstructor.h"

namespace VeskBramor {

Eigen::MatrixXd densifyExtractedSurface(const VeskQuillon::Reconstructor& reconstructor, int pointsToAdd)
{
    if (pointsToAdd <= 0)
        return Eigen::MatrixXd(3, 0);
    Eigen::MatrixXi triangles = reconstructor.getTriangles();
    Eigen::MatrixXf vertices = reconstructor.getVertices().cast<float>();
    if (triangles.cols() == 0 || vertices.cols() == 0)
        return Eigen::MatrixXd(3, 0);
    trimLongEdgeTriangles(triangles, vertices, 10.0f);
    const Eigen::Index kept = vertices.cols();
    if (triangles.cols() == 0)
        return Eigen::MatrixXd(3, 0);
    VeskCore::Mesh mesh(vertices, triangles);
    VeskCore::MeshDensifier densifier(mesh);
    densifier.apply(static_cast<std::uint32_t>(kept + pointsToAdd), 0.05f);
    const Eigen::MatrixXf all = VeskCore::meshVertices(mesh);
    if (all.cols() <= kept)
        return Eigen::MatrixXd(3, 0);
    return all.rightCols(all.cols() - kept).cast<double>();
}

} // namespace VeskBramor
