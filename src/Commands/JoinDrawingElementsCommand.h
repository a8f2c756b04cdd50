#pragma once
// Replaces several drawing elements by one that holds all their polylines
// (shared, not copied), named "Joined Drawing Element", in the first one's
// colour.
#include "Workspace/DocumentCommand.h"
#include <QVector>

#include "Workspace/WorkspaceDrawingElement.h"

class JoinDrawingElementsCommand : public DocumentCommand {
public:
    // At least one element.
    explicit JoinDrawingElementsCommand(const QVector<WorkspaceDrawingElementPtr>& elements);
    ~JoinDrawingElementsCommand() override;

    void redo() override;
    void undo() override;

    const WorkspaceDrawingElementPtr& joinedElement() const { return mJoinedElement; }

private:
    QVector<WorkspaceDrawingElementPtr> mElements;
    WorkspaceDrawingElementPtr mJoinedElement;
};
