#pragma once
// The epipolar line of a pixel of a first photograph in a second one, as a
// start point and a unit direction, clipped to a rectangle of the second
// photograph when one is set, and related to the pixel's viewing ray by a
// 1-D projective map from ray parameter to position along the line.
//
// Cameras are 3x4 matrices in undistorted pixels. The segment is s + t u
// for getStartExtent() <= t <= getEndExtent() (homogeneous s with third
// entry 1, u with third entry 0). The ray point at parameter l is
// getRayOrigin() + l getRayDirection().
#include <Eigen/Core>

#include "VeskCore/Math/Homography1D.h"

namespace VeskCore {

class AABB;

class EpipolarSegment {
public:
    EpipolarSegment(const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2);
    EpipolarSegment(const EpipolarSegment& other);
    EpipolarSegment& operator=(const EpipolarSegment& other);
    ~EpipolarSegment();

    // Rectangle [margin, width - margin] x [margin, height - margin]; none
    // when width <= 0.
    void setImageSize(int width, int height, int margin);
    void setImageBounds(int width, int height, int margin) { setImageSize(width, height, margin); }
    // Rectangle [x, x + width] x [y, y + height]; none unless both sizes > 0.
    void setImageRect(int x, int y, int width, int height);

    // The whole clipped line for pixel (x, y) of the first photograph. False
    // when the line misses the rectangle, when the ray's image is too short
    // to measure, and for degenerate geometry (epipole or vanishing point at
    // infinity, a line that only touches the rectangle): no non-finite
    // result is reported as success.
    bool compute(double x, double y);
    // The part of the line covered by the ray between tMin and tMax.
    bool computeInRange(double x, double y, double tMin, double tMax);

    const Eigen::VectorXd& getStart() const { return mStart; }
    const Eigen::VectorXd& getDirection() const { return mDirection; }
    const Eigen::VectorXd& getEnd() const { return mDirection; }
    const Eigen::VectorXd& getRayOrigin() const { return mRayOrigin; }
    const Eigen::VectorXd& getRayDirection() const { return mRayDirection; }
    const Eigen::VectorXd& getEpipole() const { return mEpipole; }
    double getStartExtent() const { return mStartExtent; }
    double getEndExtent() const { return mEndExtent; }
    double getMinParameter() const { return mStartExtent; }
    double getMaxParameter() const { return mEndExtent; }
    double getRayStart() const { return mRayStart; }
    double getRayEnd() const { return mRayEnd; }
    const Homography1D& getLineMap() const { return mLineMap; }

    // For a point at fraction s along the image of a 3-D segment whose ends
    // have depths a and b: the fraction along the 3-D segment.
    static float perspectiveFraction(double s, double a, double b);

private:
    void resetResults();
    // Steps shared by both computations up to the three positions; false on
    // a miss or degenerate geometry.
    bool lineAndPositions(double x, double y, double tNear, double tFar, double tMid, double& L, double& pNear,
                          double& pFar, double& pMid);
    double position(const Eigen::Vector4d& X) const;
    bool fitLineMap(double t0, double t1, double tm, double p0, double p1, double pm);

    AABB* mClipRect;
    Eigen::MatrixXd mP2;
    Eigen::MatrixXd mP1;
    Eigen::VectorXd mCenter;
    Eigen::VectorXd mEpipole;
    Eigen::MatrixXd mInverseM1;
    Eigen::VectorXd mStart;
    Eigen::VectorXd mDirection;
    double mStartExtent;
    double mEndExtent;
    Eigen::VectorXd mRayOrigin;
    Eigen::VectorXd mRayDirection;
    double mRayStart;
    double mRayEnd;
    Homography1D mLineMap;
    bool mEpipoleFinite;
};

} // namespace VeskCore
