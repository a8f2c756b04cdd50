/*
 * Answers a request for a service with the object installed in the context, or with a shared
 * default object when the pointer is null, so callers get a usable reference without testing it.
 * The choice is made anew on each call, so a reference kept from an earlier call does not follow a
 * later installation. The two folder getters fall back step by step in the same way, then
 * normalise the end of the path.
 */
#include "Workspace/ApplicationContext.h"

#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/CamerasPointMatcher.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Utils/FilePathHelpers.h"
#include "Workspace/SoundPlayer.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

class QuietProgressBar : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
};

// Stateless: shared by every context that has none installed.
QuietProgressBar& silentProgress()
{
    static QuietProgressBar progress;
    return progress;
}

UserPrompts& quietPrompts()
{
    static UserPrompts prompts;
    return prompts;
}

WorkspaceView& quietViewport()
{
    static WorkspaceView viewport;
    return viewport;
}

SoundPlayer& nullSound()
{
    static SoundPlayer sound;
    return sound;
}

} // namespace

ApplicationContext::ApplicationContext() = default;

ApplicationContext::ApplicationContext(VeskCore::Settings* settings, VeskCore::ProgressBar* progress,
                                       UserPrompts* prompts, WorkspaceView* viewport)
    : mSettings(settings), mProgress(progress), mPrompts(prompts), mViewport(viewport)
{
}

ApplicationContext::ApplicationContext(SettingsQt* settings, VeskCore::ProgressBar* progress, UserPrompts* prompts,
                                       WorkspaceView* viewport)
    : ApplicationContext(static_cast<VeskCore::Settings*>(settings), progress, prompts, viewport)
{
    // The delegated constructor leaves this null, and a delegating constructor cannot have member
    // initialisers of its own, so the second pointer to the same store is set in the body.
    mSettingsStore = settings;
}

// A bare nullptr would fit both pointer overloads equally well; this overload takes it, and the
// cast selects the plain store.
ApplicationContext::ApplicationContext(std::nullptr_t, VeskCore::ProgressBar* progress, UserPrompts* prompts,
                                       WorkspaceView* viewport)
    : ApplicationContext(static_cast<VeskCore::Settings*>(nullptr), progress, prompts, viewport)
{
}

void ApplicationContext::setSettings(SettingsQt* settings)
{
    mSettings = settings;
    mSettingsStore = settings;
}

ApplicationContext::~ApplicationContext() = default;

VeskCore::ProgressBar& ApplicationContext::progress() const { return mProgress ? *mProgress : silentProgress(); }

UserPrompts& ApplicationContext::prompts() const { return mPrompts ? *mPrompts : quietPrompts(); }

void ApplicationContext::promptLater(std::function<void(UserPrompts&)> prompt) const
{
    // The queued call holds only a weak reference, so it does not keep mAlive from expiring with
    // the context; the captured this is used only after that check.
    const std::weak_ptr<const int> alive = mAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, prompt = std::move(prompt)] {
            if (!alive.expired())
                prompt(prompts());
        },
        Qt::QueuedConnection);
}

WorkspaceView& ApplicationContext::viewport() const { return mViewport ? *mViewport : quietViewport(); }

SoundPlayer& ApplicationContext::sound() const { return mSound ? *mSound : nullSound(); }

std::unique_ptr<CamerasPointMatcher> ApplicationContext::createPointMatcher(int windowSize, int neighbourCount,
                                                                            double searchRange) const
{
    return mPointMatcherFactory ? mPointMatcherFactory(windowSize, neighbourCount, searchRange) : nullptr;
}

std::string ApplicationContext::settingsFolder() const
{
    QString folder = QString::fromStdString(mSettingsFolder);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Cleaning drops a trailing separator and resolves dots: "/home/u/./conf/" becomes
    // "/home/u/conf".
    return QDir::cleanPath(folder).toStdString();
}

std::string ApplicationContext::tempPath() const
{
    // With mTempPath "/scratch/job" the settings are not read and the result is "/scratch/job/";
    // an empty TempPath entry counts as unset.
    std::string path = mTempPath;
    if (path.empty() && mSettings && mSettings->contains("Workspace", "TempPath"))
        path = mSettings->getString("Workspace", "TempPath");
    if (path.empty())
        path = VeskCore::getTempFolder();
    // The emptiness test must come first: back() is undefined on an empty string, and a lone "/"
    // would name the root folder.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

const ApplicationContext& ApplicationContext::quiet()
{
    static const ApplicationContext context;
    return context;
}
