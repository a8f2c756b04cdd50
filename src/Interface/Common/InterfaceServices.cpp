#include "Interface/Common/InterfaceServices.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

void showBoxOnGuiThread(ApplicationContext& context, QWidget* window, UserPrompts::Box box, const QString& text,
                        QWidget* parent)
{
    if (!parent)
        parent = window;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        context.prompts().showBox(box, text);
        return;
    }
    // The window, when there is one, owns the posted call: a box is not
    // shown for a window gone meanwhile.
    QObject* owner = window ? static_cast<QObject*>(window) : application;
    QPointer<QWidget> guardedParent(parent);
    ApplicationContext* target = &context;
    QMetaObject::invokeMethod(
        owner, [target, box, text, guardedParent] { target->prompts().showBox(box, text); },
        Qt::QueuedConnection);
}

} // namespace

InterfaceServices::InterfaceServices(WorkspaceDocument& document, QWidget* window)
    : mDocument(&document), mWindow(window)
{
}

ApplicationContext& InterfaceServices::context() const { return mDocument->context(); }

SettingsQt* InterfaceServices::settingsStore() const
{
    return mSettingsStore ? mSettingsStore : context().settingsStore();
}

VeskCore::Settings* InterfaceServices::settings() const
{
    return mSettingsStore ? mSettingsStore : context().settings();
}

void InterfaceServices::showInfoMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mWindow, UserPrompts::Box::Information, text, parent);
}

void InterfaceServices::showWarningMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mWindow, UserPrompts::Box::Warning, text, parent);
}

void InterfaceServices::showErrorMessageBox(const QString& text, QWidget* parent) const
{
    showBoxOnGuiThread(context(), mWindow, UserPrompts::Box::Error, text, parent);
}

int InterfaceServices::showQuestionMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                                              int buttons) const
{
    return context().prompts().askQuestion(text, informativeText, buttons, UserPrompts::Box::Question);
}

bool InterfaceServices::warnIfPhotosMissing(bool showMessage) const
{
    if (mWarnIfPhotosMissing)
        return mWarnIfPhotosMissing(showMessage);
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
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(modal);
    window->show();
    return window;
}
