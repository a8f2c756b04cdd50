#pragma once
// The console widget bound to a Lua interpreter with the application's
// commands: every entered line goes to its ConsoleSession; "quit" closes
// the console's dialog and "cls" clears the window (the Lua state stays).
//
// A running line keeps the program's windows answering (the engine's hook
// processes events) and takes no input but Ctrl+C, which stops it; it
// stops as well when its owner (the window its dialog belongs to) closes.
#include <memory>

#include <QPointer>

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
    bool isRunning() const { return mRunning; }

    void appendParagraph(const QString& text) override;
    bool runScriptLine(const QString& line) override;
    void setConsoleOpacity(double opacity) override;
    void setOwner(QWidget* owner) { mOwner = owner; }

public slots:
    // Stops the running line at its next Lua instruction.
    void interruptScript();

signals:
    void runningChanged(bool running);

protected:
    QString interpretLine(const QString& line, int* resultCode) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void keepAlive();

    std::unique_ptr<ConsoleSession> mSession;
    bool mRunning = false;
    QPointer<QWidget> mOwner;
};
