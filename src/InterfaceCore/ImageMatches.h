#pragma once
// The tie points of two oriented photographs read from the sparse
// reconstruction: one match per pairing of an observation of the left
// camera with one of the right camera of the same sparse point, and the
// observations of points only one of them sees, each with its reprojection
// error (pixels, against the camera's projection matrix, lens distortion
// off). Positions are in the photographs as taken (distorted pixels). Each
// list is sorted by error, smallest first. No Qt widget; any thread.
#include <vector>

#include <Eigen/Core>

namespace DozuViD {
class Camera;
}

struct ImageMatch {
    Eigen::Vector2d left;
    Eigen::Vector2d right;
    double error = 0.0; // the mean of the two reprojection errors
};

struct ImageKeypoint {
    Eigen::Vector2d position;
    double error = 0.0;
};

class ImageMatches {
public:
    // Cameras without a calibration give empty lists.
    static ImageMatches compute(const DozuViD::Camera& left, const DozuViD::Camera& right);

    std::vector<ImageMatch> matches;
    std::vector<ImageKeypoint> leftOnly;
    std::vector<ImageKeypoint> rightOnly;
};
