#pragma once
// Hit tests of a picking ray against points and indexed triangles, in
// doubles in the coordinates of the geometry given. The ray is the infinite
// line through an origin and a target: geometry behind the origin counts.
// Points are consecutive x, y, z doubles (or a 3 x n matrix, one column per
// point); triangles are three 32-bit vertex indices each (or a 3 x t
// matrix). The picker keeps the squared distances of its last query; it
// allocates nothing else.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

class RayPicker {
public:
    using Index = std::int64_t;
    using TriangleMatrix = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;

    // For each of the n points, its squared distance to the line, kept in
    // squaredDistances(). An origin equal to the target makes the line a
    // point: the distances are then those to the origin.
    void computeSquaredDistancesToRay(const double* points, Index n, const Eigen::Vector3d& origin,
                                      const Eigen::Vector3d& target);
    const std::vector<double>& squaredDistances() const { return mSquaredDistances; }

    // The point within the radius of the line and not behind the origin
    // that is nearest to the origin along the ray; -1 when none is.
    Index pickNearestPointAlongRay(const double* points, Index n, const Eigen::Vector3d& origin,
                                   const Eigen::Vector3d& target, double radius);
    // The same; -1 unless the points, origin and target have 3 rows.
    Index pickNearestPointAlongRay(const Eigen::MatrixXd& points, const Eigen::MatrixXd& origin,
                                   const Eigen::MatrixXd& target, double radius);

    // The point nearest to the line (the lowest index on ties), or -1 for
    // no points.
    Index nearestPointToRay(const double* points, Index n, const Eigen::Vector3d& origin,
                            const Eigen::Vector3d& target);
    // The same; -1 unless the matrix has 3 rows and the vectors 3 entries.
    Index nearestPointToRayFromMatrix(const Eigen::MatrixXd& points, const Eigen::VectorXd& origin,
                                      const Eigen::VectorXd& target);

    // The hit triangle nearest to the origin (the earlier one on ties), or
    // -1. u and v, when given, receive the hit's barycentric weights of the
    // triangle's third and second vertex (0 on a miss). Triangles parallel
    // to the line, degenerate ones and those with an index outside the
    // vertices are never hit.
    Index pickTriangle(const double* vertices, Index vertexCount, const std::uint32_t* triangles,
                       Index triangleCount, const Eigen::Vector3d& origin, const Eigen::Vector3d& target,
                       double* u = nullptr, double* v = nullptr);
    // The vertex of the hit triangle nearest to the line, or -1; the
    // triangle's index goes to triangle when given.
    Index pickTriangleVertex(const double* vertices, Index vertexCount, const std::uint32_t* triangles,
                             Index triangleCount, const Eigen::Vector3d& origin, const Eigen::Vector3d& target,
                             Index* triangle = nullptr);
    // As pickTriangleVertex; x, y, z receive the hit position (0 on a miss).
    Index pickMeshPoint(const double* vertices, Index vertexCount, const std::uint32_t* triangles,
                        Index triangleCount, const Eigen::Vector3d& origin, const Eigen::Vector3d& target, double& x,
                        double& y, double& z);
    // The same on matrices; the hit is resized to 3. -1 (and a zero hit)
    // unless the vertices and triangles have 3 rows and the vectors 3
    // entries.
    Index pickMeshPointFromMatrices(const Eigen::MatrixXd& vertices, const TriangleMatrix& triangles,
                                    const Eigen::VectorXd& origin, const Eigen::VectorXd& target,
                                    Eigen::VectorXd& hit);

private:
    // The vertex of triangle i nearest to the line, from the distances of
    // the last query; -1 when the first vertex's distance is not finite.
    Index nearestVertexOf(const std::uint32_t* triangles, Index i) const;

    std::vector<double> mSquaredDistances;
};
