/*
 * Turns picking rays into triples of bounding planes and tests points against them. fromRays and
 * fromBand fill the two ray matrices, and inside derives the planes from these anew on each call.
 * pointsInside checks loose matrices, then runs the same test.
 */
#include "Rendering/RayTriangles.h"


RayTriangles RayTriangles::fromRays(const std::vector<PickingRay>& rays)
{
    RayTriangles triangles;
    // Integer division drops the remainder: 7 rays give m = 6, two triangles.
    const Eigen::Index m = static_cast<Eigen::Index>(rays.size() / 3 * 3);
    triangles.origins.resize(3, m);
    triangles.farPoints.resize(3, m);
    for (Eigen::Index i = 0; i < m; ++i) {
        const PickingRay& ray = rays[static_cast<std::size_t>(i)];
        triangles.origins.col(i) = ray.origin;
        triangles.farPoints.col(i) = ray.origin + ray.direction;
    }
    return triangles;
}

RayTriangles RayTriangles::fromBand(const std::vector<PickingRay>& corners)
{
    if (corners.size() != 4)
        return {};
    std::vector<PickingRay> rays;
    for (int i : {0, 1, 2, 3, 2, 0})
        rays.push_back(corners[static_cast<std::size_t>(i)]);
    return fromRays(rays);
}

std::vector<std::uint8_t> RayTriangles::inside(const double* positions, Index n) const
{
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(n > 0 ? n : 0), 0);
    const Eigen::Index m = origins.cols();
    if (m < 3 || farPoints.cols() != m || n <= 0)
        return mask;
    // Three bounding planes per usable triangle: inside is normal . q <= offset.
    struct Planes {
        Eigen::Vector3d normal[3];
        double offset[3];
    };
    std::vector<Planes> regions;
    // The matrices are public and may hold a column count that is no multiple of 3; the bound
    // skips the rest.
    for (Eigen::Index t = 0; t + 2 < m; t += 3) {
        Planes planes;
        bool degenerate = false;
        for (int k = 0; k < 3 && !degenerate; ++k) {
            const Eigen::Index a = t + k, next = t + (k + 1) % 3, third = t + (k + 2) % 3;
            const Eigen::Vector3d d = farPoints.col(a) - origins.col(a);
            const Eigen::Vector3d w = farPoints.col(next) - origins.col(a);
            // Perpendicular to ray a and to the line from its origin to the next far point, so the
            // side plane holds both.
            Eigen::Vector3d normal = w.cross(d);
            const double length = normal.norm();
            if (!(length > 0.0)) {
                degenerate = true;
                break;
            }
            normal /= length;
            // The next far point lies on the plane, so this sign tells on which side the third one
            // is; the flip puts it at or below the offset. With all origins at zero and far points
            // (0,0,1), (1,0,1), (0,1,1), k = 0 gives normal (0,-1,0) and offset 0, which keeps y
            // >= 0.
            if ((farPoints.col(next) - farPoints.col(third)).dot(normal) < 0.0)
                normal = -normal;
            planes.normal[k] = normal;
            planes.offset[k] = normal.dot(origins.col(a));
        }
        if (!degenerate)
            regions.push_back(planes);
    }
    if (regions.empty())
        return mask;
    const Planes* first = regions.data();
    const std::size_t count = regions.size();
    std::uint8_t* out = mask.data();
#pragma omp parallel for schedule(static, 65536)
    // Each iteration writes just its own byte and the planes are only read, so the threads need no
    // lock.
    for (Index i = 0; i < n; ++i) {
        const Eigen::Map<const Eigen::Vector3d> q(positions + 3 * i);
        for (std::size_t r = 0; r < count; ++r) {
            const Planes& p = first[r];
            if (p.normal[0].dot(q) <= p.offset[0] && p.normal[1].dot(q) <= p.offset[1] &&
                p.normal[2].dot(q) <= p.offset[2]) {
                out[i] = 1;
                break;
            }
        }
    }
    return mask;
}

std::vector<std::uint8_t> RayTriangles::pointsInside(const Eigen::MatrixXd& positions, const Eigen::MatrixXd& origins,
                                                     const Eigen::MatrixXd& farPoints)
{
    const Index n = positions.cols();
    // The row counts must be checked before the assignments below, whose targets have three fixed
    // rows.
    if (positions.rows() != 3 || origins.rows() != 3 || farPoints.rows() != 3 || origins.cols() <= 2 ||
        origins.cols() != farPoints.cols())
        return std::vector<std::uint8_t>(static_cast<std::size_t>(n), 0);
    RayTriangles triangles;
    triangles.origins = origins;
    triangles.farPoints = farPoints;
    return triangles.inside(positions.data(), n);
}
