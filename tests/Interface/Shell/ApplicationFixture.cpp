/*
 * Points the process's XDG and temporary folders into a temporary root and runs the application
 * there with fake probes and recorders. Seeding the settings ends a running application. start()
 * ends the previous one too and builds the next from the current options, so those are changed
 * before it.
 */
#include "Interface/Shell/ApplicationFixture.h"

#include <QDir>
#include <QFile>


namespace InterfaceTest {

ApplicationFixture::ApplicationFixture()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome() + "/Pelvar s.r.l.");
    QDir().mkpath(tempHome());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    qputenv("TMPDIR", tempHome().toUtf8());
    options.settingsFolder = configHome().toStdString();
    options.openGL = &openGL;
    options.prompts = &prompts;
    options.dialogs = &dialogs;
    options.hasSse42 = [] { return true; };
    options.showSplash = false;
    seedSettings({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1"});
}

ApplicationFixture::~ApplicationFixture()
{
    // Members are destroyed in reverse order: without this call the temporary root and the
    // argument arrays would go before the application.
    stop();
}

void ApplicationFixture::seedSettings(const QStringList& lines)
{
    stop(); // a running application saves over the file when it ends
    QFile file(configHome() + "/Pelvar s.r.l./Ovt Corvane.ini");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(lines.join('\n').toUtf8() + "\n");
}

Application& ApplicationFixture::start(const QStringList& arguments)
{
    stop();
    mArguments = {"vesk"};
    for (const QString& a : arguments)
        mArguments.push_back(a.toStdString());
    mArgv.clear();
    // Pointers are taken only once mArguments is complete, as a growing vector moves its strings.
    for (std::string& a : mArguments)
        mArgv.push_back(a.data());
    mArgv.push_back(nullptr);
    mArgc = static_cast<int>(mArguments.size());
    app = std::make_unique<Application>(mArgc, mArgv.data(), options);
    return *app;
}

void ApplicationFixture::stop() { app.reset(); }

} // namespace InterfaceTest
