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
#include "DozuViD/PhotoFile.h"
#include "VeskCore/Assert.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Settings/Settings.h"

namespace {

double leadingNumber(const std::string& text)
{
    return text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
}

// Focal length in pixels: the 35 mm equivalent, else the focal length with
// the focal-plane resolution; 0 when neither is given.
double focalPixels(const VeskCore::ExifReader& exif, unsigned int width)
{
    const double f35 = leadingNumber(exif.getTagValue(0xA405));
    if (f35 > 0.0)
        return f35 * width / 36.0;
    const double f = leadingNumber(exif.getTagValue(0x920A));
    const double resolution = leadingNumber(exif.getTagValue(0xA20E));
    const std::string unit = exif.getTagValue(0xA210);
    double perMm = 0.0;
    if (unit.find("mm") != std::string::npos || unit == "4")
        perMm = resolution;
    else if (unit.find("cm") != std::string::npos || unit == "3")
        perMm = resolution / 10.0;
    else if (unit.find("nch") != std::string::npos || unit == "2")
        perMm = resolution / 25.4;
    return f > 0.0 && perMm > 0.0 ? f * perMm : 0.0;
}

QString uniqueName(const QMap<QString, QString>& names, const QString& name)
{
    const QList<QString> used = names.values();
    if (!used.contains(name))
        return name;
    for (int n = 2;; ++n)
        if (!used.contains(name + " " + QString::number(n)))
            return name + " " + QString::number(n);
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
        model.focalPixels = focalPixels(exif, camera.getWidth());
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
    const unsigned int w = camera.getWidth(), h = camera.getHeight();
    const double f = model.focalPixels > 0.0 ? model.focalPixels : 1.2 * std::max(w, h);
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K = Eigen::MatrixXd::Identity(3, 3);
    K(0, 0) = K(1, 1) = f;
    K(0, 2) = (w - 1) / 2.0;
    K(1, 2) = (h - 1) / 2.0;
    calibration->setK(K);
    return calibration;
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
    mSkipped.clear();
    QMap<QString, VeskCore::Pointer0<DozuViD::CameraCalibration>> calibrations;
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
        const CameraModel model = describeCameraModel(*camera);
        if (!mNames.contains(model.description)) {
            const QString word = model.focalPixels > 0.0 ? QCoreApplication::translate("BatchDriverQt", "Adjusted")
                                                         : QCoreApplication::translate("BatchDriverQt", "Autocalibrated");
            const QString name = uniqueName(mNames, word + " (" + model.description + ")");
            calibrations[name] = makeCameraCalibration(*camera, model);
            mNames[model.description] = name;
        }
        camera->setCalibration(calibrations[mNames[model.description]]);
        cameras.push_back(camera);
        if (!useMasks)
            continue;
        const QString maskPath = findImageMask(path);
        if (maskPath.isEmpty())
            continue;
        std::ifstream in(maskPath.toStdString(), std::ios::binary);
        if (!in)
            continue;
        // A mask that does not read is ignored.
        VeskCore::BitArray2d mask;
        try {
            mask.load(in);
            camera->setMask(mask);
        } catch (const std::exception&) {
        }
    }
    return cameras;
}
