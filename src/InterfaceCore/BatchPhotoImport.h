#pragma once
// A batch job's photograph folder as calibrated cameras, without asking:
// every readable file becomes a camera (in name order), photographs of one
// camera model (from EXIF: camera name, focal length, image size) share one
// calibration named after the model (then looked up on the calibration
// exchange of the settings' Network group, when one is configured), and with
// Batch/UseMasks each photograph gets its ".bim" mask when one lies beside it.
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

class BatchPhotoImport {
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // What the EXIF data say of one photograph's camera model.
    struct CameraModel {
        QString description; // "name, f mm, W x H"
        double focalPixels = 0.0; // not positive when the EXIF data give none
    };
    static CameraModel describeCameraModel(const DozuViD::Camera& camera);
    // Focal length from the model (1.2 x the long side without one) and the
    // principal point at the image centre, marked for the orientation to
    // refine (DozuViD::makePhotoCalibration).
    static VeskCore::Pointer0<DozuViD::CameraCalibration> makeCameraCalibration(const DozuViD::Camera& camera,
                                                                                const CameraModel& model);
    // The mask file of a photograph: its base name with "_masked" or "_mask"
    // and an image suffix, or with ".bim"; empty when none exists.
    static QString findImageMask(const QString& imagePath);

    CameraList import(const QString& folder, const VeskCore::Settings& settings);

    // Calibrations the user gave (Batch/CalibrationFile): a photo that one
    // fits (DozuViD::givenCalibrationFor) takes it as it is, held fixed.
    void setGivenCalibrations(const std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>>& given)
    {
        mGiven = given;
    }

    // The files of the last import's folder that did not become cameras
    // (".bim" masks aside), with the reason.
    struct SkippedPhoto {
        QString file;
        QString reason;
    };
    const std::vector<SkippedPhoto>& skippedPhotos() const { return mSkipped; }

    // Calibration names of the last import by model description.
    const QMap<QString, QString>& calibrationNames() const { return mNames; }
    // One line per camera model whose focal length had to be guessed (also
    // logged).
    const QStringList& warnings() const { return mWarnings; }

private:
    QMap<QString, QString> mNames;
    QStringList mWarnings;
    std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> mGiven;
    std::vector<SkippedPhoto> mSkipped;
};
