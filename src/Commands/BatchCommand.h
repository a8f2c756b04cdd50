#pragma once
// One history entry for several commands of one user action. Children run
// first to last on redo and last to first on undo, so that dependent
// commands are taken back in the opposite order. The document the batch is
// pushed on is handed down to its children.
#include <vector>

#include <QString>
#include "Workspace/DocumentCommand.h"

class BatchCommand : public DocumentCommand {
public:
    BatchCommand(const QString& text, bool showProgress);
    ~BatchCommand() override;

    // Takes ownership; add before the batch is pushed.
    void addCommand(QUndoCommand* command);
    int childCount() const { return static_cast<int>(mChildren.size()); }

    void redo() override;
    void undo() override;
    // Hands the document on to every child.
    void attach(WorkspaceDocument& document) override;

private:
    void takeSingleChildText();

    std::vector<QUndoCommand*> mChildren;
    bool mShowProgress;
};
