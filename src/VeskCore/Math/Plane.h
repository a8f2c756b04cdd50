#pragma once
// Plane a x + b y + c z + d = 0 with least-squares and three-point fits,
// signed distances, projection and a 2-D frame in the plane; PlaneRansac is
// its robust-estimation model.
#include <Eigen/Core>

#include <utility>
#include <vector>

namespace VeskCore {

class Plane {
public:
    // (0, 0, 0, 0).
    Plane();
    // (n, -(n . p)); n is kept as given.
    Plane(const Eigen::Vector3d& point, const Eigen::Vector3d& normal);
    // Through the first three columns (see setFromPoints).
    explicit Plane(const Eigen::MatrixXd& points);

    Eigen::MatrixXd& getCoefficients() { return mCoefficients; }
    const Eigen::MatrixXd& getCoefficients() const { return mCoefficients; }
    Eigen::Vector3d getNormal() const;
    // Negates all four coefficients.
    void flip();

    double signedDistance(const Eigen::Vector3d& p) const;
    double squaredDistance(const Eigen::Vector3d& p) const;
    void signedDistances(const Eigen::MatrixXd& points, Eigen::VectorXd& out) const;
    // (d a, d b, d c).
    Eigen::Vector3d offsetNormal() const;

    // Unit normal plane through p0, p1, p2 (the first three columns). Three
    // collinear points give a NaN plane: test isDegenerate first.
    void setFromPoints(const Eigen::MatrixXd& points);
    // |(p1 - p0) x (p2 - p0)| < 2^-52.
    static bool isDegenerate(const Eigen::MatrixXd& points);
    // Least squares through all columns: smallest-eigenvalue eigenvector of
    // the scatter matrix about the centroid.
    void fit(const Eigen::MatrixXd& points);
    // Rows x, y, z, w: weighted centroid, columns scaled by their weights.
    void fitWeighted(const Eigen::MatrixXd& pointsWithWeights);

    Eigen::MatrixXd projectPoints(const Eigen::MatrixXd& points) const;
    Eigen::MatrixXd project(const Eigen::MatrixXd& points) const { return projectPoints(points); }
    // Projections of the points with signed distance > 0 (side true) or < 0
    // (side false), with their column indices.
    Eigen::MatrixXd projectPointsOnSide(const Eigen::MatrixXd& points, bool side, std::vector<int>& indices) const;
    // Two unit vectors u, v of the plane as the columns of a 3 x 2 matrix.
    Eigen::MatrixXd getBasis() const;
    Eigen::MatrixXd toPlaneCoordinates(const Eigen::MatrixXd& points) const;
    Eigen::MatrixXd planeCoordinates(const Eigen::MatrixXd& points) const { return toPlaneCoordinates(points); }
    Eigen::MatrixXd toPlaneCoordinatesOnSide(const Eigen::MatrixXd& points, bool side,
                                             std::vector<int>& indices) const;
    // (crossing within the segment, parameter t on p0 + t (p1 - p0)).
    std::pair<bool, double> intersectSegment(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1) const;

private:
    Eigen::MatrixXd mCoefficients;
};

// Robust-estimation model of a plane over 3 x N points.
class PlaneRansac {
public:
    Plane& getPlane() { return mPlane; }
    const Plane& getPlane() const { return mPlane; }
    Eigen::MatrixXd& getModel() { return mPlane.getCoefficients(); }

    int getSampleSize() const { return 3; }
    int getMinRefineSize() const { return 0; }
    bool isDegenerate(const Eigen::MatrixXd& points) const { return Plane::isDegenerate(points); }
    void compute(const Eigen::MatrixXd& points) { mPlane.setFromPoints(points); }
    void fit(const Eigen::MatrixXd& points) { mPlane.fit(points); }
    void refine(const Eigen::MatrixXd&) {}
    // Squared signed distance of every column.
    void computeErrors(const Eigen::MatrixXd& points, Eigen::VectorXd& errors) const;

private:
    Plane mPlane;
};

using PlaneModel = PlaneRansac;

} // namespace VeskCore
