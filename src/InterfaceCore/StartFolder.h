#pragma once
// Where a file dialog starts: the folder (or file) remembered or given when
// it is an absolute path whose folder exists, else the user's home folder.
// A remembered "c:\" or a folder since removed thus opens at home.
#include <string>

#include <QString>

namespace VeskCore {
class Settings;
}

// Directories/key when it names an existing folder, else the home folder.
QString startFolder(const VeskCore::Settings* settings, const char* key);
// Where a file dialog of the project's own files starts: as dialogStartPath
// with Directories/key as the given folder.
QString projectStartFolder(const QString& projectFile, const VeskCore::Settings* settings, const char* key);
// Where every file dialog starts: the open project's folder, else the folder
// any file dialog used last (Directories/LastUsed), else the given folder
// (or the folder of a given file) when usable, else home. A file name given
// is kept, in whichever folder wins.
QString dialogStartPath(const QString& given, const QString& projectFolder, const VeskCore::Settings* settings);
// Keeps the folder of what a file dialog chose (the path itself for a
// folder) as the one used last.
void rememberDialogFolder(VeskCore::Settings* settings, const QString& chosen);
// The folder kept as the one used last (empty: none), and setting it back.
std::string lastDialogFolder(const VeskCore::Settings* settings);
void setLastDialogFolder(VeskCore::Settings* settings, const std::string& folder);
// path when it is an existing folder, or a file (existing or to be made) in
// one; a bare file name is put in the home folder; anything else gives the
// home folder.
QString usableStartPath(const QString& path);
// As above with another folder (the open project's) in place of the home
// folder, when that folder exists.
QString usableStartPath(const QString& path, const QString& fallbackFolder);
