#pragma once
// Axis-aligned box: extent of point sets, margins, containment and line
// clipping in 3-D or in the x-y rectangle. No min <= max invariant: a box
// being accumulated may start inverted.
#include <Eigen/Core>

namespace VeskCore {

class AABB {
public:
    // (0, 0, 0) to (1, 1, 1).
    AABB();
    AABB(const Eigen::VectorXd& minimum, const Eigen::VectorXd& maximum);

    // Tight box of a 3 x N matrix; logs "Wrong input" and keeps the box
    // unless there are 3 rows and more than 2 columns.
    void compute(const Eigen::MatrixXd& points);

    // Component-wise minimum and maximum of two 3-element vectors.
    template <class A, class B>
    void setCorners(const Eigen::MatrixBase<A>& a, const Eigen::MatrixBase<B>& b)
    {
        min.resize(3, 1);
        max.resize(3, 1);
        for (int i = 0; i < 3; ++i) {
            const double u = a(i), v = b(i);
            min(i) = u < v ? u : v;
            max(i) = u < v ? v : u;
        }
    }

    void addPoint(const Eigen::Vector3d& p);
    void merge(const AABB& other);
    void enlarge(double dx, double dy, double dz);
    // Every axis grows by the fraction f (clamped to [0, 1]) of its length.
    void enlargeRelative(double f);

    Eigen::Vector3d getCenter() const;
    // |max - min|; 0 for a box without corners.
    double getDiagonal() const;
    double diagonal() const { return getDiagonal(); }
    // Strictly inside on every axis.
    bool contains(const Eigen::Vector3d& p) const;

    // Slab test of the line o + t d; [tMin, tMax] is the interval inside.
    bool intersectLine(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const;
    // The same over x and y only.
    bool intersectLineXY(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const;
    int intersectRay(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tNear, double& tFar) const
    {
        return intersectLine(o, d, tNear, tFar) ? 1 : 0;
    }
    int intersectLine2d(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tEnter, double& tExit) const
    {
        return intersectLineXY(o, d, tEnter, tExit) ? 1 : 0;
    }
    int intersectLine2D(const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tNear, double& tFar) const
    {
        return intersectLine2d(o, d, tNear, tFar);
    }

    Eigen::MatrixXd min;
    Eigen::MatrixXd max;

private:
    bool clip(int axes, const Eigen::MatrixXd& o, const Eigen::MatrixXd& d, double& tMin, double& tMax) const;
};

} // namespace VeskCore
