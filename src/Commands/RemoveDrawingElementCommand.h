/*
 * Keeps the pointer to the drawing element between redo and undo, so the same object returns; the
 * document comes from the base class and is not stored here.
 */
#pragma once
// Takes a drawing element out of the application's document.
#include "Workspace/DocumentCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDrawingElement.h"

class WorkspaceDocument;

class RemoveDrawingElementCommand : public DocumentCommand {
public:
    explicit RemoveDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing);
    ~RemoveDrawingElementCommand() override;

    void redo() override;
    void undo() override;

private:
    VeskCore::Pointer0<WorkspaceDrawingElement> mDrawing;
};
