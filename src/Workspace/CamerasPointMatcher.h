#pragma once
// The image matcher a multi-camera point asks where it lies in one more
// photo: given the point's marks (photo pixels) in some cameras, the best
// candidate in a target camera and its score, which the caller compares with
// its own threshold. Created through the factory the application context
// holds (ApplicationContext::createPointMatcher); without one matching
// finds nothing.
#include <map>

#include <Eigen/Core>

#include "Workspace/WorkspaceCamera.h"

class CamerasPointMatcher {
public:
    using Marks = std::map<WorkspaceCameraPtr, Eigen::VectorXd>;

    virtual ~CamerasPointMatcher() = default;
    // The score (NaN or very low when nothing could be compared); the found
    // position, a 2-vector, goes to `position`.
    virtual double matchPoint(const Marks& marks, const WorkspaceCameraPtr& target, Eigen::VectorXd& position) = 0;
};
