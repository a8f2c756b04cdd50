#pragma once
// The render document's one move, rotate and scale gizmo (not owned), added
// to the scene and looking through the active view's camera while it is in.
#include <string>

class RenderDocument;
class TransformsRenderTool;
struct ViewPick;

class TransformsToolSlot {
public:
    // The render document outlives the slot.
    explicit TransformsToolSlot(const RenderDocument& render) : mRender(render) {}

    // Installing fails while another is in or for null; releasing fails for
    // another one than the installed (null only empties the slot).
    bool acquire(TransformsRenderTool* tool);
    bool release(TransformsRenderTool* tool);
    TransformsRenderTool* tool() const { return mTool; }

    // The handle under the pick, highlighted; empty without a gizmo.
    std::string handleAt(const ViewPick& pick);
    void beginDrag(const ViewPick& pick, const std::string& handle);
    void drag(const ViewPick& pick);
    void endDrag();

private:
    const RenderDocument& mRender;
    TransformsRenderTool* mTool = nullptr;
};
