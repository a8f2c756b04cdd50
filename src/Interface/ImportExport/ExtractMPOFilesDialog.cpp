/*
 * Fills in the MPO-specific parts of the file list dialog: its texts, the test for dropped files
 * and the job, which is handed on to MpoExtraction.
 */
#include "Interface/ImportExport/ExtractMPOFilesDialog.h"

#include <QFileInfo>

#include "InterfaceCore/ImageUtilities/MpoExtraction.h"

namespace {

// A free function because the base constructor needs the texts before this object's own part
// exists.
FileListUtilityDialog::Texts mpoTexts()
{
    FileListUtilityDialog::Texts t;
    t.title = QObject::tr("Extract MPO files");
    t.objectName = "ExtractMPOFilesDialog";
    t.label = QObject::tr("Select the MPO files to be extracted by clicking on the 'Plus' Button");
    t.add = QObject::tr("Add MPO files");
    t.remove = QObject::tr("Remove selected MPO files");
    t.chooserTitle = QObject::tr("Select one or more MPO files to extract");
    t.chooserFilter = "Images | ( *.mpo )";
    t.progressTitle = QObject::tr("Extracting MPO files");
    return t;
}

} // namespace

ExtractMPOFilesDialog::ExtractMPOFilesDialog(const InterfaceServices& services, QWidget* parent, Qt::WindowFlags flags)
    : FileListUtilityDialog(services, mpoTexts(), parent, flags)
{
}

// Only the last suffix counts, in either case: "a.b.MPO" is accepted. Files from the chooser do
// not pass through here.
bool ExtractMPOFilesDialog::acceptsDropped(const QString& path) const
{
    return QFileInfo(path).suffix().compare("mpo", Qt::CaseInsensitive) == 0;
}

// The flags must be passed on by reference, since the base changes them while the job runs.
UtilityJobSummary ExtractMPOFilesDialog::runJob(const std::vector<std::string>& files, const std::string& folder,
                                                VeskCore::ProgressBar* progress, const FileUtilityFlags& flags)
{
    return MpoExtraction::run(files, folder, progress, flags);
}
