#pragma once
// How the export dialogs run their job: a JobRunner wait (a worker thread
// while the progress display shows, the GUI thread in a local event loop);
// then every failure of the run in one error box. GUI thread.
#include <functional>

#include <QString>
#include <QStringList>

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

// What a model export dialog exports: the file prompt's title, the run's
// title, the text shown when there is nothing to export, the endings of the
// files an upload writes (the first is the job's target) and the job for a
// target (upload: for Sketchfab); an empty job when there is nothing to
// export.
struct ModelExport {
    QString chooseTitle;
    QString runTitle;
    QString nothingText;
    QStringList uploadEndings;
    std::function<Job(const QString& target, bool upload)> jobFor;
};

// The tail of a model export. To a file: the file asked for (filter; from
// the remembered export folder), its folder remembered, the job run; no
// file chosen runs nothing. To Sketchfab: the job writes the temporary
// base's files and SketchfabUploadJob uploads them. True when the job ran,
// whatever its outcome, for the dialog to close.
bool exportModel(const InterfaceServices& services, QWidget* parent, const ModelExport& what, const QString& filter,
                 bool upload);

} // namespace ExportJobRunner
