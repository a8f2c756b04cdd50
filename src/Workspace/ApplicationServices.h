#pragma once
// The few application-wide services that the workspace elements and the
// project file reach: the settings store, the progress display, the open
// document and the render objects. The application sets them at start-up;
// until then the settings are absent, progress goes nowhere and there is no
// document. Set them before any worker thread uses them.
#include <functional>
#include <string>

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

class AbstractRenderObject;
class WorkspaceDocumentInterface;
class WorkspaceObject;

class ApplicationServices {
public:
    static VeskCore::Settings* settings();
    static void setSettings(VeskCore::Settings* settings);

    // Never null: a display that shows nothing when none was set.
    static VeskCore::ProgressBar* progressBar();
    static void setProgressBar(VeskCore::ProgressBar* progressBar);

    static WorkspaceDocumentInterface* workspaceDocument();
    static void setWorkspaceDocument(WorkspaceDocumentInterface* document);

    // The render document's object for an element, or null.
    using RenderObjectLookup = std::function<AbstractRenderObject*(const WorkspaceObject&)>;
    static AbstractRenderObject* renderObject(const WorkspaceObject& object);
    static void setRenderObjectLookup(RenderObjectLookup lookup);

    // The text of Workspace/TempPath, the application's temporary folder
    // (ending in "/"); the system's temporary folder when it is not set.
    static std::string tempPath();
};
