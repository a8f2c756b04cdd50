#pragma once
// Records what an alignment to control points or distances leaves in the
// project: the known coordinates of some control points, the report kept as
// the "AlignmentInfo" property of the first sparse cloud and the
// constraints' flags as its "ConstraintFlags" property. Undo puts the
// previous values back.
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
    static constexpr const char* kConstraintFlagsKey = "ConstraintFlags";

    explicit SetGeoreferenceRecordCommand(const QString& text);
    ~SetGeoreferenceRecordCommand() override;

    void setKnownCoordinates(const WorkspaceControlPointPtr& point, const Eigen::Vector3d& known);
    // Without a sparse cloud the report and the flags are not kept.
    void setAlignmentInfo(const std::string& report);
    void setConstraintFlags(const std::string& flags);

    void redo() override;
    void undo() override;

private:
    struct PointChange {
        WorkspaceControlPointPtr point;
        Eigen::VectorXd before;
        Eigen::VectorXd after;
    };
    void apply(bool forward);

    struct PropertyChange {
        const char* key;
        std::string value;
        bool hadPrevious = false;
        std::string previous;
    };
    void setProperty(const char* key, const std::string& value);

    std::vector<PointChange> mPoints;
    std::vector<PropertyChange> mProperties;
};
