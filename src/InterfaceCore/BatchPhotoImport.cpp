/*
 * Turns a folder of photographs into cameras that each carry a calibration and, if asked for, a
 * mask. The files are opened in parallel on a pool; the rest runs on the calling thread in name
 * order, so names and warnings come out the same each time. A camera takes a given calibration if
 * one fits, otherwise one shared by all cameras of the same model description. mNames, mWarnings
 * and mSkipped describe the latest import and are reset when the next begins.
 */
#include "InterfaceCore/BatchPhotoImport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <Eigen/Core>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoCalibration.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/Threads/WorkerThreadPool.h"
#include "Workspace/ToEnginePath.h"

namespace {

// A mask is optional: when none is found, or it cannot be opened or read, the camera simply stays
// without one and the import goes on.
void attachMask(DozuViD::Camera& camera, const QString& path, bool useMasks)
{
    if (!useMasks)
        return;
    const QString maskPath = findImageMask(path, QString::fromStdString(camera.getName()));
    if (maskPath.isEmpty())
        return;
    std::ifstream in(toEnginePath(maskPath), std::ios::binary);
    if (!in)
        return;
    // A mask that does not read is ignored.
    VeskCore::BitArray2d mask;
    // setMask is inside the try as well, so a mask that reads but makes it throw is also ignored.
    try {
        mask.load(in);
        camera.setMask(mask);
    } catch (const std::exception&) {
    }
}

// A camera for one photograph, opened on a pool thread (its size is decoded
// from the whole file); the decoder's reason when it does not open.
class PhotoOpener : public VeskCore::WorkerThread {
public:
    // The path is kept as the opener's own string, because run uses it later, after the caller's
    // temporary is gone.
    PhotoOpener(const QString& name, std::string path) : mCamera(new DozuViD::Camera), mPath(std::move(path))
    {
        mCamera->setName(name.toStdString());
    }
    // Touches only the members of this opener, so the openers need no lock among themselves. The
    // results may be read once the pool's run has returned.
    void run() override { mOpened = mCamera->loadImage(mPath, &mProblem); }
    bool opened() const { return mOpened; }
    const std::string& problem() const { return mProblem; }
    const VeskCore::Pointer0<DozuViD::Camera>& camera() const { return mCamera; }

private:
    VeskCore::Pointer0<DozuViD::Camera> mCamera;
    std::string mPath;
    std::string mProblem;
    bool mOpened = false;
};

} // namespace

BatchPhotoImport::CameraList BatchPhotoImport::import(const QString& folder, const VeskCore::Settings& settings)
{
    CameraList cameras;
    mNames.clear();
    mWarnings.clear();
    mSkipped.clear();
    // The job's calibrations, one per camera model, released with the import.
    CalibrationsManager calibrations;
    calibrations.setExchange(CalibrationsManager::Exchange::fromSettings(settings));
    // contains is asked first, so a batch file without the key means no masks.
    const bool useMasks = settings.contains("Batch", "UseMasks") && settings.getBool("Batch", "UseMasks");
    const QDir dir(folder);
    // Sorted by name, which fixes the order of the cameras and decides which photograph of a model
    // creates its shared calibration.
    const QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // The photographs are opened side by side; everything after, in name order.
    std::vector<std::unique_ptr<PhotoOpener>> openers;
    {
        VeskCore::Threads::applyToThisThread();
        VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic);
        for (const QString& file : files) {
            // The pool gets plain pointers. Each opener is allocated on its own, so its address
            // holds while the vector grows, and the vector outlives the pool's block.
            openers.emplace_back(new PhotoOpener(file, dir.absoluteFilePath(file).toStdString()));
            pool.add(openers.back().get());
        }
        pool.run();
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files[i];
        // openers[i] belongs to files[i], since both follow the same loop over files; an opener is
        // therefore kept even for a file that did not open.
        const VeskCore::Pointer0<DozuViD::Camera>& camera = openers[static_cast<std::size_t>(i)]->camera();
        const QString path = dir.absoluteFilePath(file);
        if (!openers[static_cast<std::size_t>(i)]->opened()) {
            // Files ending in "bim", in any case of letters, are passed over without a line; every
            // other file that did not open is logged and listed with the decoder's reason.
            if (QFileInfo(file).suffix().toLower() != "bim") {
                mSkipped.push_back({file, notPhotographLine(path, openers[static_cast<std::size_t>(i)]->problem())});
                VeskCore::logLine(mSkipped.back().line.toStdString());
            }
            continue;
        }
        // A given calibration goes first. Such a camera creates no entry in mNames and causes no
        // warning about a guessed focal length.
        if (const VeskCore::Pointer0<DozuViD::CameraCalibration> known = DozuViD::givenCalibrationFor(mGiven, *camera)) {
            camera->setCalibration(known);
            cameras.push_back(camera);
            attachMask(*camera, path, useMasks);
            continue;
        }
        QString maker, model, lens;
        float focalPixels = 0.0f, pixelsPerMillimetre = 0.0f;
        unsigned width = 0, height = 0, exifWidth = 0, exifHeight = 0, exifMaxDimension = 0;
        // Besides the description this fills in the values that makeCameraCalibration takes below.
        // A focalPixels that is not above zero means that no focal length was found.
        const QString description = describeCameraModel(camera.get(), &maker, &model, &lens, &focalPixels,
                                                        &pixelsPerMillimetre, &width, &height, &exifWidth,
                                                        &exifHeight, &exifMaxDimension);
        // The description is the key for sharing: 40 photographs with the same one give one
        // calibration and at most one focal length warning, both made at the first of them.
        if (!mNames.contains(description)) {
            const QString word = focalPixels > 0.0f ? QCoreApplication::translate("BatchDriverQt", "Adjusted")
                                                    : QCoreApplication::translate("BatchDriverQt", "Autocalibrated");
            // The unique name can differ from the wanted one, so it is stored under the
            // description and later photographs look it up there.
            const QString name = calibrations.uniqueCalibrationName(word + " (" + description + ")");
            calibrations.addCalibration(name, makeCameraCalibration(camera.get(), maker, model, lens, &focalPixels,
                                                                    &pixelsPerMillimetre, &width, &height, &exifWidth,
                                                                    &exifHeight, &exifMaxDimension));
            mNames[description] = name;
            // Written as a negation so that a NaN counts as no focal length too, in line with the
            // choice of word above.
            if (!(focalPixels > 0.0f)) {
                const std::string warning =
                    DozuViD::guessedFocalWarning(DozuViD::photoModel(*camera), width, height);
                VeskCore::logLine(warning);
                mWarnings << QString::fromStdString(warning);
            }
        }
        // The first photograph of a model and the later ones fetch the calibration the same way,
        // so they share one entry.
        camera->setCalibration(calibrations.calibration(mNames[description]));
        cameras.push_back(camera);
        attachMask(*camera, path, useMasks);
    }
    // What the calibration exchange knows of them (nothing is sent without
    // its endpoint and key).
    calibrations.lookupOnline();
    // In name order, without the files that did not open; empty when the folder holds no
    // photograph.
    return cameras;
}
