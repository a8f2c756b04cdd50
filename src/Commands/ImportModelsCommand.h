#pragma once
// The additions of one import of model files as one history entry, with a
// note of the elements the view hid to show what was imported. The command
// changes only the document; the shell reads the note to show those
// elements again when the step is undone, and to hide them again on redo.
#include <QVector>

#include "Commands/BatchCommand.h"
#include "Workspace/WorkspaceObject.h"

class ImportModelsCommand : public BatchCommand {
public:
    explicit ImportModelsCommand(const QString& text);

    const QVector<WorkspaceObject>& hiddenElements() const { return mHidden; }
    void setHiddenElements(QVector<WorkspaceObject> elements) { mHidden = std::move(elements); }

private:
    QVector<WorkspaceObject> mHidden;
};
