#pragma once
// The scripting console's window: a QtLuaConsole on the open project,
// 800 x 600, slightly transparent, with a Stop button for a running script.
// Closing it ends its Lua state; closed while a script runs, it stops the
// script and closes once it has stopped.
#include <QDialog>

class InterfaceServices;
class QPushButton;
class QtLuaConsole;

class QLuaDialog : public QDialog {
    Q_OBJECT
public:
    QLuaDialog(const InterfaceServices& services, QWidget* parent);
    ~QLuaDialog() override;

    QtLuaConsole* console() const { return mConsole; }
    QPushButton* stopButton() const { return mStop; }
    static QString welcomeText();

public slots:
    void reject() override;

private:
    QtLuaConsole* mConsole;
    QPushButton* mStop;
    bool mCloseWhenStopped = false;
};
