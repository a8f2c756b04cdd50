#include "Interface/Console/QtLuaConsole.h"

#include <QDialog>

#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/LuaEngine.h"

QtLuaConsole::QtLuaConsole(QWidget* parent, const QString& welcomeText, ConsoleEnvironment environment)
    : QConsole(parent, welcomeText)
    , mSession(std::make_unique<ConsoleSession>(*this, std::move(environment)))
{
    setPrompt(QStringLiteral(">> "), true);
}

QtLuaConsole::~QtLuaConsole() = default;

void QtLuaConsole::appendParagraph(const QString& text) { append(text); }

bool QtLuaConsole::runScriptLine(const QString& line) { return runLine(line, false, false, nullptr); }

void QtLuaConsole::setConsoleOpacity(double opacity)
{
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        window->setWindowOpacity(opacity);
}

QString QtLuaConsole::interpretLine(const QString& line, int* resultCode)
{
    switch (mSession->interpret(line)) {
    case ConsoleSession::Outcome::Quit:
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
    return QConsole::interpretLine(line, resultCode);
}
