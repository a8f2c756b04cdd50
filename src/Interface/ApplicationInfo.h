#pragma once
// The program's names inside the application: the settings file, the log
// folder and the crash dump are named after them.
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
} // namespace ApplicationInfo
