#pragma once
// Helpers shared by dialogs, wizards and drivers: the mask file beside a
// photo, the finish chime and the one way to play a sound file, the readers
// of a calibration report and of an XML calibration's internal parameters,
// and the split of a file of several JPEG images one after another.
// No state; the readers run on any thread, the sounds on the GUI thread.
#include <string>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "InterfaceCore/CalibrationInternals.h"
#include "VeskCore/memory/Pointer0.h"

class ApplicationContext;
class QImage;

namespace DozuViD {
class CameraCalibration;
}

// The mask suffixes in search order: ".bim", then "_mask" and "_masked" with
// ".png", ".jpg", ".tif" and ".tiff".
const QStringList& imageMaskSuffixes();
struct ImageMaskCandidate {
    QString path;
    QString suffix;
};
// The mask files a photo may have in folder, in search order: for every
// suffix the photo's file name with it (IMG_1.JPG.bim), then its name
// without the last extension with it (IMG_1.bim).
std::vector<ImageMaskCandidate> imageMaskCandidates(const QString& folder, const QString& imageName,
                                                    const QStringList& suffixes);
// The first candidate that exists beside the photo at imagePath (named
// imageName, normally its file name); null when none does or the path is
// empty.
QString findImageMask(const QString& imagePath, const QString& imageName);

// Starts the context's sound on the file: 1 when it names an existing
// regular file, else -1 and nothing plays.
int playSoundFile(const ApplicationContext& context, const QString& path);
// With Application/PlayChimeOnFinish on, plays Application/ChimeCustomSoundPath
// when PlayCustomChimeOnFinish is on and the file exists, else the built-in
// chime, copied (once) as "ding.wav" into the temporary folder.
void playFinishChime(const ApplicationContext& context);

// A report "# Calibration results generated with Ovt Ruvek v. 1.2"; false
// when it does not open, is another kind or version, or is cut short
// (values read until then stay in internals).
bool readCalibrationReport(const std::string& path, CalibrationInternals* internals);
// The attributes fx, fy, cx, cy, p1, p2, k1, k2, k3 of an "InternalOpenCV"
// element inside "CameraCalibration"; false without one, for a file that
// does not open or is not well-formed XML.
bool readCalibrationInternalsXml(const std::string& path, CalibrationInternals* internals);
void fillCalibrationInternals(const VeskCore::Pointer0<DozuViD::CameraCalibration>& calibration,
                              CalibrationInternals* internals);

// Every image of the file in file order: the first in any format Qt reads,
// each later one where a JPEG start marker follows. Empty when the file does
// not open. Reading stops (with a log line) at an image whose header does
// not give its size or claims more pixels than the bytes left can hold (at
// most 1024 per byte for a JPEG, 8256 for other formats) or than the photo
// decoders' limit (DozuViD::PhotoFile::getMaxPixels).
QList<QImage> readConcatenatedImages(const QString& path);
