#pragma once
// Where a file dialog starts: the folder (or file) remembered or given when
// it is an absolute path whose folder exists, else the user's home folder.
// A remembered "c:\" or a folder since removed thus opens at home.
#include <QString>

namespace VeskCore {
class Settings;
}

// Directories/key when it names an existing folder, else the home folder.
QString startFolder(const VeskCore::Settings* settings, const char* key);
// Where a file dialog of the project's own files starts: the folder of the
// open project's file when it has one, else as startFolder (the last one
// used, else home).
QString projectStartFolder(const QString& projectFile, const VeskCore::Settings* settings, const char* key);
// path when it is an existing folder, or a file (existing or to be made) in
// one; a bare file name is put in the home folder; anything else gives the
// home folder.
QString usableStartPath(const QString& path);
// As above with another folder (the open project's) in place of the home
// folder, when that folder exists.
QString usableStartPath(const QString& path, const QString& fallbackFolder);
