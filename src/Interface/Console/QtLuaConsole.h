#pragma once
// The console widget bound to a Lua interpreter with the application's
// commands: every entered line goes to its ConsoleSession; "quit" closes
// the console's dialog and "cls" clears the window (the Lua state stays).
#include <memory>

#include "Interface/Console/QConsole.h"
#include "InterfaceCore/Console/ConsoleEnvironment.h"
#include "InterfaceCore/Console/ConsoleHost.h"

class ConsoleSession;

class QtLuaConsole : public QConsole, public ConsoleHost {
    Q_OBJECT
public:
    QtLuaConsole(QWidget* parent, const QString& welcomeText, ConsoleEnvironment environment);
    ~QtLuaConsole() override;

    ConsoleSession& session() const { return *mSession; }

    void appendParagraph(const QString& text) override;
    bool runScriptLine(const QString& line) override;
    void setConsoleOpacity(double opacity) override;

protected:
    QString interpretLine(const QString& line, int* resultCode) override;

private:
    std::unique_ptr<ConsoleSession> mSession;
};
