#pragma once
// Moves, scales or turns the workspace box of the 3-D view and puts it back,
// through the viewport of the document it was pushed on (the box is view
// state that the document does not hold).
#include <QString>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceBox.h"

class BoundingBoxTransformCommand : public DocumentCommand {
public:
    explicit BoundingBoxTransformCommand(const QString& text);

    void setNewTransform(const WorkspaceBox& box);
    void setOldTransform(const WorkspaceBox& box);

    // Apply the new state once it was set (a box at the origin included),
    // the old one unless its size is zero.
    void redo() override;
    void undo() override;

private:
    WorkspaceBox mNew{{0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0}};
    WorkspaceBox mOld{{0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0}};
    bool mNewStateSet = false;
};
