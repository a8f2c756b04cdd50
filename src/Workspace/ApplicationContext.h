#pragma once
// The application's services as one object, created by the application and
// handed down (the document keeps a reference, the commands reach it through
// the document they were pushed on, the drivers and dialogs are given it):
// the settings store, the progress display, the one prompt interface, the
// dialog runner, the one viewport interface, the sound, the image point
// matcher and the folder of the settings files. The application object will
// own it; until it exists, tests and vesk-batch create one.
//
// A new context has nothing installed: no settings, progress that shows
// nothing, the quiet prompts (log, answer No) and a viewport that does
// nothing, the null sound, no point matcher and the user's configuration
// folder for the settings files. The services are not owned and must outlive the context. Install
// them on the GUI thread before any worker uses the context; workers only
// read it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

class CamerasPointMatcher;
class DialogRunner;
class SettingsQt;
class SoundPlayer;
class UserPrompts;
class WorkspaceView;

class ApplicationContext {
public:
    ApplicationContext();
    explicit ApplicationContext(VeskCore::Settings* settings, VeskCore::ProgressBar* progress = nullptr,
                                UserPrompts* prompts = nullptr, WorkspaceView* viewport = nullptr);
    explicit ApplicationContext(SettingsQt* settings, VeskCore::ProgressBar* progress = nullptr,
                                UserPrompts* prompts = nullptr, WorkspaceView* viewport = nullptr);
    explicit ApplicationContext(std::nullptr_t, VeskCore::ProgressBar* progress = nullptr,
                                UserPrompts* prompts = nullptr, WorkspaceView* viewport = nullptr);
    ~ApplicationContext();
    ApplicationContext(const ApplicationContext&) = delete;
    ApplicationContext& operator=(const ApplicationContext&) = delete;

    // May be null: no settings store.
    VeskCore::Settings* settings() const { return mSettings; }
    // The same store when it is the application's kind (its marks, ranges,
    // defaults and change signal); null for a plain store or none.
    SettingsQt* settingsStore() const { return mSettingsStore; }
    void setSettings(VeskCore::Settings* settings)
    {
        mSettings = settings;
        mSettingsStore = nullptr;
    }
    void setSettings(SettingsQt* settings);
    void setSettings(std::nullptr_t) { setSettings(static_cast<VeskCore::Settings*>(nullptr)); }
    // The store of another context, of whichever kind.
    void shareSettings(const ApplicationContext& other)
    {
        mSettings = other.mSettings;
        mSettingsStore = other.mSettingsStore;
    }

    // Never null: null restores the display that shows nothing.
    VeskCore::ProgressBar& progress() const;
    void setProgress(VeskCore::ProgressBar* progress) { mProgress = progress; }

    UserPrompts& prompts() const;
    void setPrompts(UserPrompts* prompts) { mPrompts = prompts; }
    // Calls prompt with the prompts installed then, from the application's
    // event loop on its thread, after the caller has returned; dropped when
    // this context is gone by then (its services may be gone too). May be
    // called from any thread.
    void promptLater(std::function<void(UserPrompts&)> prompt) const;

    // The runner of the interface's modal dialogs (Interface/Common/
    // DialogRunner.h); null: none (no dialog is shown or accepted).
    DialogRunner* dialogs() const { return mDialogs; }
    void setDialogs(DialogRunner* dialogs) { mDialogs = dialogs; }

    WorkspaceView& viewport() const;
    void setViewport(WorkspaceView* viewport) { mViewport = viewport; }

    // Never null: null restores the null sound.
    SoundPlayer& sound() const;
    void setSound(SoundPlayer* sound) { mSound = sound; }

    // Builds the matcher a multi-camera point asks for its mark in one more
    // photo; the shell installs the control-point matcher's.
    using PointMatcherFactory =
        std::function<std::unique_ptr<CamerasPointMatcher>(int windowSize, int neighbourCount, double searchRange)>;
    // An empty factory removes it.
    void setPointMatcherFactory(PointMatcherFactory factory) { mPointMatcherFactory = std::move(factory); }
    // Null without a factory.
    std::unique_ptr<CamerasPointMatcher> createPointMatcher(int windowSize, int neighbourCount,
                                                            double searchRange) const;

    // The folder under which the persistent settings store keeps its ini
    // files: the one given with setSettingsFolder (tests give a temporary
    // one), else the user's configuration folder. Never ends in "/".
    std::string settingsFolder() const;
    void setSettingsFolder(std::string folder) { mSettingsFolder = std::move(folder); }

    // The text of Workspace/TempPath, the application's temporary folder,
    // ending in "/"; the system's temporary folder when it is not set. A
    // folder given with setTempPath (a batch job's scratch folder) comes
    // first; an empty one gives the choice back to the settings.
    std::string tempPath() const;
    void setTempPath(std::string folder) { mTempPath = std::move(folder); }

    // A context with nothing installed, for code given none (one per
    // process, never changed).
    static const ApplicationContext& quiet();

    // Deletes the files of the temporary workspace folder, the autosave
    // included (closing a project does it); nothing unless the application
    // installed its cleaner.
    void cleanTemporaryFolder() const
    {
        if (mCleanTemporaryFolder)
            mCleanTemporaryFolder();
    }
    void setTemporaryFolderCleaner(std::function<void()> clean) { mCleanTemporaryFolder = std::move(clean); }

private:
    VeskCore::Settings* mSettings = nullptr;
    SettingsQt* mSettingsStore = nullptr;
    VeskCore::ProgressBar* mProgress = nullptr;
    UserPrompts* mPrompts = nullptr;
    DialogRunner* mDialogs = nullptr;
    WorkspaceView* mViewport = nullptr;
    SoundPlayer* mSound = nullptr;
    std::string mTempPath;
    std::string mSettingsFolder;
    std::function<void()> mCleanTemporaryFolder;
    PointMatcherFactory mPointMatcherFactory;
    // Expires with the context: a prompt posted by promptLater checks it.
    std::shared_ptr<const int> mAlive = std::make_shared<const int>(0);
};
