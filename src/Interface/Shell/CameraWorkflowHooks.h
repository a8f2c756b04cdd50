#pragma once
// Installs the 3-D view's side of the camera workflow (which lives in the
// model and knows no view): looking through a camera on the render
// document's active viewport, the camera it looks through, the keyboard
// focus of the render widget, the cameras that see the selection and the
// view's move to another camera when the one it looks through leaves.
class CameraWorkflow;
class OgreRenderWidget;
class RenderDocument;
class SelectionManager;

class CameraWorkflowHooks {
public:
    // The widget and the selection manager may be null; the render
    // document, the widget and the manager outlive the workflow's use.
    static void install(CameraWorkflow& workflow, RenderDocument& render, OgreRenderWidget* widget,
                        SelectionManager* selections);
};
