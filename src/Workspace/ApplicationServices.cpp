/*
 * Keeps one process-wide pointer for each of the settings, the progress display and the document,
 * plus a replaceable lookup function for render objects. Setters store a pointer without taking
 * ownership, so the object must outlive its use here; getters read whatever is stored at that
 * moment.
 */
#include "Workspace/ApplicationServices.h"

#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Utils/FilePathHelpers.h"

#include <atomic>
#include <string>

namespace {

class SilentProgressBar : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
};

// Being atomic covers the exchange of the pointers only, not access to the objects they point to.
std::atomic<VeskCore::Settings*> gSettings{nullptr};
std::atomic<VeskCore::ProgressBar*> gProgress{nullptr};
std::atomic<WorkspaceDocumentInterface*> gDocument{nullptr};

ApplicationServices::RenderObjectLookup& renderLookup()
{
    // Built on first use, so it exists even if a lookup is set during static initialisation.
    static ApplicationServices::RenderObjectLookup lookup;
    return lookup;
}

} // namespace

VeskCore::Settings* ApplicationServices::settings() { return gSettings.load(); }
void ApplicationServices::setSettings(VeskCore::Settings* settings) { gSettings.store(settings); }

VeskCore::ProgressBar* ApplicationServices::progressBar()
{
    static SilentProgressBar silent;
    // Loaded once, so the pointer tested is the one returned even if another thread replaces it in
    // between.
    VeskCore::ProgressBar* bar = gProgress.load();
    return bar ? bar : &silent;
}
void ApplicationServices::setProgressBar(VeskCore::ProgressBar* progressBar) { gProgress.store(progressBar); }

WorkspaceDocumentInterface* ApplicationServices::workspaceDocument() { return gDocument.load(); }
void ApplicationServices::setWorkspaceDocument(WorkspaceDocumentInterface* document) { gDocument.store(document); }

AbstractRenderObject* ApplicationServices::renderObject(const WorkspaceObject& object)
{
    // Calling an empty std::function throws, hence the test.
    return renderLookup() ? renderLookup()(object) : nullptr;
}
void ApplicationServices::setRenderObjectLookup(RenderObjectLookup lookup) { renderLookup() = std::move(lookup); }

std::string ApplicationServices::tempPath()
{
    VeskCore::Settings* s = settings();
    std::string path;
    if (s && s->contains("Workspace", "TempPath"))
        path = s->getString("Workspace", "TempPath");
    // Covers a missing store, a missing entry and an empty entry alike.
    if (path.empty())
        path = VeskCore::getTempFolder();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}
