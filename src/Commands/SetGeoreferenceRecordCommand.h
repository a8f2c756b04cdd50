#pragma once
// Records what an alignment to control points or distances leaves in the
// project: the known coordinates of some control points and the report
// kept as the "AlignmentInfo" property of the first sparse cloud. Undo puts
// the previous values back.
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceControlPoint.h"

class SetGeoreferenceRecordCommand : public DocumentCommand {
public:
    static constexpr const char* kAlignmentInfoKey = "AlignmentInfo";

    explicit SetGeoreferenceRecordCommand(const QString& text);
    ~SetGeoreferenceRecordCommand() override;

    void setKnownCoordinates(const WorkspaceControlPointPtr& point, const Eigen::Vector3d& known);
    // Without a sparse cloud the report is not kept.
    void setAlignmentInfo(const std::string& report);

    void redo() override;
    void undo() override;

private:
    struct PointChange {
        WorkspaceControlPointPtr point;
        Eigen::VectorXd before;
        Eigen::VectorXd after;
    };
    void apply(bool forward);

    std::vector<PointChange> mPoints;
    bool mHasReport = false;
    std::string mReport;
    bool mHadPrevious = false;
    std::string mPrevious;
};
