/*
 * Fits the generic RemoveElementCommand to dense point clouds: the kind struct forwards add and
 * remove to the document's functions and decides which control points belong to the cloud.
 */
#pragma once
// Takes a dense point cloud out of the project with the control points that lie on it.
#include "Commands/RemoveElementCommand.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

struct RemoveStereoPointCloudKind {
    using Element = WorkspaceStereoPointCloud;
    static constexpr bool WithControlPoints = true;
    static void add(WorkspaceDocument& d, const WorkspaceStereoPointCloudPtr& e) { addStereoPointCloud(d, e); }
    static void remove(WorkspaceDocument& d, const WorkspaceStereoPointCloudPtr& e) { removeStereoPointCloud(d, e); }
    static bool on(const WorkspaceControlPoint& point, const WorkspaceStereoPointCloud* element)
    {
        // A point on another sort of element fails the type test before any conversion; a point on
        // a different dense cloud fails the pointer comparison.
        const WorkspaceObject o = point.toWorkspaceObject();
        return o.isStereoPointCloud() && o.toStereoPointCloud().get() == element;
    }
};

class RemoveStereoPointCloudCommand : public RemoveElementCommand<RemoveStereoPointCloudKind> {
public:
    RemoveStereoPointCloudCommand(WorkspaceDocument* document, const WorkspaceStereoPointCloudPtr& element);
};
