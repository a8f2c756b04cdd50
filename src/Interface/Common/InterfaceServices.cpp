/*
 * Routes the pages' requests either to a function the shell installed or to the document and its
 * context. Message boxes share one helper, which compares the calling thread with the one recorded
 * at construction and either shows the box or queues it.
 */
#include "Interface/Common/InterfaceServices.h"

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

void showBoxOnGuiThread(ApplicationContext& context, QThread* guiThread, QWidget* window, UserPrompts::Box box,
                        const QString& text, QWidget* parent)
{
    if (!parent)
        parent = window;
    // Queueing on the GUI thread too would let the caller run on before its box appears.
    if (!guiThread || QThread::currentThread() == guiThread) {
        context.prompts().showBox(box, text);
        return;
    }
    // The window, when there is one, owns the posted call: a box is not
    // shown for a window gone meanwhile. Else the GUI thread's own object
    // (it lives in that thread) runs it.
    QObject* owner = window ? static_cast<QObject*>(window) : static_cast<QObject*>(guiThread);
    QPointer<QWidget> guardedParent(parent);
    // The context is held by plain pointer, so it must outlive the queued call; the text is
    // captured by copy.
    ApplicationContext* target = &context;
    QMetaObject::invokeMethod(
        owner, [target, box, text, guardedParent] { target->prompts().showBox(box, text); },
        Qt::QueuedConnection);
}

} // namespace

// The thread is recorded here once and goes along with copies: a copy made on a worker still posts
// its boxes to the GUI thread.
InterfaceServices::InterfaceServices(WorkspaceDocument& document, QWidget* window)
    : mDocument(&document), mWindow(window), mGuiThread(QThread::currentThread())
{
}

ApplicationContext& InterfaceServices::context() const { return mDocument->context(); }

SettingsQt* InterfaceServices::settingsStore() const
{
    return mSettingsStore ? mSettingsStore : context().settingsStore();
}

// With a working copy set, this and settingsStore() return the same object, so an edit through one
// shows in the other.
VeskCore::Settings* InterfaceServices::settings() const
{
    return mSettingsStore ? mSettingsStore : context().settings();
}

void InterfaceServices::showInfoMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mGuiThread, mWindow, UserPrompts::Box::Information, text, parent);
}

void InterfaceServices::showWarningMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mGuiThread, mWindow, UserPrompts::Box::Warning, text, parent);
}

void InterfaceServices::showErrorMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mGuiThread, mWindow, UserPrompts::Box::Error, text, parent);
}

int InterfaceServices::showQuestionMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                                              int buttons) const
{
    // Nothing is posted here, unlike the boxes above: the answer is the return value, so the
    // question runs on the caller's own thread.
    return context().prompts().askQuestion(text, informativeText, buttons, UserPrompts::Box::Question);
}

bool InterfaceServices::applyStyleSheetFile(const QString& path) const
{
    if (mStyle.styleSheetFile)
        return mStyle.styleSheetFile(path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

void InterfaceServices::applyFont(const QFont& font) const
{
    if (mStyle.font)
        mStyle.font(font);
}

bool InterfaceServices::warnIfPhotosMissing(bool showMessage) const
{
    if (mWarnIfPhotosMissing)
        return mWarnIfPhotosMissing(showMessage);
    // The document reports presence and this method absence, hence the negation; showMessage has
    // no effect on this path.
    return !mDocument->arePhotosAvailable();
}

QDialog* InterfaceServices::openToolWindow(const QMetaObject& type, const std::function<QDialog*()>& create,
                                           bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange) const
{
    if (mToolWindowOpener)
        return mToolWindowOpener(type, create, placeAtBottomRight, modal, closeOnWorkspaceChange);
    QDialog* window = create();
    if (!window)
        return nullptr;
    // The window deletes itself when closed, so a caller that keeps the pointer must expect it to
    // go.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(modal);
    // show() returns at once even for a modal window: modality blocks input to other windows, not
    // the caller.
    window->show();
    return window;
}
