/*
 * Collects the upload settings, then runs one job that writes the model files and passes them to
 * SketchfabPackaging for the upload. The uploader is created before the job, and the job's ending
 * decides whether it is released here.
 */
#include "Interface/ImportExport/SketchfabUploadJob.h"

#include <QFile>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ImportExport/ExportJobRunner.h"
#include "Interface/ImportExport/ExportSketchfabDialog.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Online/SketchfabPackaging.h"
#include "InterfaceCore/Online/SketchfabUploader.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

// The name is appended without a separator: "/tmp/" gives "/tmp/sketchfabTemp".
QString SketchfabUploadJob::temporaryBase(const InterfaceServices& services)
{
    return QString::fromStdString(services.context().tempPath()) + "sketchfabTemp";
}

bool SketchfabUploadJob::run(const InterfaceServices& services, QWidget* dialog, const QString& title,
                             const QStringList& files, const Write& write)
{
    ExportSketchfabDialog details(services, dialog);
    if (!DialogRunner::run(services.context(), details))
        return false;
    // Created without a parent, so the dialog's destruction does not take it along; the job below
    // disposes of it unless the upload went through.
    auto* uploader = new SketchfabUploader(services.context());
    uploader->setModelInfo(details.modelName(), details.modelDescription(), details.modelTags());
    ApplicationContext* context = &services.context();
    ExportJobRunner::run(services, dialog, title, false, files.value(0),
                         [write, files, uploader, context](VeskCore::ProgressBar* progress) {
                             ExportSummary summary = write(progress);
                             // The starting value also covers a failed write, so that the uploader
                             // is released then too.
                             auto ending = SketchfabPackaging::Ending::NotPacked;
                             if (summary.succeeded()) {
                                 ending = SketchfabPackaging::uploadArchive(*context, *uploader, files, *progress);
                             } else {
                                 // Nothing is uploaded after a failed write, so the partial files
                                 // are removed here.
                                 for (const QString& file : files)
                                     QFile::remove(file);
                             }
                             // deleteLater may be called from another thread; the deletion happens
                             // in the uploader's own.
                             if (ending != SketchfabPackaging::Ending::Uploaded)
                                 uploader->deleteLater();
                             return summary;
                         });
    // Means the settings were accepted, not that the upload succeeded.
    return true;
}
