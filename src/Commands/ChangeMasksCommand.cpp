/*
 * Puts a prepared pair of masks on each engine camera and keeps the former pairs for undo. Both
 * directions go through apply, which matches pairs to cameras by index. The former pairs are read
 * at the first redo, so undo relies on one having run.
 */
#include "Commands/ChangeMasksCommand.h"

#include <QCoreApplication>

#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"

ChangeMasksCommand::ChangeMasksCommand(WorkspaceDocument* document, QVector<WorkspaceCameraPtr> cameras,
                                       std::vector<Masks> masks)
    : mDocument(document), mCameras(std::move(cameras)), mNew(std::move(masks))
{
    VESK_THROW_CHECK(static_cast<std::size_t>(mCameras.size()) == mNew.size(),
                     "ChangeMasksCommand: one pair of masks per camera");
    setText(QCoreApplication::translate("Application", "Change Masks"));
}

ChangeMasksCommand::~ChangeMasksCommand() = default;

void ChangeMasksCommand::redo()
{
    if (mOld.empty())
        for (const WorkspaceCameraPtr& camera : mCameras) {
            const VeskCore::Pointer0<DozuViD::Camera> engine = camera->getCamera();
            // A camera without an engine still gets an empty pair, which keeps mOld in step with
            // mCameras: if only camera 1 lacks one, the pair of camera 2 is still at index 2.
            mOld.push_back(engine ? Masks{engine->getMask(), engine->getUndistortedMask()} : Masks{});
        }
    apply(mNew);
}

void ChangeMasksCommand::undo() { apply(mOld); }

void ChangeMasksCommand::apply(const std::vector<Masks>& masks)
{
    for (int i = 0; i < mCameras.size(); ++i) {
        const VeskCore::Pointer0<DozuViD::Camera> engine = mCameras[i]->getCamera();
        if (!engine)
            continue;
        engine->setMask(masks[static_cast<std::size_t>(i)].mask);
        engine->setUndistortedMask(masks[static_cast<std::size_t>(i)].undistorted);
        // Marks the project modified and tells the views.
        mDocument->changeElement(WorkspaceObject(mCameras[i]));
    }
}
