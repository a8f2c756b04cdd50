#pragma once
// The similarity from a project's frame to its rendered scene's, fitted on
// the centres of the project's oriented cameras that the scene names.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "support/RenderedScene.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceSerializer.h"

namespace VeskTest {

struct SceneAlignment {
    Eigen::Matrix4d T = Eigen::Matrix4d::Identity();
    std::size_t cameras = 0;        // oriented cameras paired with the scene's
    double largestCentreError = 0.0; // after the fit, in the scene's units
    bool fitted = false;            // false below three cameras
};

inline SceneAlignment projectToScene(WorkspaceSerializer& root, const RenderedScene& scene)
{
    SceneAlignment a;
    std::map<std::string, Eigen::Vector3d> truth;
    for (const SceneCamera& c : scene.cameras)
        truth[c.name] = c.centre();
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> pairs;
    for (const auto& element : root.cameras()) {
        const auto camera = element->getCamera();
        if (camera && camera->isOriented() && truth.count(camera->getName()))
            pairs.emplace_back(Eigen::Vector3d(camera->getCenter().head<3>()), truth[camera->getName()]);
    }
    a.cameras = pairs.size();
    if (pairs.size() < 3)
        return a;
    Eigen::Matrix3Xd from(3, Eigen::Index(pairs.size())), to(3, Eigen::Index(pairs.size()));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        from.col(Eigen::Index(k)) = pairs[k].first;
        to.col(Eigen::Index(k)) = pairs[k].second;
    }
    a.T = Eigen::umeyama(from, to, true);
    for (Eigen::Index k = 0; k < from.cols(); ++k)
        a.largestCentreError = std::max(
            a.largestCentreError, (a.T.topLeftCorner<3, 3>() * from.col(k) + a.T.block<3, 1>(0, 3) - to.col(k)).norm());
    a.fitted = true;
    return a;
}

} // namespace VeskTest
