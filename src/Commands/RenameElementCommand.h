#pragma once
// Renames an element through the document's rename operation of its kind;
// consecutive renames of one element merge, and undo goes back to the name
// before the first of them. Kind gives Element, the rename (rename) and the
// merge id (Id).
#include <QString>
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"

class WorkspaceDocument;

template <class Kind>
class RenameElementCommand : public UndoCommand {
public:
    using ElementPtr = VeskCore::Pointer0<typename Kind::Element>;

    RenameElementCommand(WorkspaceDocument* document, const ElementPtr& element, const QString& newName)
        : mDocument(document), mElement(element), mNewName(newName),
          mOldName(QString::fromStdString(element->getName()))
    {
    }

    void redo() override { rename(mNewName); }
    void undo() override { rename(mOldName); }
    int id() const override { return Kind::Id; }
    bool mergeWith(const UndoCommand* other) override
    {
        const auto* newer = dynamic_cast<const RenameElementCommand*>(other);
        if (!newer || other->id() != id() || newer->mElement.get() != mElement.get())
            return false;
        mNewName = newer->mNewName;
        return true;
    }

private:
    void rename(const QString& name)
    {
        if (mDocument)
            Kind::rename(*mDocument, mElement, name);
    }

    WorkspaceDocument* mDocument;
    ElementPtr mElement;
    QString mNewName;
    QString mOldName;
};
