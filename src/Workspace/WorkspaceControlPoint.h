#pragma once
// The workspace element of a control point: a named 3-D point triangulated
// from its image measurements, with optional known (world) coordinates and
// the element it was placed on.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceObject.h"

class WorkspaceCamera;
class WorkspaceControlPoint;
namespace VeskCore {
template <>
Object* makeAndLoad<WorkspaceControlPoint>(InStream& stream);
} // namespace VeskCore
using WorkspaceControlPointPtr = VeskCore::Pointer0<WorkspaceControlPoint>;

class WorkspaceControlPoint : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceControlPoint)
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;
    using CameraList = std::vector<CameraPtr>;
    using PointList = std::vector<Eigen::VectorXd>;
    // Pixel positions per camera (the last measurement of a camera wins).
    using ViewMap = std::map<CameraPtr, Eigen::Vector2d>;
    struct LoadingTag {};

    // Position (0, 0, 0), no measurements, known coordinates NaN, Null
    // related object.
    WorkspaceControlPoint();
    // For the factory: an empty position that the load fills.
    explicit WorkspaceControlPoint(LoadingTag);
    ~WorkspaceControlPoint() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    Eigen::VectorXd& position() { return mPosition; }
    const Eigen::VectorXd& position() const { return mPosition; }
    void setPosition(const Eigen::VectorXd& position) { mPosition = position; }
    Eigen::VectorXd& knownCoordinates() { return mKnown; }
    const Eigen::VectorXd& knownCoordinates() const { return mKnown; }
    void setKnownCoordinates(const Eigen::VectorXd& known) { mKnown = known; }
    bool hasKnownCoordinates() const;
    CameraList& measurementCameras() { return mCameras; }
    const CameraList& measurementCameras() const { return mCameras; }
    PointList& measurementPoints() { return mPoints; }
    const PointList& measurementPoints() const { return mPoints; }
    void setMeasurements(const CameraList& cameras, const PointList& points);
    WorkspaceObject relatedObject() const { return mRelated; }
    WorkspaceObject toWorkspaceObject() const { return mRelated; }
    void setRelatedObject(const WorkspaceObject& object) { mRelated = object; }
    void setWorkspaceObject(const WorkspaceObject& object) { mRelated = object; }

    void addMeasurement(const WorkspaceCamera& camera, const Eigen::VectorXd& position);
    void removeMeasurement(const WorkspaceCamera& camera);
    void removeMeasurement(const CameraPtr& camera);
    // Empty when the camera has no measurement.
    Eigen::VectorXd measurement(const WorkspaceCamera& camera) const;
    // With two or more measurements the position becomes the point of
    // triangulatePoint (PointTriangulation.h: linear, then refined with the
    // cameras held fixed) of the undistorted positions; otherwise nothing
    // changes.
    void triangulate();

    double knownCoordinatesError() const;
    // -1 when the camera does not measure the point or does not see it.
    double reprojectionError(const CameraPtr& camera) const;
    double meanReprojectionError() const;

    void rotate(const Eigen::Matrix3d& R);
    void rotate(const Eigen::Vector3d& axis, double angle);
    void scale(double s);
    void translate(const Eigen::Vector3d& t);
    void transform(const Eigen::Matrix4d& M);

    // The linear triangulation alone (no refinement).
    static Eigen::Vector3d linearTriangulation(const ViewMap& views, bool undistort);

private:
    Eigen::VectorXd mPosition;
    CameraList mCameras;
    PointList mPoints;
    Eigen::VectorXd mKnown;
    WorkspaceObject mRelated;
    bool mLoadedRelated = false;
};

Q_DECLARE_METATYPE(WorkspaceControlPointPtr)

VESK_REGISTER_PERSISTENT(WorkspaceControlPoint, WorkspaceControlPoint)
