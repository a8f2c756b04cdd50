#pragma once
// The new-object command of a mesh kind ("Mesh via copy", "Mesh via cut";
// another mode has no text): a new element of the source's kind
// holding only the selected vertices, named after the source with
// " Selection" (the document's add makes the name unique). In cut mode (1)
// the selection is also deleted from the source and restored on undo; any
// other mode copies. The copy is made once, at the first redo. What the
// view shows is for the pusher to decide.
//
// Kind gives Element, Engine, the engine of an element (engine), the
// removal of the unselected vertices from a copy (keepSelected) and the
// document's add and remove.
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include "Workspace/DocumentCommand.h"

#include "Commands/CommandSupport.h"
#include "Commands/Selection.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

template <class Kind>
class SelectionNewObjCommand : public DocumentCommand {
public:
    using ElementPtr = VeskCore::Pointer0<typename Kind::Element>;

    SelectionNewObjCommand(const ElementPtr& source, const VeskCore::Pointer0<Selection>& selection, int mode)
        : mSource(source), mSelection(selection), mMode(mode)
    {
        if (mode == 0)
            setText(QCoreApplication::translate("Application", "Mesh via copy"));
        else if (mode == 1)
            setText(QCoreApplication::translate("Application", "Mesh via cut"));
    }

    void redo() override
    {
        WorkspaceDocument* document = this->document();
        if (!document)
            return;
        if (!mCreated) {
            const auto engine = Kind::engine(*mSource);
            VeskCore::Pointer0<typename Kind::Engine> copy(engine ? new typename Kind::Engine(*engine)
                                                                  : new typename Kind::Engine);
            std::vector<std::uint8_t> inverse(mSelection->takenItems());
            for (std::uint8_t& b : inverse)
                b = b ? 0 : 1;
            Kind::keepSelected(*copy, inverse);
            mCreated = ElementPtr(new typename Kind::Element(copy));
            mCreated->setName(mSource->getName() + " Selection");
        }
        Kind::add(*document, mCreated);
        if (mMode == 1 && mSelection->canDelete()) {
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
        if (mMode == 1) {
            mSelection->restoreItems();
            CommandSupport::changed(*this, WorkspaceObject(mSource));
        }
    }

    const ElementPtr& source() const { return mSource; }
    const ElementPtr& created() const { return mCreated; }

private:
    ElementPtr mSource;
    VeskCore::Pointer0<Selection> mSelection;
    int mMode;
    ElementPtr mCreated;
};
