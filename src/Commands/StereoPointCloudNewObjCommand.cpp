#include "Commands/StereoPointCloudNewObjCommand.h"

#include "Commands/CommandSupport.h"

#include <climits>
#include <string>

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

StereoPointCloudNewObjCommand::StereoPointCloudNewObjCommand(const WorkspaceStereoPointCloudPtr& source,
                                                             const VeskCore::Pointer0<Selection>& selection, int mode)
    : mSource(source), mSelection(selection), mMode(mode)
{
    // Both modes carry the copy's title.
    if (mode == 0 || mode == 1)
        setText(QCoreApplication::translate("Application", "Dense point cloud via copy"));
}

StereoPointCloudNewObjCommand::~StereoPointCloudNewObjCommand() = default;

void StereoPointCloudNewObjCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    if (!mCreated) {
        const auto cloud = mSource->getStereoPointCloud();
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> copy(
            cloud ? new VeskBramor::StereoPointCloud(*cloud) : new VeskBramor::StereoPointCloud);
        std::vector<std::uint8_t> inverse(mSelection->takenItems());
        for (std::uint8_t& b : inverse)
            b = b ? 0 : 1;
        copy->removePoints(inverse);
        std::string name = mSource->getName() + " Selection";
        for (int i = 2; i < INT_MAX && document->isNameUsed(name); ++i)
            name = mSource->getName() + " Selection " + std::to_string(i);
        copy->setName(name);
        mCreated = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(copy));
        mCreated->setName(name);
    }
    addStereoPointCloud(*document, mCreated);
    if (mMode == 1 && mSelection->canDelete()) {
        mSelection->deleteItems();
        CommandSupport::changed(*this, WorkspaceObject(mSource));
    }
}

void StereoPointCloudNewObjCommand::undo()
{
    WorkspaceDocument* document = this->document();
    if (!document || !mCreated)
        return;
    removeStereoPointCloud(*document, mCreated);
    if (mMode == 1) {
        mSelection->restoreItems();
        CommandSupport::changed(*this, WorkspaceObject(mSource));
    }
}
