#include "Commands/ComputeMeshVolumeCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "VeskCore/ProgressBar.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

ComputeMeshVolumeCommand::ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh,
                                                   const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh,
                                                   double volume, const std::vector<std::int32_t>& indices)
    : mIndices(indices), mMesh(mesh), mVolumeMesh(volumeMesh), mVolume(volume)
{
    setText(QCoreApplication::translate("QCoreApplication", "Compute Mesh Volume"));
}

void ComputeMeshVolumeCommand::redo()
{
    // The record in place before, so that undo can put it back.
    mPrevious.present = mMesh->getSecondaryMesh() || !mMesh->getProperty("VolumeSha").empty();
    mPrevious.mesh = mMesh->getSecondaryMesh();
    mPrevious.map = mMesh->getVolumeVertexMap();
    mPrevious.volume = mMesh->getProperty("Volume");
    mPrevious.sha = mMesh->getProperty("VolumeSha");

    const bool current = mMesh->isVolumeCurrent();
    const char* text = nullptr;
    if (mVolumeMesh)
        text = "Setting Mesh Volume...";
    else if (!current)
        text = "Computing Mesh Volume...";
    if (text) {
        VeskCore::ProgressBar* progress = &CommandSupport::contextOf(*this).progress();
        progress->start(text, false, false);
        progress->resetTicks(0, text);
        waitForFuture(QtConcurrent::run([this] {
            if (mVolumeMesh)
                mMesh->setVolume(mVolumeMesh, mVolume, mIndices);
            else
                mMesh->computeVolume();
        }));
        progress->finish();
    }
    CommandSupport::changed(*this, WorkspaceObject(mMesh));
    // Showing the volume is the view's business: the document cannot say it.
    WorkspaceView& view = CommandSupport::viewportOf(*this);
    view.showOnly(WorkspaceObject(mMesh));
    view.setLightingEnabled(true);
    view.setShowMeshVolume(true);
}

void ComputeMeshVolumeCommand::undo()
{
    mMesh->clearVolume();
    // A volume that was there before comes back as it was.
    if (mPrevious.present) {
        mMesh->setSecondaryMesh(mPrevious.mesh);
        mMesh->getVolumeVertexMap() = mPrevious.map;
        if (!mPrevious.volume.empty())
            mMesh->setProperty("Volume", mPrevious.volume);
        if (!mPrevious.sha.empty())
            mMesh->setProperty("VolumeSha", mPrevious.sha);
    }
    CommandSupport::viewportOf(*this).setShowMeshVolume(false);
    CommandSupport::changed(*this, WorkspaceObject(mMesh));
}
