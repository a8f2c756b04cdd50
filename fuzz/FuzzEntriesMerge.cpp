// A loaded project merged into a small fixed one, as the import-workspace
// wizard's direct merge does: the merge either refuses with a reason or
// gives a project that saves and loads again.
#include "FuzzEntries.h"
#include "FuzzInput.h"
#include "SeedCorpus.h"

#include "InterfaceCore/Registration/WorkspaceMerge.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceDocument.h"

#include <fstream>
#include <memory>

namespace VeskFuzz {

// Merges a project made of the fuzz bytes into a fixed project, then saves the result and loads it
// again. The fixed project is written once per process, while the loaded one is rewritten for each
// input. A file that does not load, or a merge refused with a message, returns false. A refusal
// without a message, a failed save or a failed reload traps.
bool workspaceMerge(const std::uint8_t* data, std::size_t size)
{
    registerAllClasses();
    static const std::string folder = scratchFolder("workspace-merge");
    // Must follow folder, which the lambda uses for its path. The seed is built in a scratch
    // folder of its own, and only its bytes are written here.
    static const std::string fixed = [] {
        const std::string bytes = projectSeed(scratchFolder("workspace-merge-seed"), true);
        const std::string path = folder + "fixed.cvn";
        writeFile(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return path;
    }();
    const std::string temp = scratchFolder("workspace-merge-temp");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp);
    settings.setValue("Application", "SaveImagesAsPaths", true);
    ApplicationContext context;
    // The context gets a pointer to settings, so settings is declared first and destroyed last.
    context.setSettings(&settings);

    const std::string path = folder + "loaded.cvn";
    writeFile(path, data, size);
    bool merged = false;
    {
        WorkspaceDocument document(context);
        document.load(QString::fromStdString(fixed), false);
        WorkspaceAsyncLoader loader(QString::fromStdString(path), false, context);
        // The loader hands the open stream back through this pointer and the caller owns it:
        // deleted by hand on the early return, held by the unique_ptr after that. It stays null if
        // load never sets it, and deleting null does nothing.
        std::ifstream* opened = nullptr;
        if (!loader.load(opened) || !loader.serializer()) {
            delete opened;
            return false;
        }
        std::unique_ptr<std::ifstream> stream(opened);
        WorkspaceMerge::Options options;
        options.route = WorkspaceMerge::Route::Direct;
        options.settings = &settings;
        const WorkspaceMerge::Summary summary = WorkspaceMerge::compute(document, *loader.serializer(), options);
        // A refusal says why.
        if (!summary.merged && summary.message.isEmpty())
            __builtin_trap();
        if (summary.merged) {
            // The document changes through a command built from the summary that compute returned,
            // so compute has to run first on the same document and serializer.
            document.pushCommand(WorkspaceMerge::makeCommand(document, *loader.serializer(), summary));
            const QString saved = QString::fromStdString(folder + "merged.cvn");
            if (!document.save(saved, false, false))
                __builtin_trap();
            WorkspaceDocument reloaded(context);
            bool loaded = false;
            // Connected before load is called, since loaded is read straight after it: the signal
            // has to arrive by the time load returns.
            QObject::connect(&reloaded, &WorkspaceDocument::loaded, [&loaded](QString) { loaded = true; });
            reloaded.load(saved, false);
            if (!loaded)
                __builtin_trap();
            merged = true;
        }
    }
    return merged;
}

} // namespace VeskFuzz
