#pragma once
// The base of the undo commands that reach their document (and through it
// the application's context) without having been given it: the document a
// command is pushed on hands itself down before the first redo, so redo and
// undo always act on the document whose undo stack holds the command.
// Commands given their document in the constructor keep that one until a
// push hands down another.
#include <QUndoCommand>

class WorkspaceDocument;

class DocumentCommand : public QUndoCommand {
public:
    explicit DocumentCommand(WorkspaceDocument* document = nullptr) : mDocument(document) {}

    // Null until pushed (or given).
    WorkspaceDocument* document() const { return mDocument; }
    // WorkspaceDocument::pushCommand calls it; a batch hands the document
    // on to its children.
    virtual void attach(WorkspaceDocument& document) { mDocument = &document; }

private:
    WorkspaceDocument* mDocument;
};
