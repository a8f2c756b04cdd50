#pragma once
// What the installers leave for the program: an ini file beside it
// ("install.ini"), groups of text entries. A program that another package
// installs is named under [Paths]; the folder the program was installed
// into is [Application] InstallLocation. A missing file holds nothing.
#include <QString>

class InstallRegistry {
public:
    // The file beside the program.
    InstallRegistry();
    explicit InstallRegistry(const QString& file);
    virtual ~InstallRegistry();

    static QString defaultFile();
    const QString& file() const { return mFile; }

    // Empty when absent.
    virtual QString value(const QString& group, const QString& key) const;
    // The program named under [Paths]: an absolute path, or one relative to
    // the program's folder; empty when not configured.
    QString programPath(const QString& key) const;
    // The installation folder the installer recorded; empty when none.
    QString installLocation() const { return value("Application", "InstallLocation"); }

private:
    QString mFile;
};
