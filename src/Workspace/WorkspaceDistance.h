#pragma once
// The workspace element of a control distance: two ends, each a control
// point or a camera position (or empty). Its length is always measured
// from the ends' current positions; its name is always "<first> <-> <second>".
#include <cstdint>
#include <string>

#include <Eigen/Core>
#include <QString>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"

class WorkspaceDistance;
using WorkspaceDistancePtr = VeskCore::Pointer0<WorkspaceDistance>;

class WorkspaceDistance : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(WorkspaceDistance)
public:
    WorkspaceDistance();
    ~WorkspaceDistance() override;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    void setFirstControlPoint(const WorkspaceControlPointPtr& point);
    void setFirstCamera(const WorkspaceCameraPtr& camera);
    void clearFirstEnd();
    void setSecondControlPoint(const WorkspaceControlPointPtr& point);
    void setSecondCamera(const WorkspaceCameraPtr& camera);
    void clearSecondEnd();

    const WorkspaceControlPointPtr& firstControlPoint() const { return mFirstPoint; }
    const WorkspaceControlPointPtr& secondControlPoint() const { return mSecondPoint; }
    const WorkspaceCameraPtr& firstCamera() const { return mFirstCamera; }
    const WorkspaceCameraPtr& secondCamera() const { return mSecondCamera; }

    bool hasFirstEnd() const { return mFirstPoint || mFirstCamera; }
    bool hasSecondEnd() const { return mSecondPoint || mSecondCamera; }
    // The control point's position, else the camera's centre, else the origin.
    Eigen::VectorXd firstPosition() const;
    Eigen::VectorXd secondPosition() const;
    // "N/A" for an empty end.
    QString firstName() const;
    QString secondName() const;
    // The distance between the ends; 0 unless both ends are set (an empty end
    // has no position to measure from).
    double length() const;
    bool usesControlPoint(const WorkspaceControlPointPtr& point) const;
    bool usesCamera(const WorkspaceCameraPtr& camera) const;
    void updateName();

    // ---- Aliases: other names of operations above ----
    bool hasControlPoint(const WorkspaceControlPointPtr& point) const { return usesControlPoint(point); }
    // ---- end of aliases ----

private:
    WorkspaceControlPointPtr mFirstPoint;
    WorkspaceControlPointPtr mSecondPoint;
    WorkspaceCameraPtr mFirstCamera;
    WorkspaceCameraPtr mSecondCamera;
};

VESK_REGISTER_PERSISTENT(WorkspaceDistance, WorkspaceDistance)
