#include "InterfaceCore/BatchPhotoImport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <Eigen/Core>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "VeskCore/Assert.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Settings/Settings.h"

namespace {

double leadingNumber(const std::string& text)
{
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

void attachMask(DozuViD::Camera& camera, const QString& path, bool useMasks)
{
    if (!useMasks)
        return;
    const QString maskPath = BatchPhotoImport::findImageMask(path);
    if (maskPath.isEmpty())
        return;
    std::ifstream in(maskPath.toStdString(), std::ios::binary);
    if (!in)
        return;
    // A mask that does not read is ignored.
    VeskCore::BitArray2d mask;
    try {
        mask.load(in);
        camera.setMask(mask);
    } catch (const std::exception&) {
    }
}

// Why a file is no photograph the engines can use: empty, or the decoder's
// reason (no known format, a cut file, more pixels than the limit).
QString skipReason(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() == 0)
        return QStringLiteral("the file is empty");
    try {
        std::uint32_t w = 0, h = 0;
        DozuViD::PhotoFile::decodeSize(path.toStdString(), w, h);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("it cannot be read as a photograph");
}

} // namespace

BatchPhotoImport::CameraModel BatchPhotoImport::describeCameraModel(const DozuViD::Camera& camera)
{
    CameraModel model;
    VeskCore::ExifReader exif;
    QString name = "Unknown camera";
    double focalMm = 0.0;
    if (exif.open(camera.getImagePath())) {
        const QString make = QString::fromStdString(exif.getTagValue(0x010F)).trimmed();
        const QString type = QString::fromStdString(exif.getTagValue(0x0110)).trimmed();
        const QString joined = (make + " " + type).trimmed();
        if (!joined.isEmpty())
            name = joined;
        focalMm = leadingNumber(exif.getTagValue(0x920A));
        model.focalPixels = DozuViD::exifFocalLength(exif, camera.getWidth(), camera.getHeight()).pixels;
    }
    model.description = QString("%1, %2 mm, %3 x %4")
                            .arg(name)
                            .arg(focalMm, 0, 'f', 1)
                            .arg(camera.getWidth())
                            .arg(camera.getHeight());
    return model;
}

VeskCore::Pointer0<DozuViD::CameraCalibration> BatchPhotoImport::makeCameraCalibration(const DozuViD::Camera& camera,
                                                                                      const CameraModel& model)
{
    return DozuViD::makePhotoCalibration(camera.getWidth(), camera.getHeight(), model.focalPixels);
}

QString BatchPhotoImport::findImageMask(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    const QDir folder = info.absoluteDir();
    const QString base = info.completeBaseName();
    const QStringList suffixes{"png", "PNG", "jpg", "JPG", "jpeg", "tif", "tiff", "bmp", "bim"};
    for (const QString& tag : {QString("_masked"), QString("_mask")})
        for (const QString& suffix : suffixes) {
            const QString candidate = folder.absoluteFilePath(base + tag + "." + suffix);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    const QString bim = folder.absoluteFilePath(base + ".bim");
    return QFileInfo(bim).isFile() ? bim : QString();
}

BatchPhotoImport::CameraList BatchPhotoImport::import(const QString& folder, const VeskCore::Settings& settings)
{
    CameraList cameras;
    mNames.clear();
    mWarnings.clear();
    mSkipped.clear();
    // The job's calibrations, one per camera model, released with the import.
    CalibrationsManager calibrations;
    calibrations.setExchange(CalibrationsManager::Exchange::fromSettings(settings));
    const bool useMasks = settings.contains("Batch", "UseMasks") && settings.getBool("Batch", "UseMasks");
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName(file.toStdString());
        const QString path = dir.absoluteFilePath(file);
        if (!camera->loadImage(path.toStdWString())) {
            if (QFileInfo(file).suffix().toLower() != "bim") {
                mSkipped.push_back({file, skipReason(path)});
                VESK_FAIL("BatchPhotoImport: skipping %s: %s", qUtf8Printable(file),
                          qUtf8Printable(mSkipped.back().reason));
            }
            continue;
        }
        if (const VeskCore::Pointer0<DozuViD::CameraCalibration> known = DozuViD::givenCalibrationFor(mGiven, *camera)) {
            camera->setCalibration(known);
            cameras.push_back(camera);
            attachMask(*camera, path, useMasks);
            continue;
        }
        const CameraModel model = describeCameraModel(*camera);
        if (!mNames.contains(model.description)) {
            const QString word = model.focalPixels > 0.0 ? QCoreApplication::translate("BatchDriverQt", "Adjusted")
                                                         : QCoreApplication::translate("BatchDriverQt", "Autocalibrated");
            const QString name = calibrations.uniqueCalibrationName(word + " (" + model.description + ")");
            calibrations.addCalibration(name, makeCameraCalibration(*camera, model));
            mNames[model.description] = name;
            if (!(model.focalPixels > 0.0)) {
                const std::string warning = DozuViD::guessedFocalWarning(model.description.toStdString(),
                                                                         camera->getWidth(), camera->getHeight());
                VeskCore::logLine(warning);
                mWarnings << QString::fromStdString(warning);
            }
        }
        camera->setCalibration(calibrations.calibration(mNames[model.description]));
        cameras.push_back(camera);
        attachMask(*camera, path, useMasks);
    }
    // What the calibration exchange knows of them (nothing is sent without
    // its endpoint and key).
    calibrations.lookupOnline();
    return cameras;
}
