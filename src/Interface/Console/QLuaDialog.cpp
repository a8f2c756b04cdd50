/*
 * Builds the scripting window around one QtLuaConsole and settles how it closes. The console
 * receives the open document and a save prompt through a ConsoleEnvironment, and its
 * runningChanged signal drives both the Stop button and a delayed close. Closing during a script
 * takes two passes through reject(): the first interrupts, the second, queued when the script
 * ends, closes.
 */
#include "Interface/Console/QLuaDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Console/QtLuaConsole.h"
#include "InterfaceCore/Console/LuaEngine.h"

QString QLuaDialog::welcomeText()
{
    return tr("Welcome to the Ovt Scripting console.") + QLatin1Char('\n') +
           tr("Powered by %1.").arg(LuaEngine::release()) + QLatin1Char('\n') +
           tr("Type `help` for a list of available commands.") + QLatin1Char('\n');
}

QLuaDialog::QLuaDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Scripting Console"));
    ConsoleEnvironment environment;
    environment.document = &services.workspaceDocument();
    environment.askToSaveChanges = [services] { return services.askToSaveChanges(); };
    mConsole = new QtLuaConsole(nullptr, welcomeText(), std::move(environment));
    mConsole->setOwner(parent ? parent : services.window());
    mStop = new QPushButton(tr("Stop"));
    mStop->setObjectName(QStringLiteral("StopScript"));
    mStop->setToolTip(tr("Stop the running script (Ctrl+C in the console)"));
    // Push buttons in a QDialog are auto-default, so without this Return could press Stop.
    mStop->setAutoDefault(false);
    mStop->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mConsole);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mStop);
    layout->addLayout(buttons);
    connect(mStop, &QPushButton::clicked, mConsole, &QtLuaConsole::interruptScript);
    // runningChanged(false) is emitted from inside the console's interpretLine(), so the close is
    // queued and runs after that call has unwound.
    connect(mConsole, &QtLuaConsole::runningChanged, this, [this](bool running) {
        mStop->setEnabled(running);
        if (!running && mCloseWhenStopped)
            QMetaObject::invokeMethod(this, &QLuaDialog::reject, Qt::QueuedConnection);
    });
    resize(800, 600);
    setWindowOpacity(0.9);
    mConsole->setFocus();
}

QLuaDialog::~QLuaDialog() = default;

void QLuaDialog::reject()
{
    // The flag is set before the interrupt so that the runningChanged handler finds it when the
    // script ends.
    if (mConsole->isRunning()) {
        mCloseWhenStopped = true;
        mConsole->interruptScript();
        return;
    }
    mCloseWhenStopped = false;
    QDialog::reject();
}
