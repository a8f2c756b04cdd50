#pragma once
// What the desktop program's pages, dialogs and docks use, handed to them
// by the shell instead of the main window: the document (and through it the
// application's context: settings, prompts, progress, viewport, sound), the
// widget that parents their dialogs and boxes, and the few actions of the
// shell they trigger. A small value, copied into each page; a test fills
// one with a document of its own and no window.
//
// An action the shell did not install does its plain form: no save
// question (the project may go), no autosave, no calibration exchange,
// missing photos found by the document, no render document, and a shell,
// docks and style left as they are.
//
// The shell is reached only through this value: a tool locks the shell's
// menus and tool bars, turns the docks it competes with off, draws in the
// render document and restyles the application through it, never by
// looking the main window's children or the application object up.
#include <functional>

#include "Interface/Common/SelectionToolContext.h"

class ApplicationContext;
class COCmanager;
class QDialog;
class QFont;
struct QMetaObject;
class QString;
class QThread;
class QWidget;
class RenderDocument;
class SettingsQt;
class WorkspaceDocument;
namespace VeskCore {
class Settings;
}

class InterfaceServices {
public:
    explicit InterfaceServices(WorkspaceDocument& document, QWidget* window = nullptr);

    WorkspaceDocument& workspaceDocument() const { return *mDocument; }
    ApplicationContext& context() const;
    // The parent of the dialogs and boxes; may be null.
    QWidget* window() const { return mWindow; }
    // The store the pages read and edit: a wizard's working copy when it set
    // one (WizardSettingsCopy), else the application's (may be null).
    SettingsQt* settingsStore() const;
    VeskCore::Settings* settings() const;
    void setSettingsStore(SettingsQt* store) { mSettingsStore = store; }

    // The context's boxes, from any thread: from a worker the box is posted
    // to the GUI thread and the call returns at once. A null parent is the
    // window.
    void showInfoMessageBox(const QString& text, QWidget* parent = nullptr) const;
    void showWarningMessageBox(const QString& text, QWidget* parent = nullptr) const;
    void showErrorMessageBox(const QString& text, QWidget* parent = nullptr) const;
    // A question with the standard buttons (GUI thread); the button pressed.
    int showQuestionMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                               int buttons) const;

    // The save question before the open project is discarded: false keeps
    // the project.
    bool askToSaveChanges() const { return mAskToSaveChanges ? mAskToSaveChanges() : true; }
    void setAskToSaveChanges(std::function<bool()> ask) { mAskToSaveChanges = std::move(ask); }

    // The project into the autosave file (on a thread of its own when asked).
    void autosave(bool onSeparateThread) const
    {
        if (mAutosave)
            mAutosave(onSeparateThread);
    }
    void setAutosave(std::function<void(bool)> autosave) { mAutosave = std::move(autosave); }

    // True when the project's photos are missing (the shell warns when
    // asked to show the message).
    bool warnIfPhotosMissing(bool showMessage) const;
    void setWarnIfPhotosMissing(std::function<bool(bool)> warn) { mWarnIfPhotosMissing = std::move(warn); }

    // A tool window made by create, under the shell's rules (one editing
    // tool of another type at a time, placed at the bottom right, closed
    // when the project changes); null when refused. Without the shell the
    // window is made and shown, deleted when closed.
    using ToolWindowOpener = std::function<QDialog*(const QMetaObject& type, const std::function<QDialog*()>& create,
                                                    bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange)>;
    QDialog* openToolWindow(const QMetaObject& type, const std::function<QDialog*()>& create, bool placeAtBottomRight,
                            bool modal, bool closeOnWorkspaceChange) const;
    template <class Dialog>
    Dialog* openToolWindow(const std::function<Dialog*()>& create, bool placeAtBottomRight, bool modal,
                           bool closeOnWorkspaceChange) const
    {
        return static_cast<Dialog*>(openToolWindow(
            Dialog::staticMetaObject, [&create]() -> QDialog* { return create(); }, placeAtBottomRight, modal,
            closeOnWorkspaceChange));
    }
    void setToolWindowOpener(ToolWindowOpener opener) { mToolWindowOpener = std::move(opener); }

    // The window of this type the shell holds (a tool's own window, made
    // with the shell's window as its parent), so that a second opening
    // raises it; null when there is none or no shell.
    QWidget* shownWindow(const QMetaObject& type) const { return mShownWindow ? mShownWindow(type) : nullptr; }
    template <class Window>
    Window* shownWindow() const
    {
        return static_cast<Window*>(shownWindow(Window::staticMetaObject));
    }
    void setShownWindowFinder(std::function<QWidget*(const QMetaObject&)> finder)
    {
        mShownWindow = std::move(finder);
    }

    // The 3-D view's tools (its picking rays, overlay, tool manager and the
    // selection); empty (no tool manager) when there is no view.
    const SelectionToolContext& viewTools() const { return mViewTools; }
    void setViewTools(const SelectionToolContext& tools) { mViewTools = tools; }

    // The 3-D view's render document; null when there is no view.
    RenderDocument* renderDocument() const { return mRenderDocument ? mRenderDocument() : nullptr; }
    void setRenderDocument(std::function<RenderDocument*()> document) { mRenderDocument = std::move(document); }

    // The shell's menu bar and tool bars off while a tool window takes over
    // the 3-D view, and on again when it hides: with the files and project
    // tool bars, or with every bar that opens, edits or views the project
    // (all but help and export).
    enum class ShellLock { FilesAndProjectBars, EditingBars };
    void setShellEnabled(bool enabled, ShellLock scope = ShellLock::FilesAndProjectBars) const
    {
        if (mShellLock)
            mShellLock(enabled, scope);
    }
    void setShellLock(std::function<void(bool enabled, ShellLock scope)> lock) { mShellLock = std::move(lock); }

    // The docks that edit what a tool window moves, off while it is shown.
    enum class Dock { ControlPoints, Measurements };
    void setDockEnabled(Dock dock, bool enabled) const
    {
        if (mDockEnabler)
            mDockEnabler(dock, enabled);
    }
    void setDockEnabler(std::function<void(Dock, bool enabled)> enabler) { mDockEnabler = std::move(enabler); }

    // The application's look: the style sheet in a file (false when it
    // cannot be read; without the shell only that is checked), and a font
    // for every widget (the style sheet's rules applied again with it).
    bool applyStyleSheetFile(const QString& path) const;
    void applyFont(const QFont& font) const;
    struct Style {
        std::function<bool(const QString& path)> styleSheetFile;
        std::function<void(const QFont&)> font;
    };
    void setStyle(Style style) { mStyle = std::move(style); }

    // The calibration push to the exchange; may be null.
    COCmanager* calibrationExchange() const { return mCalibrationExchange; }
    void setCalibrationExchange(COCmanager* manager) { mCalibrationExchange = manager; }

private:
    WorkspaceDocument* mDocument;
    QWidget* mWindow;
    std::function<bool()> mAskToSaveChanges;
    std::function<void(bool)> mAutosave;
    std::function<bool(bool)> mWarnIfPhotosMissing;
    ToolWindowOpener mToolWindowOpener;
    std::function<QWidget*(const QMetaObject&)> mShownWindow;
    COCmanager* mCalibrationExchange = nullptr;
    SettingsQt* mSettingsStore = nullptr;
    SelectionToolContext mViewTools;
    std::function<RenderDocument*()> mRenderDocument;
    std::function<void(bool, ShellLock)> mShellLock;
    std::function<void(Dock, bool)> mDockEnabler;
    Style mStyle;
    // The thread the value was made on, the GUI thread: boxes asked for on
    // another thread are posted to it.
    QThread* mGuiThread;
};
