#pragma once
// Gives cameras new masks (the photograph's and the undistorted one) as one
// step; undo gives back the masks they had. The masks are read and
// undistorted beforehand, off the GUI thread.
#include <vector>

#include <QVector>

#include "VeskCore/BitArray2d.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceCamera.h"

class WorkspaceDocument;

class ChangeMasksCommand : public UndoCommand {
public:
    struct Masks {
        VeskCore::BitArray2d mask;
        VeskCore::BitArray2d undistorted;
    };

    // One pair per camera, in the cameras' order.
    ChangeMasksCommand(WorkspaceDocument* document, QVector<WorkspaceCameraPtr> cameras, std::vector<Masks> masks);
    ~ChangeMasksCommand() override;

    void redo() override;
    void undo() override;

private:
    void apply(const std::vector<Masks>& masks);

    WorkspaceDocument* mDocument;
    QVector<WorkspaceCameraPtr> mCameras;
    std::vector<Masks> mNew;
    std::vector<Masks> mOld;
};
