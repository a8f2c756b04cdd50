#pragma once
// What the selection tools and dialogs work on: the project, its 3-D view
// (visibility, render objects, overlay), the view's picking rays, the
// current selection and the tool manager. The shell fills it; everything
// must outlive the tools.
class PickingView;
class RenderDocument;
class SelectionManager;
class ToolControl;
class WorkspaceDocument;

struct SelectionToolContext {
    WorkspaceDocument* document = nullptr;
    RenderDocument* renderDocument = nullptr;
    SelectionManager* selections = nullptr;
    const PickingView* view = nullptr;
    ToolControl* tools = nullptr;

    bool isComplete() const { return document && renderDocument && selections && view; }
};
