#pragma once
// The product's name and version, one definition for both hosts (the
// desktop program and vesk-batch): identify() gives them to
// QCoreApplication, from which the window title, --version, the About box
// and the "App Version" of the elements a run makes read them. The
// settings file, the log folder and the crash dump are named after them.
#include <QString>

namespace ApplicationInfo {
constexpr const char* kName = "Ovt Corvane";
constexpr const char* kOrganisation = "Pelvar s.r.l.";
constexpr const char* kDomain = "pelvar.example";
constexpr const char* kVersion = "3.100";
constexpr const char* kDumpFileName = "OvtCorvaneCrashDump.dmp";
// The crash report's support address (shown to the user) and the fixed
// value of its "doge" field, which the report service expects.
constexpr const char* kSupportEmail = "support@pelvar.example";
constexpr const char* kCrashReportToken = "VeskDump";
// The instance lock of a temporary folder, and the file that marks a folder
// as one of ours.
constexpr const char* kLockFileName = "instance.lock";
constexpr const char* kMarkerFileName = ".ovt-instance";

// Sets the application's name, version, organisation and its domain.
void identify();
// "Ovt Corvane 3.100": the first line of either host's --version.
QString nameAndVersion();
// The libraries a host runs on, its second line: "Qt 5.15.8, Eigen 3.4.0"
// (Qt's version as loaded, Eigen's as built against), with a host's own
// after Qt's ("Qt 5.15.8, OGRE 1.12.10, Eigen 3.4.0").
QString runtimeLibraries(const QString& hostLibraries = QString());
// Where the desktop program's instance folders go unless the options name
// another: a folder in this user's cache, never a shared one.
QString defaultTemporaryRoot();
} // namespace ApplicationInfo
