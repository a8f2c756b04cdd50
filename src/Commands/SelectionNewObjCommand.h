#pragma once
// The new-object command of a selection (dense clouds, meshes, textured
// meshes): a new element of the source's kind holding only the selected
// items, named after the source with " Selection" as the kind names it in
// the document at the first redo (nameIn). A cut also deletes the selection
// from the source and restores it on undo; the other modes copy. The
// copy is made when the command is made: redo and undo only add and
// remove it. What the view shows is for the pusher to decide.
//
// Kind gives Element, Engine, the engine of an element (engine), the
// removal of the unselected items from a copy (keepSelected), the
// command's text for a mode (text), the new element's name in the document
// (nameIn) and the document's add and remove.
#include <cstdint>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QString>
#include "Workspace/DocumentCommand.h"

#include "Commands/CommandSupport.h"
#include "Commands/Selection.h"
#include "Commands/SelectionNewObjMode.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

// The meshes' texts: "Mesh via copy", "Mesh via cut", none for an untitled
// copy; their names are made unique by the document's add.
inline QString selectionMeshText(SelectionNewObjMode mode)
{
    return mode == SelectionNewObjMode::Copy  ? QCoreApplication::translate("Application", "Mesh via copy")
           : mode == SelectionNewObjMode::Cut ? QCoreApplication::translate("Application", "Mesh via cut")
                                              : QString();
}

template <class Kind>
class SelectionNewObjCommand : public DocumentCommand {
public:
    using ElementPtr = VeskCore::Pointer0<typename Kind::Element>;

    SelectionNewObjCommand(const ElementPtr& source, const VeskCore::Pointer0<Selection>& selection,
                           SelectionNewObjMode mode)
        : mSource(source), mSelection(selection), mMode(mode)
    {
        setText(Kind::text(mode));
        const auto engine = Kind::engine(*mSource);
        VeskCore::Pointer0<typename Kind::Engine> copy(engine ? new typename Kind::Engine(*engine)
                                                              : new typename Kind::Engine);
        std::vector<std::uint8_t> inverse(mSelection->takenItems());
        for (std::uint8_t& b : inverse)
            b = b ? 0 : 1;
        Kind::keepSelected(*copy, inverse);
        mCreated = ElementPtr(new typename Kind::Element(copy));
    }

    void redo() override
    {
        WorkspaceDocument* document = this->document();
        if (!document)
            return;
        if (!mNamed) {
            const std::string name = Kind::nameIn(*document, mSource->getName() + " Selection");
            mCreated->setName(name);
            if (const auto engine = Kind::engine(*mCreated))
                engine->setName(name);
            mNamed = true;
        }
        Kind::add(*document, mCreated);
        if (mMode == SelectionNewObjMode::Cut && mSelection->canDelete()) {
            mSelection->deleteItems();
            CommandSupport::changed(*this, WorkspaceObject(mSource));
        }
    }

    void undo() override
    {
        WorkspaceDocument* document = this->document();
        if (!document || !mCreated)
            return;
        Kind::remove(*document, mCreated);
        if (mMode == SelectionNewObjMode::Cut) {
            mSelection->restoreItems();
            CommandSupport::changed(*this, WorkspaceObject(mSource));
        }
    }

    const ElementPtr& source() const { return mSource; }
    const ElementPtr& created() const { return mCreated; }

private:
    ElementPtr mSource;
    VeskCore::Pointer0<Selection> mSelection;
    SelectionNewObjMode mMode;
    ElementPtr mCreated;
    bool mNamed = false;
};
