// Moves of the dense mesh's vertices and normals.
#include "VeskBramor/StereoMesh.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace VeskBramor {

namespace {

// Rodrigues' formula with the axis as given (callers pass unit axes).
Eigen::Matrix3d axisAngle(double ax, double ay, double az, double angle)
{
    const Eigen::Vector3d k(ax, ay, az);
    Eigen::Matrix3d K;
    K << 0, -az, ay, az, 0, -ax, -ay, ax, 0;
    const double c = std::cos(angle), s = std::sin(angle);
    // The sum has a unit axis turn vectors counterclockwise: for axis (0, 0, 1) and a quarter
    // turn, c = 0 and s = 1, so (1, 0, 0) goes to (0, 1, 0).
    return c * Eigen::Matrix3d::Identity() + s * K + (1 - c) * k * k.transpose();
}

} // namespace

void StereoMesh::rotate(double ax, double ay, double az, double angle)
{
    const Eigen::Matrix3d R = axisAngle(ax, ay, az, angle);
    mVertices = R * mVertices;
    mNormals = R.cast<float>() * mNormals;
}

void StereoMesh::rotateAbout(double cx, double cy, double cz, double ax, double ay, double az, double angle)
{
    const Eigen::Vector3d c(cx, cy, cz);
    // The pivot moves to the origin and back around the turn; normals are directions, so only
    // rotate() touches them.
    mVertices.colwise() -= c;
    rotate(ax, ay, az, angle);
    mVertices.colwise() += c;
}

void StereoMesh::scale(double sx, double sy, double sz)
{
    mVertices = Eigen::Vector3d(sx, sy, sz).asDiagonal() * mVertices;
}

void StereoMesh::translate(double dx, double dy, double dz) { mVertices.colwise() += Eigen::Vector3d(dx, dy, dz); }

void StereoMesh::transform(const Eigen::Matrix4d& M)
{
    for (Eigen::Index i = 0; i < mVertices.cols(); ++i) {
        const Eigen::Vector4d h = M * mVertices.col(i).homogeneous();
        // Dividing by the fourth coordinate honours a last row other than (0, 0, 0, 1).
        mVertices.col(i) = h.head<3>() / h(3);
    }
    // The inverse transpose keeps normals perpendicular under uneven scaling: with diag(2, 1, 1),
    // tangent (1, -1, 0) becomes (2, -1, 0) and normal (1, 1, 0) becomes (0.5, 1, 0), whose dot
    // product is still 0.
    const Eigen::Matrix3f N = M.topLeftCorner<3, 3>().inverse().transpose().cast<float>();
    mNormals = N * mNormals;
}

} // namespace VeskBramor
