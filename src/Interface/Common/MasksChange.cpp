/*
 * Imports masks for a document's cameras from a folder the user picks. run copies what is needed
 * of each camera into a Photo and starts a job; the job's load looks for candidate files, reads
 * them with readMask and adds the undistorted form with masksOf. Back in run's completion
 * callback, the masks are matched to their cameras by index and pushed as one command. The
 * position in the photo list is the only link between a mask and its camera, so that list and the
 * camera list must keep the same order.
 */
#include "Interface/Common/MasksChange.h"

#include "InterfaceCore/StartFolder.h"
#include "VeskCore/Settings/Settings.h"

#include <algorithm>
#include <exception>
#include <fstream>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/ToEnginePath.h"

namespace {

// These texts are looked up in the "ToolsMenu" translation context; under another context name
// their existing translations would not be found.
QString tr(const char* text) { return QCoreApplication::translate("ToolsMenu", text); }

const char* const kProgressText = "Updating masks";

} // namespace

const QStringList& MasksChange::suffixes()
{
    // The photo-import suffixes, then the photo's own name.
    static const QStringList list = imageMaskSuffixes() + QStringList{QString()};
    return list;
}

bool MasksChange::readMask(const QString& file, bool ownName, const Photo& photo, VeskCore::BitArray2d& mask)
{
    if (QFileInfo(file).suffix().contains("bim", Qt::CaseInsensitive)) {
        std::ifstream input(toEnginePath(file), std::ios::binary);
        if (!input)
            return false;
        // Read into a local first: a file that fails to load or has the wrong size must leave the
        // caller's mask alone, since load may already have put a fitting one there under an
        // earlier suffix.
        VeskCore::BitArray2d read;
        try {
            read.load(input);
        } catch (const std::exception&) {
            return false;
        }
        if (read.getWidth() != photo.width || read.getHeight() != photo.height)
            return false;
        mask = read;
        return true;
    }
    const QImage image(file);
    if (image.isNull() || static_cast<std::uint32_t>(image.width()) != photo.width ||
        static_cast<std::uint32_t>(image.height()) != photo.height)
        return false;
    // The photo itself (with its own name) is no mask unless it is one.
    if (ownName && image.hasAlphaChannel())
        return false;
    mask = MasksChange::maskFromImage(image);
    return true;
}

MasksChange::Photo MasksChange::photoOf(const WorkspaceCamera& camera)
{
    // Without an engine camera the size stays 0 x 0, which no readable image matches; without a
    // calibration K stays empty and masksOf adds no undistorted mask.
    Photo photo;
    if (const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera()) {
        photo.path = QString::fromStdString(engine->getImagePath());
        photo.width = engine->getWidth();
        photo.height = engine->getHeight();
        if (const auto calibration = engine->getCalibration()) {
            photo.K = calibration->getK();
            photo.distortion = calibration->getDistortion();
        }
    }
    return photo;
}

ChangeMasksCommand::Masks MasksChange::masksOf(const VeskCore::BitArray2d& mask, const Photo& photo)
{
    ChangeMasksCommand::Masks masks;
    masks.mask = mask;
    if (photo.K.rows() == 3 && photo.K.cols() == 3) {
        // undistort is given exactly five coefficients: four stored ones are followed by a 0, and
        // a sixth or later one is dropped.
        Eigen::VectorXd distortion = Eigen::VectorXd::Zero(5);
        for (int j = 0; j < std::min<int>(5, static_cast<int>(photo.distortion.size())); ++j)
            distortion(j) = photo.distortion(j);
        masks.undistorted = mask.undistort(photo.K, distortion);
    }
    return masks;
}

VeskCore::BitArray2d MasksChange::maskFromImage(const QImage& image)
{
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    VeskCore::BitArray2d mask(width, height);
    // Alpha and greyness are taken from the image as loaded, because the conversion below changes
    // the format. It brings the pixels to 32 bits each, so that a scan line can be read as an
    // array of QRgb.
    const bool alpha = image.hasAlphaChannel();
    const bool grey = image.isGrayscale();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(static_cast<int>(y)));
        for (std::uint32_t x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // Alpha takes precedence over colour, so an image with an alpha channel that is opaque
            // throughout sets every bit, whatever it shows. The limit itself is excluded: 128
            // leaves the bit clear, 129 sets it.
            const int value = alpha ? qAlpha(p) : grey ? qGray(p) : qBlue(p);
            mask.set(x, y, value > 128);
        }
    }
    return mask;
}

MasksChange::Result MasksChange::load(const QString& folder, const std::vector<Photo>& photos,
                                      VeskCore::ProgressBar& progress)
{
    Result result;
    progress.resetTicks(static_cast<unsigned>(photos.size()), kProgressText);
    const QDir dir(folder);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos[i];
        const QFileInfo info(photo.path);
        const QString fileName = info.fileName();
        const QString baseName = info.completeBaseName();
        VeskCore::BitArray2d mask;
        bool found = false;
        // The break below ends only the loop over names. Within one suffix the full file name
        // beats the base name, but later suffixes are still tried: with both "view_00.jpg.bim" and
        // "view_00_mask.png" fitting, the second replaces the first.
        for (const QString& suffix : suffixes()) {
            // The photo's file name with the suffix, else its base name.
            for (const QString& name : {fileName, baseName}) {
                const QString candidate = dir.filePath(name + suffix);
                if (!QFileInfo(candidate).isFile())
                    continue;
                if (readMask(candidate, suffix.isEmpty(), photo, mask)) {
                    found = true;
                    break;
                }
            }
        }
        // The photo's base name with an image extension of its own, as
        // masks folders beside the photos hold them ("view_00.png" for
        // "view_00.jpg").
        for (const char* extension : {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp"}) {
            // These extensions are tried only when no suffix gave a mask, and here the first
            // fitting file is kept, not the last.
            if (found)
                break;
            const QString candidate = dir.filePath(baseName + QLatin1String(extension));
            // Leaves out the photo itself and a file in the folder with the photo's name in any
            // case: readMask gets ownName as false here and would not apply its alpha rule to
            // them.
            if (QFileInfo(candidate) == info || candidate.compare(dir.filePath(fileName), Qt::CaseInsensitive) == 0 ||
                !QFileInfo(candidate).isFile())
                continue;
            found = readMask(candidate, false, photo, mask);
        }
        if (found) {
            // found and masks grow together, so entry k of one belongs to entry k of the other.
            result.found.push_back(static_cast<int>(i));
            result.masks.push_back(masksOf(mask, photo));
        }
        // Counted for every photo, with or without a mask, to match the total given to resetTicks.
        progress.update(kProgressText);
    }
    return result;
}

void MasksChange::run(const InterfaceServices& services)
{
    WorkspaceDocument& document = services.workspaceDocument();
    VeskCore::Settings* settings = services.context().settings();
    const QString folder = services.context().prompts().chooseFolder(
        tr("Locate Masks Directory"), projectStartFolder(document.filePath(), settings, "Masks"));
    // An empty folder name means nothing was chosen, so the stored folder stays as it was.
    if (folder.isEmpty())
        return;
    if (settings)
        settings->setValue("Directories", "Masks", folder.toStdString());
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    // Every camera gets an entry, even one without usable data, so that photos[i] always describes
    // cameras[i]. The job works on these copies and does not touch the document.
    std::vector<Photo> photos;
    for (const WorkspaceCameraPtr& camera : cameras)
        photos.push_back(photoOf(*camera));

    const JobRunner runner(services, tr(kProgressText));
    runner.start(
        &document,
        [folder, photos](VeskCore::JobControl& control) { return load(folder, photos, control.progress()); },
        [runner, services, cameras](VeskCore::JobResult<Result> loaded) {
            if (runner.reportFailure(loaded, tr("The masks were not imported")))
                return;
            Result& result = *loaded.value;
            WorkspaceDocument& document = services.workspaceDocument();
            // The document may have changed while the job ran, so its cameras are fetched again
            // and masks for cameras no longer among them are dropped. With found = {0, 2} and
            // camera 0 gone, only camera 2 is kept, with result.masks[1].
            const QVector<WorkspaceCameraPtr> held = document.getCameras(true);
            QVector<WorkspaceCameraPtr> masked;
            std::vector<ChangeMasksCommand::Masks> masks;
            for (std::size_t k = 0; k < result.found.size(); ++k) {
                const WorkspaceCameraPtr& camera = cameras[result.found[k]];
                if (!held.contains(camera))
                    continue;
                masked.push_back(camera);
                masks.push_back(std::move(result.masks[k]));
            }
            if (masked.isEmpty()) {
                services.showErrorMessageBox(tr(
                    "Could not find any mask in the specified folder. A mask has its photo's size and is named after "
                    "the photo: its name with _mask.png, _mask.jpg, _mask.tif or .bim added (\"view_00.jpg_mask.png\" "
                    "or \"view_00_mask.png\"), or its base name with an image extension (\"view_00.png\")."));
                return;
            }
            // masked and masks have the same length and order here, and the command is pushed only
            // when there is at least one mask, so a search without a match adds no undo step.
            document.pushCommand(new ChangeMasksCommand(&document, masked, std::move(masks)));
            services.showInfoMessageBox(
                tr("%1 masks out of %2 imported.").arg(masked.size()).arg(getNumberOfCameras(document, false)));
        });
}
