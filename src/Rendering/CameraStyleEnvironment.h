#pragma once
// What the camera styles ask of the rest of the 3-D view, supplied by the
// camera controller: the settings store, the camera key table, the
// workspace document, the workspace node's world transform and the surface
// under a pixel. This base has none of them: no settings (the styles keep
// their defaults), no document (an empty project), the identity transform
// and no surface.
#include <optional>

#include <Eigen/Geometry>

namespace VeskCore {
class Settings;
}
class CameraKeyMapper;
class WorkspaceDocument;

class CameraStyleEnvironment {
public:
    virtual ~CameraStyleEnvironment();

    virtual const VeskCore::Settings* settings() const { return nullptr; }
    virtual const CameraKeyMapper* keyMapper() const { return nullptr; }
    virtual const WorkspaceDocument* document() const { return nullptr; }
    // Workspace coordinates to world coordinates.
    virtual Eigen::Affine3d worldTransform() const { return Eigen::Affine3d::Identity(); }
    // The scene's up direction in world coordinates, unit length: the axis
    // the orbit and pivot styles turn about and keep up.
    virtual Eigen::Vector3d upDirection() const { return Eigen::Vector3d::UnitY(); }
    // The world position of the model surface seen at the render widget's
    // pixel (x, y), if the ray through it hits one.
    virtual std::optional<Eigen::Vector3d> pickSurface(double /*x*/, double /*y*/) const { return std::nullopt; }

    // Shared by styles created without an environment.
    static const CameraStyleEnvironment& none();
};
