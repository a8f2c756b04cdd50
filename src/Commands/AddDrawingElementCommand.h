/*
 * An undoable step that holds on to its drawing element while it is undone, so that a redo brings
 * the same object back.
 */
#pragma once
// Adds a drawing element to the application's document.
#include "Workspace/DocumentCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDrawingElement.h"

class WorkspaceDocument;

class AddDrawingElementCommand : public DocumentCommand {
public:
    explicit AddDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing);
    ~AddDrawingElementCommand() override;

    void redo() override;
    void undo() override;

private:
    VeskCore::Pointer0<WorkspaceDrawingElement> mDrawing;
};
