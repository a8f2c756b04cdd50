#pragma once
// The key-point panel's camera over the render document's active view: the
// camera controller's pose mapped through the scene's world transform, and
// the viewport's key-point playback. The document is looked up at each call
// (the window's document comes after its docks); without one, or without a
// view, there is no pose and nothing plays.
#include <functional>

#include "Interface/Panels/KeyPointCamera.h"

class RenderDocument;

class RenderDocumentKeyPointCamera : public KeyPointCamera {
public:
    explicit RenderDocumentKeyPointCamera(std::function<RenderDocument*()> document);

    bool cameraPose(Eigen::Vector3d& position, Eigen::Quaterniond& orientation) const override;
    void moveCamera(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation) override;
    bool playAnimation() override;
    void stopAnimation() override;
    void showKeyPoints(bool show) override;

private:
    std::function<RenderDocument*()> mDocument;
};
