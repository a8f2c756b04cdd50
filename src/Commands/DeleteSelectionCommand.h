#pragma once
// Deletes the items of a selection from their element and puts them back;
// afterwards nothing is selected.
#include "Workspace/DocumentCommand.h"

#include "Commands/Selection.h"
#include "VeskCore/memory/Pointer0.h"

class DeleteSelectionCommand : public DocumentCommand {
public:
    explicit DeleteSelectionCommand(const VeskCore::Pointer0<Selection>& selection);

    void redo() override;
    void undo() override;

private:
    VeskCore::Pointer0<Selection> mSelection;
};
