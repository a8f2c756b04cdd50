#pragma once
// The 2-D drawing coordinates of a section slice. With M the matrix of
// columns normal, uAxis, vAxis, a 3-D point p maps to (-l1, l2) of
// l = M^T (p - d normal - centre), d = normal . (p - centre); a 2-D point
// (x, y) maps back to centre + (M^T)^-1 (0, -x, y). The drawing's x runs
// along -uAxis, its y along vAxis.
#include <QPointF>
#include <QVector>

#include <Eigen/Core>

struct SectionPlane;

class SectionFrame {
public:
    explicit SectionFrame(const SectionPlane& plane);

    // False when the axes are degenerate (|det M| <= 1e-6): to3d then
    // gives the centre.
    bool isValid() const { return mValid; }
    double distance(const Eigen::Vector3d& p) const;
    QPointF to2d(const Eigen::Vector3d& p) const;
    Eigen::Vector3d to3d(const QPointF& q) const;

private:
    Eigen::Vector3d mCentre;
    Eigen::Vector3d mNormal;
    Eigen::Matrix3d mM;
    Eigen::Matrix3d mInverseTransposed;
    bool mValid = false;
};

// The points inside a slice's box (|distance| <= depth / 2, the rectangle's
// borders included), in drawing coordinates, with their indices into the
// 3 x N positions.
struct SliceProjection {
    QVector<QPointF> points;
    QVector<int> indices;
};
SliceProjection projectIntoSlice(const SectionPlane& plane, const Eigen::Matrix<double, 3, Eigen::Dynamic>& positions);
