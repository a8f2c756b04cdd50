/*
 * Writes a volume and its hash text into a dense cloud's properties and announces the change.
 * Without a cloud, redo and undo do nothing.
 */
#include "Commands/SetPointCloudVolumeCommand.h"

#include <QCoreApplication>

#include "Commands/CommandSupport.h"

SetPointCloudVolumeCommand::SetPointCloudVolumeCommand(const WorkspaceStereoPointCloudPtr& cloud,
                                                       const std::string& volume, const std::string& sha)
    : mCloud(cloud), mVolume(volume), mSha(sha)
{
    setText(QCoreApplication::translate("QCoreApplication", "Compute Point Cloud Volume"));
}

void SetPointCloudVolumeCommand::redo()
{
    if (!mCloud)
        return;
    // Copied before the two writes and afresh on each redo; undo puts this whole set back, so a
    // key the cloud lacked disappears again.
    mPrevious = mCloud->getProperties();
    mCloud->setProperty("VolumeSha", mSha);
    mCloud->setProperty("Volume", mVolume);
    CommandSupport::changed(*this, WorkspaceObject(mCloud));
}

void SetPointCloudVolumeCommand::undo()
{
    if (!mCloud)
        return;
    mCloud->getProperties() = mPrevious;
    CommandSupport::changed(*this, WorkspaceObject(mCloud));
}
