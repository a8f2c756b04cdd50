#pragma once
// Shows the current selection in the 3-D view: each element selection's
// mask goes to its element's render object, and an element that was
// highlighted before and is no longer selected gets an empty mask. It
// follows the selection manager (in-place merges included) and makes the
// render document's clearSelection clear the manager's selection. A mask
// whose length no longer fits its element (the items changed) is shown
// empty. GUI thread only; both must outlive it.
#include <vector>

#include "Workspace/WorkspaceObject.h"

class AbstractRenderObject;
class RenderDocument;
class Selection;
class SelectionManager;

class SelectionHighlight {
public:
    SelectionHighlight(RenderDocument& renderDocument, SelectionManager& selections);
    ~SelectionHighlight();
    SelectionHighlight(const SelectionHighlight&) = delete;
    SelectionHighlight& operator=(const SelectionHighlight&) = delete;

    // Pushes the masks again (after the render objects were rebuilt).
    void refresh();

    // The element selections of a selection: itself, or a multiple
    // selection's parts, depth first.
    static void elementSelections(const Selection* selection, std::vector<const Selection*>& out);
    // Gives the element's render object the mask (null: empty); false
    // when the element has no render object of its kind.
    static bool showMask(const RenderDocument& renderDocument, const WorkspaceObject& element,
                         const std::vector<char>& mask);

private:
    RenderDocument& mRenderDocument;
    SelectionManager& mSelections;
    int mObserver;
    std::vector<WorkspaceObject> mShown;
};
