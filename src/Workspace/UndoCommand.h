#pragma once
// One undoable edit of the document, as UndoStack keeps it: the undo
// framework of the model layer, in Qt Core only (Qt 5 keeps its undo classes in
// Qt Widgets, which the headless batch host does not link). The interface
// of Qt's undo command without child commands and macros.
#include <QString>

class UndoCommand {
public:
    UndoCommand() = default;
    explicit UndoCommand(const QString& text) : mText(text) {}
    virtual ~UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    virtual void redo() {}
    virtual void undo() {}
    // Commands of one id (not -1) may merge: the stack offers the newer one
    // to the one on top, which absorbs it when it returns true.
    virtual int id() const { return -1; }
    virtual bool mergeWith(const UndoCommand* other) { return false; }

    // The user-visible title ("Add Control Point").
    QString text() const { return mText; }
    void setText(const QString& text) { mText = text; }

private:
    QString mText;
};
