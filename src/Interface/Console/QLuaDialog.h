#pragma once
// The scripting console's window: a QtLuaConsole on the open project,
// 800 x 600, slightly transparent. Closing it ends its Lua state.
#include <QDialog>

class InterfaceServices;
class QtLuaConsole;

class QLuaDialog : public QDialog {
    Q_OBJECT
public:
    QLuaDialog(const InterfaceServices& services, QWidget* parent);
    ~QLuaDialog() override;

    QtLuaConsole* console() const { return mConsole; }
    static QString welcomeText();

private:
    QtLuaConsole* mConsole;
};
