/*
 * Asks where to export the workspace and hands the writing to ExportJobRunner as one job. The type
 * picked in the file dialog decides between a Quintarc project and the plain file set; both
 * targets derive from the same path prefix. Either job reads the document through a pointer and
 * reports its outcome in an ExportSummary.
 */
#include "Interface/ImportExport/ProjectExport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/ImportExport/ExportJobRunner.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Export/ProjectFilesExport.h"
#include "InterfaceCore/QuintarcProjectExporter.h"
#include "InterfaceCore/StartFolder.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace ProjectExport {

namespace {

// Free functions have no tr() of their own, so the translation context is named here.
QString tr(const char* text) { return QCoreApplication::translate("ProjectExport", text); }

} // namespace

void run(const InterfaceServices& services, QWidget* parent)
{
    const QString plainFiles = QStringLiteral("Ply/TXT format (*)");
    const QString filter = plainFiles + QStringLiteral(";;Quintarc (*.qtcprj)");
    VeskCore::Settings* settings = services.context().settings();
    // Goes in as the preselected type and comes back as the user's choice, compared with
    // plainFiles below.
    QString selected = plainFiles;
    const QString chosen = services.context().prompts().chooseSaveFileOfType(
        tr("Export workspace"), startFolder(settings, "Exports"), filter, &selected);
    // A cancelled dialog leaves before the folder is remembered.
    if (chosen.isEmpty())
        return;
    ExportJobRunner::rememberFolder(settings, QFileInfo(chosen).absolutePath());
    const QString prefix = ProjectFilesExport::pathPrefix(chosen);
    // The jobs capture this pointer by value, so the document must outlive them.
    const WorkspaceDocument* document = &services.workspaceDocument();
    if (selected != plainFiles) {
        // A prefix of "/out/site" gives "/out/site.qtcprj".
        const QString path = prefix + QStringLiteral(".qtcprj");
        ExportJobRunner::run(
            services, parent, "Exporting Project", false, path,
            [document, path](VeskCore::ProgressBar* progress) {
                progress->resetTicks(0, "Exporting Project");
                ExportSummary summary;
                QuintarcProjectExporter exporter(*document);
                if (exporter.write(path.toUtf8().toStdString()))
                    summary.wrote(path.toStdString());
                else
                    summary.fail("Could not write the Quintarc project " + path.toStdString());
                return summary;
            },
            tr("Failed to export Quintarc Project."));
        // Without this return the plain file set would be written as well.
        return;
    }
    ExportJobRunner::run(
        services, parent, "Exporting Project", false, prefix,
        [document, prefix](VeskCore::ProgressBar* progress) {
            return ProjectFilesExport(*document).run(prefix, progress);
        },
        tr("Failed to export workspace. Please check write permission."));
}

} // namespace ProjectExport
