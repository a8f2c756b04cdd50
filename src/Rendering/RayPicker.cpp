/*
 * Answers picking queries by first measuring how far each point or vertex lies from the ray's
 * line, then choosing among the candidates. The triangle test uses the kept distances to skip
 * triangles early, and nearestVertexOf uses them to choose a corner, so it must follow a
 * pickTriangle call on the same vertices. The matrix versions check shapes, then hand their column
 * data to the pointer versions. As queries overwrite the kept distances, one picker cannot serve
 * two threads at once.
 */
#include "Rendering/RayPicker.h"

#include <algorithm>
#include <limits>

namespace {

// Serves both as the starting best distance and as the bound from which a distance counts as not
// finite.
const double kRayPickerFar = std::numeric_limits<double>::max();

Eigen::Map<const Eigen::Vector3d> rayPickerPoint(const double* points, RayPicker::Index i)
{
    return Eigen::Map<const Eigen::Vector3d>(points + 3 * i);
}

// The unit direction from origin to target; zero when they coincide.
Eigen::Vector3d rayPickerDirection(const Eigen::Vector3d& origin, const Eigen::Vector3d& target)
{
    const Eigen::Vector3d along = target - origin;
    const double length = along.norm();
    // Dividing by a zero length would give NaN; a zero direction instead makes the origin the foot
    // of each point.
    return length > 0.0 ? Eigen::Vector3d(along / length) : Eigen::Vector3d::Zero();
}

bool rayPickerIsVector3(const Eigen::MatrixXd& m) { return m.rows() == 3 && m.cols() == 1; }

} // namespace

void RayPicker::computeSquaredDistancesToRay(const double* points, Index n, const Eigen::Vector3d& origin,
                                             const Eigen::Vector3d& target)
{
    mSquaredDistances.clear();
    mSquaredDistances.resize(std::size_t(std::max<Index>(n, 0)));
    const Eigen::Vector3d d = rayPickerDirection(origin, target);
    for (Index i = 0; i < n; ++i) {
        const Eigen::Vector3d p = rayPickerPoint(points, i);
        // The foot is the point's projection onto the line. Origin (0,0,0), target (2,0,0) and
        // point (3,4,0) give d = (1,0,0), foot (3,0,0) and squared distance 16.
        const Eigen::Vector3d foot = origin + (p - origin).dot(d) * d;
        mSquaredDistances[std::size_t(i)] = (foot - p).squaredNorm();
    }
}

RayPicker::Index RayPicker::pickNearestPointAlongRay(const double* points, Index n, const Eigen::Vector3d& origin,
                                                     const Eigen::Vector3d& target, double radius)
{
    computeSquaredDistancesToRay(points, n, origin, target);
    const Eigen::Vector3d d = rayPickerDirection(origin, target);
    // Squared to match the kept distances: a radius of 0.5 accepts values up to 0.25.
    const double limit = radius * radius;
    Index best = -1;
    double bestAlong = kRayPickerFar;
    for (Index i = 0; i < n; ++i) {
        if (!(mSquaredDistances[std::size_t(i)] <= limit))
            continue;
        const double s = (rayPickerPoint(points, i) - origin).dot(d);
        if (!(s >= 0.0))
            continue;
        // s is not negative here, so squares keep its order: 2 beats 3 as 4 < 9. Points level
        // along the ray keep the lower index, whichever is closer to the line.
        if (best < 0 || s * s < bestAlong) {
            best = i;
            bestAlong = s * s;
        }
    }
    return best;
}

RayPicker::Index RayPicker::pickNearestPointAlongRay(const Eigen::MatrixXd& points, const Eigen::MatrixXd& origin,
                                                     const Eigen::MatrixXd& target, double radius)
{
    if (points.rows() != 3 || !rayPickerIsVector3(origin) || !rayPickerIsVector3(target))
        return -1;
    return pickNearestPointAlongRay(points.data(), points.cols(), Eigen::Vector3d(origin), Eigen::Vector3d(target),
                                    radius);
}

RayPicker::Index RayPicker::nearestPointToRay(const double* points, Index n, const Eigen::Vector3d& origin,
                                              const Eigen::Vector3d& target)
{
    if (n <= 0)
        return -1;
    computeSquaredDistancesToRay(points, n, origin, target);
    if (n == 1)
        return 0;
    Index best = 0;
    for (Index i = 1; i < n; ++i)
        if (mSquaredDistances[std::size_t(i)] < mSquaredDistances[std::size_t(best)])
            best = i;
    return best;
}

RayPicker::Index RayPicker::nearestPointToRayFromMatrix(const Eigen::MatrixXd& points, const Eigen::VectorXd& origin,
                                                        const Eigen::VectorXd& target)
{
    if (points.rows() != 3 || origin.size() != 3 || target.size() != 3)
        return -1;
    return nearestPointToRay(points.data(), points.cols(), Eigen::Vector3d(origin), Eigen::Vector3d(target));
}

RayPicker::Index RayPicker::pickTriangle(const double* vertices, Index vertexCount, const std::uint32_t* triangles,
                                         Index triangleCount, const Eigen::Vector3d& origin,
                                         const Eigen::Vector3d& target, double* u, double* v)
{
    // Done before the triangle count is checked, so the distances are renewed for an empty
    // triangle list too.
    computeSquaredDistancesToRay(vertices, vertexCount, origin, target);
    if (u)
        *u = 0.0;
    if (v)
        *v = 0.0;
    if (triangleCount < 1)
        return -1;

    // Runs from target to origin, so s below is -1 at the target and positive behind the origin;
    // neither sign is rejected.
    const Eigen::Vector3d back = origin - target;
    double best = kRayPickerFar;
    Index result = -1;
    for (Index i = 0; i < triangleCount; ++i) {
        const std::uint32_t* k = triangles + 3 * i;
        // Indices are checked before a vertex or distance is read through them. The cast to 64
        // bits keeps large unsigned indices from turning negative.
        if (Index(k[0]) >= vertexCount || Index(k[1]) >= vertexCount || Index(k[2]) >= vertexCount)
            continue;
        const Eigen::Vector3d v0 = rayPickerPoint(vertices, k[0]);
        const Eigen::Vector3d e1 = rayPickerPoint(vertices, k[1]) - v0;
        const Eigen::Vector3d e2 = rayPickerPoint(vertices, k[2]) - v0;
        const double a = e1.squaredNorm();
        const double c = e2.squaredNorm();
        // The line passes farther from the first vertex than both edges
        // reach: it cannot touch the triangle.
        const double m = mSquaredDistances[k[0]];
        if (m > a && m > c)
            continue;
        Eigen::Vector3d normal = e1.cross(e2);
        const double normalLength = normal.norm();
        if (normalLength == 0.0)
            continue;
        normal /= normalLength;
        const double denominator = normal.dot(back);
        // A line parallel to the plane has no single crossing. When origin equals target, back is
        // zero and triangles that get this far are dropped here.
        if (denominator == 0.0)
            continue;
        const double s = normal.dot(v0 - origin) / denominator;
        const Eigen::Vector3d hit = origin + s * back;

        const Eigen::Vector3d w = hit - v0;
        const double b = e1.dot(e2);
        const double p = w.dot(e1);
        const double q = w.dot(e2);
        // The weights solve w = weight1 * e1 + weight2 * e2, with den as the determinant of that
        // system. With e1 = (1,0,0), e2 = (0,2,0) and w = (0.25,0.5,0): a = 1, b = 0, c = 4, p =
        // 0.25, q = 1, so den is 4 and both weights are 0.25.
        const double den = a * c - b * b;
        if (den == 0.0)
            continue;
        const double weight2 = (a * q - b * p) / den;
        if (weight2 < 0.0)
            continue;
        const double weight1 = (c * p - b * q) / den;
        if (weight1 < 0.0 || weight2 + weight1 > 1.0)
            continue;
        const double distance = (hit - origin).squaredNorm();
        // A NaN distance fails this comparison, so such a hit is not taken.
        if (best > distance) {
            best = distance;
            result = i;
            if (u)
                *u = weight2;
            if (v)
                *v = weight1;
        }
    }
    return result;
}

RayPicker::Index RayPicker::nearestVertexOf(const std::uint32_t* triangles, Index i) const
{
    const std::uint32_t* k = triangles + 3 * i;
    double d0 = mSquaredDistances[k[0]];
    const double d1 = mSquaredDistances[k[1]];
    const double d2 = mSquaredDistances[k[2]];
    // False for infinity and NaN. d0 then becomes the largest double, so that the comparisons
    // below still work and a smaller distance at another vertex wins.
    const bool firstFinite = d0 < kRayPickerFar;
    if (!firstFinite)
        d0 = kRayPickerFar;
    // Strict comparisons send ties to the earlier vertex: distances 4, 1, 1 return k[1].
    if (std::min(d1, d0) > d2)
        return k[2];
    if (d1 < d0)
        return k[1];
    return firstFinite ? Index(k[0]) : -1;
}

RayPicker::Index RayPicker::pickTriangleVertex(const double* vertices, Index vertexCount,
                                               const std::uint32_t* triangles, Index triangleCount,
                                               const Eigen::Vector3d& origin, const Eigen::Vector3d& target,
                                               Index* triangle)
{
    const Index i = pickTriangle(vertices, vertexCount, triangles, triangleCount, origin, target);
    if (triangle)
        *triangle = i;
    return i < 0 ? -1 : nearestVertexOf(triangles, i);
}

RayPicker::Index RayPicker::pickMeshPoint(const double* vertices, Index vertexCount, const std::uint32_t* triangles,
                                          Index triangleCount, const Eigen::Vector3d& origin,
                                          const Eigen::Vector3d& target, double& x, double& y, double& z)
{
    double u = 0.0, v = 0.0;
    const Index i = pickTriangle(vertices, vertexCount, triangles, triangleCount, origin, target, &u, &v);
    const Index vertex = i < 0 ? -1 : nearestVertexOf(triangles, i);
    x = y = z = 0.0;
    if (vertex < 0)
        return -1;
    const std::uint32_t* k = triangles + 3 * i;
    // u weighs the third vertex and v the second, as pickTriangle sets them; the first takes the
    // rest, so u = v = 0.25 leaves it 0.5.
    const Eigen::Vector3d hit = u * rayPickerPoint(vertices, k[2]) + v * rayPickerPoint(vertices, k[1]) +
                                (1.0 - u - v) * rayPickerPoint(vertices, k[0]);
    x = hit.x();
    y = hit.y();
    z = hit.z();
    return vertex;
}

RayPicker::Index RayPicker::pickMeshPointFromMatrices(const Eigen::MatrixXd& vertices,
                                                      const TriangleMatrix& triangles,
                                                      const Eigen::VectorXd& origin, const Eigen::VectorXd& target,
                                                      Eigen::VectorXd& hit)
{
    // Sized first so that hit[0] to hit[2] exist when passed by reference below. hit must be a
    // different vector from origin and target, which are read after this line.
    hit = Eigen::VectorXd::Zero(3);
    if (vertices.rows() != 3 || triangles.rows() != 3 || origin.size() != 3 || target.size() != 3)
        return -1;
    return pickMeshPoint(vertices.data(), vertices.cols(), triangles.data(), triangles.cols(),
                         Eigen::Vector3d(origin), Eigen::Vector3d(target), hit[0], hit[1], hit[2]);
}
