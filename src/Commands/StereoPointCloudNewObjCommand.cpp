/*
 * Supplies the dense cloud's steps for the copying command: dropping the unselected points, the
 * title and a free name. The command class itself adds nothing to the base template.
 */
#include "Commands/StereoPointCloudNewObjCommand.h"

#include <climits>
#include <string>

#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"

// The mask marks the points to remove, so the selection is what stays.
void StereoPointCloudKind::keepSelected(Engine& cloud, const std::vector<std::uint8_t>& unselected)
{
    cloud.removePoints(unselected);
}

// An untitled copy gets an empty text.
QString StereoPointCloudKind::text(SelectionNewObjMode mode)
{
    // Both modes carry the copy's title.
    return mode != SelectionNewObjMode::UntitledCopy
               ? QCoreApplication::translate("Application", "Dense point cloud via copy")
               : QString();
}

std::string StereoPointCloudKind::nameIn(const WorkspaceDocument& document, const std::string& name)
{
    // With "Cloud" and "Cloud 2" in use, the loop tries "Cloud 2", then stops at "Cloud 3". The
    // number is appended to the given name, not to the last candidate.
    std::string candidate = name;
    for (int i = 2; i < INT_MAX && document.isNameUsed(candidate); ++i)
        candidate = name + " " + std::to_string(i);
    return candidate;
}

StereoPointCloudNewObjCommand::StereoPointCloudNewObjCommand(const WorkspaceStereoPointCloudPtr& source,
                                                             const VeskCore::Pointer0<Selection>& selection,
                                                             SelectionNewObjMode mode)
    : SelectionNewObjCommand(source, selection, mode)
{
}

StereoPointCloudNewObjCommand::~StereoPointCloudNewObjCommand() = default;
