#pragma once
// How the export dialogs run their job: a JobRunner wait (a worker thread
// while the progress display shows, the GUI thread in a local event loop);
// then every failure of the run in one error box. GUI thread.
#include <functional>

#include <QString>

class ExportSummary;
class InterfaceServices;
class QWidget;

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace ExportJobRunner {

using Job = std::function<ExportSummary(VeskCore::ProgressBar* progress)>;

// The job's summary; a job that threw is a failure too. The job gets the
// context's progress (started with the title; finished here in any case).
// The error box opens with failureText when given, else names the target.
ExportSummary run(const InterfaceServices& services, QWidget* parent, const QString& title, bool showButtons,
                  const QString& target, const Job& job, const QString& failureText = QString());

// Directories/Exports: the engine form of the folder.
void rememberFolder(VeskCore::Settings* settings, const QString& folder);

} // namespace ExportJobRunner
