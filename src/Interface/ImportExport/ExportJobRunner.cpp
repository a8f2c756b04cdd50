#include "Interface/ImportExport/ExportJobRunner.h"

#include <QCoreApplication>
#include <QDir>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"

namespace ExportJobRunner {

ExportSummary run(const InterfaceServices& services, QWidget* parent, const QString& title, bool showButtons,
                  const QString& target, const Job& job, const QString& failureText)
{
    const auto result = JobRunner(services, title).abortable(showButtons).wait([&job](VeskCore::JobControl& control) {
        return job(&control.progress());
    });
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

} // namespace ExportJobRunner
