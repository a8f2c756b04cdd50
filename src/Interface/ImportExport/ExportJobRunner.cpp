#include "Interface/ImportExport/ExportJobRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/WaitForFuture.h"

namespace ExportJobRunner {

ExportSummary run(const InterfaceServices& services, QWidget* parent, const QString& title, bool showButtons,
                  const QString& target, const Job& job, const QString& failureText)
{
    VeskCore::ProgressBar& progress = services.context().progress();
    const QByteArray titleText = title.toUtf8();
    progress.start(titleText.constData(), false, showButtons);
    ExportSummary summary;
    VeskCore::ProgressBar* bar = &progress;
    const bool finished = waitForFuture(QtConcurrent::run([&summary, &job, bar] { summary = job(bar); }));
    progress.finish();
    if (!finished)
        summary.fail("The export stopped unexpectedly (see the log).");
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

} // namespace ExportJobRunner
