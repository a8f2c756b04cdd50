#pragma once
// Swaps the colour of one drawing element with the stored one; redo and
// undo are the same exchange. Used as a child of a batch, without text.
#include <QColor>
#include "Workspace/DocumentCommand.h"

#include "Workspace/WorkspaceDrawingElement.h"

class ChangeDrawingElementColorCommand : public DocumentCommand {
public:
    ChangeDrawingElementColorCommand(const WorkspaceDrawingElementPtr& drawingElement, const QColor& color);

    void redo() override { swap(); }
    void undo() override { swap(); }

private:
    void swap();

    WorkspaceDrawingElementPtr mDrawingElement;
    QColor mStoredColor;
};
