/*
 * Carries a model export from the choice of target to the error box. exportModel() either prepares
 * temporary files for an upload or asks for a file name, then gets the job from the caller's
 * jobFor and runs it. run() waits for the job, turns an exception into a failed summary and shows
 * the failures. An empty job means there is nothing to export and is reported before anything
 * runs.
 */
#include "Interface/ImportExport/ExportJobRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/ImportExport/SketchfabUploadJob.h"
#include "InterfaceCore/StartFolder.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

namespace ExportJobRunner {

ExportSummary run(const InterfaceServices& services, QWidget* parent, const QString& title, bool showButtons,
                  const QString& target, const Job& job, const QString& failureText)
{
    // The job can be captured by reference because wait() returns only after it has ended.
    const auto result = JobRunner(services, title).abortable(showButtons).wait([&job](VeskCore::JobControl& control) {
        return job(&control.progress());
    });
    // No value means that the job did not return a summary; the error text then becomes a failure,
    // so the test below covers both cases.
    ExportSummary summary = result.value ? *result.value : ExportSummary();
    if (!result.value)
        summary.fail("The export stopped: " + result.error());
    if (!summary.succeeded()) {
        const QString headline =
            failureText.isEmpty()
                ? QCoreApplication::translate("ExportJobRunner", "The export to %1 failed:")
                      .arg(QDir::toNativeSeparators(target))
                : failureText;
        services.showErrorMessageBox(headline + QLatin1Char('\n') + QString::fromStdString(summary.message()), parent);
    }
    return summary;
}

void rememberFolder(VeskCore::Settings* settings, const QString& folder)
{
    if (settings)
        settings->setValue("Directories", "Exports", toEnginePath(QDir(folder).absolutePath()));
}

bool exportModel(const InterfaceServices& services, QWidget* parent, const ModelExport& what, const QString& filter,
                 bool upload)
{
    if (upload) {
        const QString base = SketchfabUploadJob::temporaryBase(services);
        QStringList files;
        // With the endings ".obj" and ".mtl" the list is base.obj and base.mtl, and value(0) makes
        // base.obj the job's target.
        for (const QString& ending : what.uploadEndings)
            files << base + ending;
        const Job job = what.jobFor(files.value(0), true);
        if (!job) {
            services.showErrorMessageBox(what.nothingText, parent);
            return false;
        }
        return SketchfabUploadJob::run(services, parent, what.runTitle, files, job);
    }
    VeskCore::Settings* settings = services.context().settings();
    const QString fileName =
        services.context().prompts().chooseSaveFile(what.chooseTitle, startFolder(settings, "Exports"), filter);
    // A cancelled prompt returns false, which tells the caller that no job ran.
    if (fileName.isEmpty())
        return false;
    // The folder is stored before the job is made, so it is remembered even if there turns out to
    // be nothing to export.
    rememberFolder(settings, QFileInfo(fileName).absolutePath());
    const Job job = what.jobFor(fileName, false);
    if (!job) {
        services.showErrorMessageBox(what.nothingText, parent);
        return false;
    }
    // The summary can be dropped because run() has already shown any failure.
    run(services, parent, what.runTitle, false, fileName, job);
    return true;
}

} // namespace ExportJobRunner
