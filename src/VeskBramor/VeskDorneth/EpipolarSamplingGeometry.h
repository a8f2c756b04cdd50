#pragma once
// The epipolar line of a reference pixel in a neighbour view: the stretch
// inside the neighbour image that a depth interval covers, and the map from
// line positions back to depths. All in the neighbour's camera-matrix pixels.
#include <Eigen/Core>

namespace VeskDorneth {

using CameraMatrix = Eigen::Matrix<double, 3, 4>;

// Margin, in pixels, that keeps a window of the size inside the image.
int computeClipMargin(int size, float scale);

// H of s = (H00 d + H01) / (H10 d + H11) through three (depth, position)
// pairs.
Eigen::Matrix2d fitDepthToLineHomography(double d0, double s0, double d1, double s1, double d2, double s2);

struct PixelSampling {
    Eigen::Vector2d start;     // S, where the usable stretch of the line starts
    Eigen::Vector2d direction; // unit direction of the line
    double segmentStart = 0.0; // interval ends as positions along the line from S
    double segmentEnd = 0.0;
    Eigen::Matrix2d G;         // position -> depth: (G00 s + G01) / (G10 s + G11)
    float scaleRatio = 1.0f;   // steerable only
    float angle = 0.0f;        // steerable only
};

class EpipolarSamplingGeometry {
public:
    EpipolarSamplingGeometry(const CameraMatrix& reference, const CameraMatrix& neighbour);

    void setImageBounds(int maxX, int maxY, int windowSize, float neighbourScale);
    void setClipBox(int maxX, int maxY, int margin);

    // The sampling of pixel (x, y) of the reference camera for the depth
    // interval [lower, upper]; false when it yields no usable stretch.
    bool computePixelSampling(double x, double y, double lower, double upper, bool steerable,
                              PixelSampling& out) const;

    const Eigen::Vector3d& referenceCenter() const { return mC1; }
    const Eigen::Vector2d& epipole() const { return mEpipole; }
    const Eigen::Vector2d& clipMin() const { return mBoxMin; }
    const Eigen::Vector2d& clipMax() const { return mBoxMax; }

private:
    CameraMatrix mP1;
    CameraMatrix mP2;
    Eigen::Matrix3d mM1inv;
    Eigen::Vector3d mC1;
    Eigen::Vector2d mEpipole;
    Eigen::Vector2d mBoxMin{0.0, 0.0};
    Eigen::Vector2d mBoxMax{0.0, 0.0};
    int mMaxX = 0;
    int mMaxY = 0;
    int mWindowSize = 7;
    float mNeighbourScale = 1.0f;
};

} // namespace VeskDorneth
