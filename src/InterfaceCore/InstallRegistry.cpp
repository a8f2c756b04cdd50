/*
 * Looks up text entries in an ini file that is opened afresh for each query, so later changes to
 * it are seen. programPath builds on value and resolves what it finds against the program's
 * folder.
 */
#include "InterfaceCore/InstallRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

InstallRegistry::InstallRegistry() : mFile(defaultFile()) {}

InstallRegistry::InstallRegistry(const QString& file) : mFile(file) {}

InstallRegistry::~InstallRegistry() = default;

QString InstallRegistry::defaultFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("install.ini");
}

QString InstallRegistry::value(const QString& group, const QString& key) const
{
    if (mFile.isEmpty() || !QFileInfo::exists(mFile))
        return QString();
    QSettings ini(mFile, QSettings::IniFormat);
    return ini.value(group + "/" + key).toString().trimmed();
}

QString InstallRegistry::programPath(const QString& key) const
{
    const QString path = value("Paths", key);
    // Without this test an empty entry would resolve to the program's folder itself.
    if (path.isEmpty())
        return QString();
    // An absolute path passes unchanged; "../tool/run" beside /opt/app becomes /opt/tool/run.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path));
}
