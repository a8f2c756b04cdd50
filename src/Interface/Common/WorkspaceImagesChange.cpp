/*
 * Swaps the image files behind the project's cameras. run takes plain snapshots of the cameras,
 * has locate pair each snapshot with a file, and warns when a size differs. A job then calls build
 * on copies of those lists, and its completion handler pushes one undo command onto the document.
 * Snapshots, located files and built images are matched by index alone, so their order must stay
 * the same throughout.
 */
#include "Interface/Common/WorkspaceImagesChange.h"

#include <exception>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "Interface/Common/ImageFileFormats.h"
#include "Interface/Common/PhotoRelocation.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Looks texts up in the ToolsMenu context, so translations of these strings must be filed there.
QString tr(const char* text) { return QCoreApplication::translate("ToolsMenu", text); }

const char* const kProgressText = "Updating workspace images...";

// K for the new size: fx and cx times the width ratio, fy and cy times the
// height ratio.
Eigen::MatrixXd scaledK(const WorkspaceImagesChange::Camera& camera, const WorkspaceImagesChange::Located& file)
{
    Eigen::MatrixXd K = camera.K;
    // A K that is not 3 x 3, or an old size of zero, comes back unscaled, which also keeps the
    // divisions below from dividing by zero.
    if (K.rows() != 3 || K.cols() != 3 || camera.width == 0 || camera.height == 0)
        return K;
    // From 4000 x 3000 to 2000 x 1500 both ratios are 0.5: an fx of 3200 becomes 1600 and a cx of
    // 2000 becomes 1000.
    const double rx = double(file.width) / double(camera.width);
    const double ry = double(file.height) / double(camera.height);
    K(0, 0) *= rx;
    K(0, 2) *= rx;
    K(1, 1) *= ry;
    K(1, 2) *= ry;
    return K;
}

} // namespace

// Copies what the job needs, so that build does not have to read the project's cameras. Without an
// engine camera the result keeps an empty path, zero sizes and empty matrices; it still takes its
// place in the list, so the indexes hold.
WorkspaceImagesChange::Camera WorkspaceImagesChange::snapshot(const WorkspaceCamera& camera)
{
    Camera taken;
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera();
    if (!engine)
        return taken;
    taken.path = QString::fromStdString(engine->getImagePath());
    taken.width = engine->getWidth();
    taken.height = engine->getHeight();
    taken.K = engine->getK();
    taken.R = engine->getRotation();
    taken.t = engine->getTranslation();
    // Without a calibration the vector stays empty, and build then sets no distortion.
    if (engine->getCalibration())
        taken.distortion = engine->getCalibration()->getDistortion();
    taken.rotation = engine->getImageRotation();
    return taken;
}

// After a false return the outputs may hold -1, the sides of an invalid QSize, so check the result
// before using them.
bool WorkspaceImagesChange::readSize(const QString& path, std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    if (DozuViD::CamerasLoader::readImageSize(toEnginePath(path), width, height) && width > 0 && height > 0)
        return true;
    // Formats without a header the quick reader knows (TIFF, BMP, ...).
    const QSize size = QImageReader(path).size();
    width = size.width();
    height = size.height();
    return width > 0 && height > 0;
}

// On success located has one entry per camera, in the same order; on false it may hold just the
// first few.
bool WorkspaceImagesChange::locate(const std::vector<Camera>& cameras, UserPrompts& prompts, const QString& filter,
                                   std::vector<Located>& located)
{
    located.clear();
    PhotoRelocation rule;
    for (const Camera& camera : cameras) {
        // The whole name but the last extension: names with dots stay apart.
        const QString name = QFileInfo(camera.path).completeBaseName();
        // Left only with a readable file for this photo or with the user giving up.
        for (;;) {
            QString candidate = rule.candidate(name);
            // A guess counts only if the file exists. Otherwise the user is asked, and the prompt
            // starts from the guess, or from the bare name when there is none.
            if (candidate.isEmpty() || !QFileInfo(candidate).isFile()) {
                const QString start = candidate.isEmpty() ? name : candidate;
                const QString chosen = prompts.chooseFile(tr("Locate file ") + name, start, filter);
                // Cancelling and naming something that is not a file are treated alike: the whole
                // search ends.
                if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
                    return false;
                rule.learn(chosen, name);
                candidate = QFileInfo(chosen).absoluteFilePath();
            }
            Located found;
            found.path = candidate;
            if (!readSize(candidate, found.width, found.height)) {
                // Asked again for the same photo.
                rule.forgetFolder();
                continue;
            }
            located.push_back(found);
            break;
        }
    }
    return true;
}

// One differing side in one image is enough. A camera recorded as 0 x 0 differs from every file
// locate accepts, so it brings up the warning too.
bool WorkspaceImagesChange::resolutionChanged(const std::vector<Camera>& cameras, const std::vector<Located>& located)
{
    for (std::size_t i = 0; i < cameras.size() && i < located.size(); ++i)
        if (static_cast<std::uint32_t>(located[i].width) != cameras[i].width ||
            static_cast<std::uint32_t>(located[i].height) != cameras[i].height)
            return true;
    return false;
}

// Computes K [R | t]. An empty matrix tells the caller that K, R or t did not have its full shape.
Eigen::MatrixXd WorkspaceImagesChange::projection(const Camera& camera, const Located& located)
{
    if (camera.K.rows() != 3 || camera.K.cols() != 3 || camera.R.rows() != 3 || camera.R.cols() != 3 ||
        camera.t.size() != 3)
        return Eigen::MatrixXd();
    const Eigen::MatrixXd K = scaledK(camera, located);
    Eigen::MatrixXd Rt(3, 4);
    Rt.leftCols(3) = camera.R;
    Rt.col(3) = camera.t.col(0);
    return K * Rt;
}

std::vector<ChangeCameraImagesCommand::Image> WorkspaceImagesChange::build(const std::vector<Camera>& cameras,
                                                                          const std::vector<Located>& located,
                                                                          const std::string& tempFolder,
                                                                          VeskCore::ProgressBar& progress)
{
    std::vector<ChangeCameraImagesCommand::Image> images;
    // One tick for each file; every pass of the loop below reports one.
    progress.resetTicks(static_cast<unsigned>(located.size()), kProgressText);
    for (std::size_t i = 0; i < cameras.size() && i < located.size(); ++i) {
        const Camera& camera = cameras[i];
        const Located& file = located[i];
        ChangeCameraImagesCommand::Image image;
        image.path = file.path.toStdString();
        image.width = static_cast<std::uint32_t>(file.width);
        image.height = static_cast<std::uint32_t>(file.height);
        image.projection = projection(camera, file);
        image.name = QFileInfo(file.path).fileName();
        // The thumbnail of the new photo, made by a camera of our own with
        // the new intrinsics: the project's cameras are not touched here.
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        // Twelve coefficients mean that projection found K, R and t complete. Otherwise the
        // scratch calibration keeps the K it was made with.
        if (image.projection.size() == 12)
            calibration->setK(scaledK(camera, file));
        const Eigen::VectorXd& d = camera.distortion;
        // Fewer than five coefficients set no distortion, and those past the fifth are not used.
        if (d.size() >= 5)
            calibration->setDistortion(d(0), d(1), d(2), d(3), d(4));
        VeskCore::Pointer0<DozuViD::Camera> scratch(new DozuViD::Camera);
        // Its name keys its working files in the temporary folder.
        scratch->setName("change_" + image.name.toStdString());
        scratch->setImagePath(image.path, image.width, image.height);
        scratch->setCalibration(calibration);
        scratch->setImageRotation(camera.rotation);
        // Wrapped in a WorkspaceCamera only to get its thumbnail and data size; it is gone at the
        // end of the pass.
        const WorkspaceCamera preview(scratch, nullptr, 0, 0, tempFolder);
        image.thumbnail = preview.thumbnail();
        image.dataSize = preview.getImageDataSize();
        images.push_back(std::move(image));
        progress.update(kProgressText);
    }
    return images;
}

void WorkspaceImagesChange::run(const InterfaceServices& services)
{
    WorkspaceDocument& document = services.workspaceDocument();
    QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    std::vector<Camera> taken;
    for (const WorkspaceCameraPtr& camera : cameras)
        taken.push_back(snapshot(*camera));
    std::vector<Located> located;
    // Nothing in the document has changed yet, so giving up needs no undoing.
    if (!locate(taken, services.context().prompts(), ImageFileFormats::fileFilter(), located))
        return;
    if (resolutionChanged(taken, located))
        services.showWarningMessageBox(
            tr("It appears some images have a resolution different from the original ones. Please note that "
               "different sensors usually have different calibration parameters and this can lead to incorrect "
               "results."));
    // Without cameras locate succeeds without asking anything, so this is where an empty project
    // stops, before any job.
    if (cameras.isEmpty())
        return;

    using Images = std::vector<ChangeCameraImagesCommand::Image>;
    // Read here so that the job captures a plain string instead of the services.
    const std::string tempFolder = services.context().tempPath();
    const JobRunner runner(services, tr(kProgressText));
    // The first function runs on the pool and captures only copies. The second gets its result on
    // the GUI thread, and only there is the document changed.
    runner.start(
        &document,
        [taken, located, tempFolder](VeskCore::JobControl& control) {
            return build(taken, located, tempFolder, control.progress());
        },
        [runner, &document, cameras](VeskCore::JobResult<Images> built) {
            // built.value is dereferenced below, so a reported failure has to leave here.
            if (runner.reportFailure(built, tr("The photographs were not changed")))
                return;
            Images& images = *built.value;
            // Cameras removed meanwhile keep out of the step.
            const QVector<WorkspaceCameraPtr> held = document.getCameras(true);
            QVector<WorkspaceCameraPtr> kept;
            Images keptImages;
            // Cameras and images are filtered in one pass to keep their indexes paired. If the
            // second of three cameras is gone, kept has cameras 1 and 3, and keptImages has images
            // 1 and 3.
            for (int i = 0; i < cameras.size() && static_cast<std::size_t>(i) < images.size(); ++i)
                if (held.contains(cameras[i])) {
                    kept.push_back(cameras[i]);
                    keptImages.push_back(std::move(images[static_cast<std::size_t>(i)]));
                }
            // With every camera gone, no empty undo step is pushed.
            if (!kept.isEmpty())
                document.pushCommand(new ChangeCameraImagesCommand(&document, kept, std::move(keptImages)));
        });
}
