#pragma once
// A batch job's photograph folder as calibrated cameras, without asking:
// every readable file becomes a camera (in name order), any other file is
// skipped with one plain log line, photographs of one
// camera model (describeCameraModel's text) share one calibration named
// after the model (makeCameraCalibration; then looked up on the calibration
// exchange of the settings' Network group, when one is configured), and with
// Batch/UseMasks each photograph gets its ".bim" mask when findImageMask
// finds one beside it.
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

    CameraList import(const QString& folder, const VeskCore::Settings& settings);

    // Calibrations the user gave (Batch/CalibrationFile): a photo that one
    // fits (DozuViD::givenCalibrationFor) takes it as it is, held fixed.
    void setGivenCalibrations(const std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>>& given)
    {
        mGiven = given;
    }

    // The files of the last import's folder that did not become cameras
    // (".bim" masks aside), each with its line (notPhotographLine: "not a
    // photograph: K.txt"), which is also logged.
    struct SkippedPhoto {
        QString file;
        QString line;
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
