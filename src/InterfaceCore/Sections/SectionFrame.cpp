/*
 * Converts between 3-D points and the flat drawing of a section plane, and filters a point set
 * down to one slice. The constructor copies the plane's centre and axes and prepares the inverse
 * once; projectIntoSlice then tests each point's distance before it spends a to2d on it.
 */
#include "InterfaceCore/Sections/SectionFrame.h"

#include <cmath>

#include <Eigen/LU>

#include "Output/SectionPlane.h"

SectionFrame::SectionFrame(const SectionPlane& plane) : mCentre(plane.centre), mNormal(plane.normal)
{
    mM.col(0) = plane.normal;
    mM.col(1) = plane.uAxis;
    mM.col(2) = plane.vAxis;
    const Eigen::Matrix3d transposed = mM.transpose();
    const double det = transposed.determinant();
    mValid = std::abs(det) > 1e-6;
    mInverseTransposed = mValid ? Eigen::Matrix3d(transposed.inverse()) : Eigen::Matrix3d::Zero();
}

double SectionFrame::distance(const Eigen::Vector3d& p) const { return mNormal.dot(p - mCentre); }

QPointF SectionFrame::to2d(const Eigen::Vector3d& p) const
{
    // With a unit normal this strips the offset from the plane, so points at different depths of a
    // slice share one drawing.
    const Eigen::Vector3d q = p - distance(p) * mNormal - mCentre;
    const Eigen::Vector3d l = mM.transpose() * q;
    return QPointF(-l(1), l(2));
}

Eigen::Vector3d SectionFrame::to3d(const QPointF& q) const
{
    // The zero places the result in the plane: to3d undoes to2d except for the offset along the
    // normal, which is lost.
    return mCentre + mInverseTransposed * Eigen::Vector3d(0.0, -q.x(), q.y());
}

SliceProjection projectIntoSlice(const SectionPlane& plane, const Eigen::Matrix<double, 3, Eigen::Dynamic>& positions)
{
    SliceProjection result;
    const SectionFrame frame(plane);
    const double halfDepth = plane.depth * 0.5, halfWidth = plane.width / 2, halfHeight = plane.height / 2;
    for (Eigen::Index i = 0; i < positions.cols(); ++i) {
        const Eigen::Vector3d p = positions.col(i);
        if (std::abs(frame.distance(p)) > halfDepth)
            continue;
        const QPointF q = frame.to2d(p);
        if (q.x() < -halfWidth || q.x() > halfWidth || q.y() < -halfHeight || q.y() > halfHeight)
            continue;
        result.points.append(q);
        result.indices.append(int(i));
    }
    return result;
}
