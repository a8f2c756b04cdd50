#pragma once
// The control-point matcher behind the multi-camera point's matching seam:
// install() makes it the context's point matcher, reading the undistorted
// images with the given settings (which must outlive the installation, or
// be removed with ApplicationContext::setPointMatcherFactory(nullptr)).
#include <memory>

#include "Workspace/CamerasPointMatcher.h"

class ApplicationContext;
class ControlPointsMatcher;
namespace VeskCore {
class Settings;
}

class WorkflowPointMatcher : public CamerasPointMatcher {
public:
    WorkflowPointMatcher(int windowSize, int neighbourCount, double searchRange, const VeskCore::Settings* settings);
    ~WorkflowPointMatcher() override;

    double matchPoint(const Marks& marks, const WorkspaceCameraPtr& target, Eigen::VectorXd& position) override;

    static void install(ApplicationContext& context, const VeskCore::Settings* settings);

private:
    std::unique_ptr<ControlPointsMatcher> mMatcher;
};
