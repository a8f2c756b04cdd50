#pragma once
// The move of very distant models near the origin. Only a translation, so
// that distances keep their metric size: the first shifted scan's bounding
// box centre becomes the offset of every later scan shifted by the same
// action, so the scans keep their relative placement.
#include <Eigen/Core>

class CoordinateShift {
public:
    // Norm above which a position counts as very big.
    static constexpr double kBigNorm = 1e8;

    // Whether some position lies strictly farther than kBigNorm from the
    // origin (3 x N).
    static bool isBig(const Eigen::MatrixXd& positions);

    // Subtracts the offset from every position, taking it from these
    // positions when none is set yet. Empty positions change nothing.
    void apply(Eigen::MatrixXd& positions);

    bool hasOffset() const { return mHasOffset; }
    const Eigen::Vector3d& offset() const { return mOffset; }

private:
    bool mHasOffset = false;
    Eigen::Vector3d mOffset = Eigen::Vector3d::Zero();
};
