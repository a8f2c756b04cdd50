#pragma once
// Temporary user folders for the program (data, configuration, temporary and
// runtime), set in the environment, with a settings file that makes the run
// a normal (not first) start.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace AppTest {

struct UserFolders {
    UserFolders()
    {
        QDir().mkpath(data());
        QDir().mkpath(config() + "/Pelvar s.r.l.");
        QDir().mkpath(temp());
        QDir().mkpath(cache());
        seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1"});
        qputenv("XDG_DATA_HOME", data().toUtf8());
        qputenv("XDG_CONFIG_HOME", config().toUtf8());
        qputenv("XDG_CACHE_HOME", cache().toUtf8());
        qputenv("TMPDIR", temp().toUtf8());
        qputenv("XDG_RUNTIME_DIR", temp().toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The settings file's lines.
    void seed(const QStringList& lines)
    {
        QFile file(config() + "/Pelvar s.r.l./Ovt Corvane.ini");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(lines.join('\n').toUtf8() + "\n");
    }
    QString data() const { return dir.path() + "/data"; }
    QString config() const { return dir.path() + "/config"; }
    QString cache() const { return dir.path() + "/cache"; }
    QString temp() const { return dir.path() + "/tmp"; }
    QString root() const { return temp() + "/Ovt Corvane"; }
    QTemporaryDir dir;
};

} // namespace AppTest
