#pragma once
// Temporary user folders for the program (data, configuration, temporary and
// runtime), set in the environment, with a settings file that makes the run
// a normal (not first) start.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace AppTest {

struct UserFolders {
    // In the system's temporary folder, or made from the template given.
    explicit UserFolders(const QString& templatePath = QString())
        : dir(templatePath.isEmpty() ? QDir::tempPath() + "/vesk-user-XXXXXX" : templatePath)
    {
        QDir().mkpath(data());
        QDir().mkpath(config() + "/Pelvar s.r.l.");
        QDir().mkpath(temp());
        QDir().mkpath(cache());
        seed({"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1"});
        set("XDG_DATA_HOME", data());
        set("XDG_CONFIG_HOME", config());
        set("XDG_CACHE_HOME", cache());
        set("TMPDIR", temp());
        set("XDG_RUNTIME_DIR", temp());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The environment as it was: the next folders are made where the
    // tests' own temporary folder is, not in these removed ones.
    ~UserFolders()
    {
        for (const auto& [name, value] : kept)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;
    void set(const char* name, const QString& value)
    {
        kept.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value.toUtf8());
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
    // The instance folders' root: the user's own, in the cache folder.
    QString root() const { return cache() + "/Ovt Corvane/Temp"; }
    QTemporaryDir dir;
    std::vector<std::pair<const char*, QByteArray>> kept;
};

} // namespace AppTest
