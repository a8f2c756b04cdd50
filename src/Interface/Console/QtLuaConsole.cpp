/*
 * Joins the line console to a Lua session and guards the widget while a line runs. An entered line
 * goes through interpretLine() to the ConsoleSession, whose outcome decides between closing,
 * clearing and remembering the line. Meanwhile the engine calls keepAlive(), which processes
 * events, so handlers can be entered in the middle of a script; mRunning makes the input handlers
 * refuse them.
 */
#include "Interface/Console/QtLuaConsole.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>

#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/LuaEngine.h"

QtLuaConsole::QtLuaConsole(QWidget* parent, const QString& welcomeText, ConsoleEnvironment environment)
    : QConsole(parent, welcomeText)
    , mSession(std::make_unique<ConsoleSession>(*this, std::move(environment)))
{
    setPrompt(QStringLiteral(">> "), true);
    mSession->engine().setKeepAlive([this] { keepAlive(); });
}

QtLuaConsole::~QtLuaConsole() = default;

void QtLuaConsole::appendParagraph(const QString& text) { append(text); }

bool QtLuaConsole::runScriptLine(const QString& line) { return runLine(line, false, false, nullptr); }

void QtLuaConsole::setConsoleOpacity(double opacity)
{
    // The console's own window: its dialog.
    if (parentWidget())
        window()->setWindowOpacity(opacity);
}

void QtLuaConsole::interruptScript() { mSession->engine().interrupt(); }

void QtLuaConsole::keepAlive()
{
    // User input is processed too, which is how Ctrl+C and the Stop button get through while the
    // script holds this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The program's window closed: the script stops so that the program can
    // end.
    if (mOwner && !mOwner->isVisible())
        interruptScript();
}

QString QtLuaConsole::interpretLine(const QString& line, int* resultCode)
{
    // A script can run further lines through runScriptLine(), which leads back here. Just the
    // outermost call switches mRunning and read-only mode, so a nested line's end does not unlock
    // the console early.
    const bool outermost = !mRunning;
    if (outermost) {
        mRunning = true;
        setReadOnly(true);
        emit runningChanged(true);
    }
    const ConsoleSession::Outcome outcome = mSession->interpret(line);
    if (outermost) {
        mRunning = false;
        setReadOnly(false);
        emit runningChanged(false);
    }
    switch (outcome) {
    case ConsoleSession::Outcome::Quit:
        // After an outermost line mRunning is already false, so QLuaDialog::reject() closes at
        // once. After a nested one it is still true, and reject() interrupts and waits. Neither
        // this case nor Clear reaches the history.
        if (auto* dialog = qobject_cast<QDialog*>(parentWidget()))
            dialog->reject();
        return QString();
    case ConsoleSession::Outcome::Clear:
        resetConsole(QString());
        return QString();
    case ConsoleSession::Outcome::Failed:
        if (resultCode)
            *resultCode = 1;
        break;
    case ConsoleSession::Outcome::Succeeded:
        break;
    }
    // Failed lines are remembered as well as successful ones.
    return QConsole::interpretLine(line, resultCode);
}

void QtLuaConsole::keyPressEvent(QKeyEvent* event)
{
    if (!mRunning) {
        QConsole::keyPressEvent(event);
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_C)
        interruptScript();
    // Keys are swallowed during a run, accepted so that they do not travel on to the dialog, where
    // Escape would close it.
    event->accept();
}

void QtLuaConsole::contextMenuEvent(QContextMenuEvent* event)
{
    if (!mRunning)
        QConsole::contextMenuEvent(event);
}

void QtLuaConsole::dropEvent(QDropEvent* event)
{
    if (!mRunning)
        QConsole::dropEvent(event);
}

void QtLuaConsole::insertFromMimeData(const QMimeData* source)
{
    if (!mRunning)
        QConsole::insertFromMimeData(source);
}
