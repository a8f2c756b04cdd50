/*
 * Turns drawn polylines into points and pulls a float copy of the mesh towards them. samples()
 * builds the points; run() subtracts one common origin from points and mesh, and the origin is
 * added back whenever a file is written or a distance is measured. The fitter changes the local
 * mesh in place, so the same helpers serve for the state before and after it. Each failure ends
 * the run early with a reason in Result::error and ok still false.
 */
#include "InterfaceCore/Console/MeshDrawingFit.h"

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshTemplateFitter.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "Workspace/Polyline.h"
#include "Workspace/WorkspaceDrawingElement.h"

namespace MeshDrawingFit {

namespace {

// The fitter's parameters: boundary vertices fixed, targets within 45
// degrees of the vertex normal, equal data and smoothness weights.
constexpr int kFixBoundary = 1;
constexpr double kMaxNormalAngle = 45.0, kDataWeight = 1.0, kSmoothnessWeight = 1.0;

// Averages true distances, not squared ones: squared distances of 4 and 9 give (2 + 3) / 2 = 2.5.
// Both matrices hold one point per column and must be in the same coordinate frame.
double meanNearestDistance(const Eigen::MatrixXd& vertices, const Eigen::Matrix3Xd& samples)
{
    // An empty side gives 0, which also keeps the division at the end away from a zero count.
    if (vertices.cols() == 0 || samples.cols() == 0)
        return 0.0;
    VeskCore::EigenKdTree tree(vertices);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < samples.cols(); ++i) {
        const Eigen::Vector3d query = samples.col(i);
        std::uint64_t nearest = 0;
        double squared = 0.0;
        tree.computeKNN(query.data(), nearest, squared);
        sum += std::sqrt(squared);
    }
    return sum / static_cast<double>(samples.cols());
}

// The mesh holds its vertices relative to origin, so they are shifted back before writing. With
// withFaces false the face matrix stays empty and only points are written.
bool writeMesh(const std::string& path, const VeskCore::Mesh& mesh, const Eigen::Vector3d& origin, bool withFaces)
{
    // The cast to double comes before the shift: near 5,000,000 neighbouring floats are 0.5 apart,
    // so adding in float would round the coordinates.
    const Eigen::MatrixXd vertices = VeskCore::meshVertices(mesh).cast<double>().colwise() + origin;
    // One column of corners, three per face.
    Eigen::MatrixXi faces;
    if (withFaces) {
        const Eigen::MatrixXi triangles = VeskCore::meshTriangles(mesh).cast<int>();
        // The map reads the triangle matrix column by column, and the assignment copies it, so
        // faces stays valid after triangles goes out of scope.
        faces = Eigen::Map<const Eigen::MatrixXi>(triangles.data(), triangles.size(), 1);
    }
    return VeskCore::PLYMeshWriter::writeMesh(path, false, vertices, faces, Eigen::MatrixXf(),
                                              VeskCore::PLYMeshWriter::ByteMatrix(), Eigen::MatrixXf(), std::string(),
                                              false);
}

} // namespace

// A polyline of k points gives (k - 1) * interval samples. With interval 4, a segment from x = 0
// to x = 10 gives 0, 2.5, 5 and 7.5.
Eigen::Matrix3Xd samples(const QVector<VeskCore::Pointer0<WorkspaceDrawingElement>>& drawings, int interval)
{
    std::vector<Eigen::Vector3d> out;
    if (interval >= 1)
        for (const auto& drawing : drawings) {
            if (!drawing)
                continue;
            for (const auto& polyline : drawing->polylines()) {
                if (!polyline || polyline->points().size() < 2)
                    continue;
                const auto& points = polyline->points();
                for (std::size_t j = 0; j + 1 < points.size(); ++j)
                    for (int n = 0; n < interval; ++n)
                        out.push_back(points[j] + (points[j + 1] - points[j]) * (double(n) / interval));
            }
        }
    // Without samples this is a 3 x 0 matrix, which run() accepts and reports as an error.
    Eigen::Matrix3Xd matrix(3, static_cast<Eigen::Index>(out.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        matrix.col(static_cast<Eigen::Index>(i)) = out[i];
    return matrix;
}

Result run(const Eigen::Matrix3Xd& vertices, const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>& triangles,
           const Eigen::Matrix3Xd& samples, const std::string& folder, const std::string& base)
{
    Result result;
    // Centre of the bounding box: x values from 100 to 300 give 200. An empty mesh takes zero
    // because the minimum and maximum of no columns are undefined.
    const Eigen::Vector3d origin =
        vertices.cols() > 0 ? Eigen::Vector3d(0.5 * (vertices.rowwise().minCoeff() + vertices.rowwise().maxCoeff()))
                            : Eigen::Vector3d::Zero();
    // Subtracts in double and only then narrows to float, so the digits lost are those of the
    // small local values.
    const Eigen::MatrixXf local = (vertices.colwise() - origin).cast<float>();
    VeskCore::Mesh mesh(local, triangles);
    VeskCore::Mesh points(Eigen::MatrixXf((samples.colwise() - origin).cast<float>()), VeskCore::Mesh::IndexMatrix());
    const std::string prefix = folder + "/" + base;
    if (!writeMesh(prefix + "_in.ply", mesh, origin, true)) {
        result.error = prefix + "_in.ply could not be written";
        return result;
    }
    if (!writeMesh(prefix + "_pts.ply", points, origin, false)) {
        result.error = prefix + "_pts.ply could not be written";
        return result;
    }
    // Tested after both input files are written, so they are there to look at even when the fit is
    // refused.
    if (mesh.n_faces() == 0 || samples.cols() == 0) {
        result.error = mesh.n_faces() == 0 ? "the mesh has no triangles" : "the drawings give no samples";
        return result;
    }
    result.meanBefore = meanNearestDistance(VeskCore::meshVertices(mesh).cast<double>().colwise() + origin, samples);
    // The targets need the same shift as the mesh, or the fitter would compare points in two
    // different frames.
    const Eigen::MatrixXd targets = samples.colwise() - origin;
    VeskCore::MeshTemplateFitter(mesh, targets, kFixBoundary, kMaxNormalAngle, kDataWeight, kSmoothnessWeight).run();
    // Reads the vertices from mesh again, since the fit's result is stored there.
    result.meanAfter = meanNearestDistance(VeskCore::meshVertices(mesh).cast<double>().colwise() + origin, samples);
    if (!writeMesh(prefix + "_out.ply", mesh, origin, true)) {
        result.error = prefix + "_out.ply could not be written";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace MeshDrawingFit
