#include "Interface/Console/QLuaDialog.h"

#include <QHBoxLayout>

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
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mConsole);
    resize(800, 600);
    setWindowOpacity(0.9);
    mConsole->setFocus();
}

QLuaDialog::~QLuaDialog() = default;
