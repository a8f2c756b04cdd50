/*
 * Fills the generic file list dialog with what is particular to panoramas. The constructor hands
 * the base class its texts, the drop filter admits supported image files, and the job passes the
 * list, folder, progress and flags on to PanoramaDecomposition together with the dialog's field of
 * view.
 */
#include "Interface/ImportExport/DecomposeEquirectangularPanoramasDialog.h"

#include <QFileInfo>

#include "Interface/Common/ImageFileFormats.h"
#include "InterfaceCore/ImageUtilities/PanoramaDecomposition.h"

namespace {

// A free function because the result is an argument of the base constructor, when no member of the
// dialog exists yet. The texts are built at each call, so they use the translation installed at
// that time.
FileListUtilityDialog::Texts panoramaTexts()
{
    FileListUtilityDialog::Texts t;
    t.title = QObject::tr("Decompose equirectangular panoramas");
    t.objectName = "DecomposeEquirectangularPanoramasDialog";
    t.label = QObject::tr("Select the equirectangular panoramas to be decomposed by clicking on the 'Plus' Button");
    t.add = QObject::tr("Add panoramas");
    t.remove = QObject::tr("Remove selected panoramas");
    t.chooserTitle = QObject::tr("Select one or more panoramas to decompose");
    t.chooserFilter = ImageFileFormats::fileFilter();
    t.progressTitle = QObject::tr("Decomposing equirectangular panoramas");
    return t;
}

} // namespace

DecomposeEquirectangularPanoramasDialog::DecomposeEquirectangularPanoramasDialog(const InterfaceServices& services,
                                                                                 QWidget* parent, Qt::WindowFlags flags)
    : FileListUtilityDialog(services, panoramaTexts(), parent, flags)
{
}

bool DecomposeEquirectangularPanoramasDialog::acceptsDropped(const QString& path) const
{
    // Only the last extension counts, not the content: "hall.v2.jpg" is tested as "jpg".
    return ImageFileFormats::isSupported(QFileInfo(path).suffix());
}

UtilityJobSummary DecomposeEquirectangularPanoramasDialog::runJob(const std::vector<std::string>& files,
                                                                  const std::string& folder,
                                                                  VeskCore::ProgressBar* progress,
                                                                  const FileUtilityFlags& flags)
{
    return PanoramaDecomposition::run(files, folder, progress, flags, mFieldOfView);
}
