#pragma once
// The camera styles' environment as the camera controller supplies it:
// what the scene and the application set on it (the settings store, the key
// table, the workspace document, the workspace transform) and the surface
// picking, reached through a picker function that the view's picking
// installs. Unset parts answer as the empty base does.
#include <functional>

#include "Rendering/CameraStyleEnvironment.h"

class CameraControllerEnvironment : public CameraStyleEnvironment {
public:
    using SurfacePicker = std::function<std::optional<Eigen::Vector3d>(double x, double y)>;

    CameraControllerEnvironment();
    ~CameraControllerEnvironment() override;

    // Not owned; each outlives the controller or is reset first.
    void setSettings(VeskCore::Settings* settings) { mSettings = settings; }
    void setKeyMapper(const CameraKeyMapper* keyMapper) { mKeyMapper = keyMapper; }
    void setDocument(const WorkspaceDocument* document) { mDocument = document; }
    void setWorldTransform(const Eigen::Affine3d& transform) { mWorldTransform = transform; }
    void setSurfacePicker(SurfacePicker picker) { mPicker = std::move(picker); }

    const VeskCore::Settings* settings() const override { return mSettings; }
    // The store the controller writes its style to.
    VeskCore::Settings* writableSettings() const { return mSettings; }
    const CameraKeyMapper* keyMapper() const override { return mKeyMapper; }
    const WorkspaceDocument* document() const override { return mDocument; }
    Eigen::Affine3d worldTransform() const override { return mWorldTransform; }
    // Application/UpAxis ("Y", else Z) turned by the workspace transform.
    Eigen::Vector3d upDirection() const override;
    std::optional<Eigen::Vector3d> pickSurface(double x, double y) const override;

private:
    VeskCore::Settings* mSettings = nullptr;
    const CameraKeyMapper* mKeyMapper = nullptr;
    const WorkspaceDocument* mDocument = nullptr;
    Eigen::Affine3d mWorldTransform = Eigen::Affine3d::Identity();
    SurfacePicker mPicker;
};
