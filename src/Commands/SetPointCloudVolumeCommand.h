#pragma once
// Gives a dense cloud its volume record ("Volume" and "VolumeSha"); undo
// restores the properties the cloud had before.
#include <string>

#include "Workspace/DocumentCommand.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class SetPointCloudVolumeCommand : public DocumentCommand {
public:
    SetPointCloudVolumeCommand(const WorkspaceStereoPointCloudPtr& cloud, const std::string& volume,
                               const std::string& sha);

    void redo() override;
    void undo() override;

private:
    WorkspaceStereoPointCloudPtr mCloud;
    std::string mVolume, mSha;
    ElementProperties mPrevious;
};
