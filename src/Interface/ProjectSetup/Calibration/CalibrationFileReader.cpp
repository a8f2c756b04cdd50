/*
 * Returns a reader that picks the parser by the file's extension and copies the parsed internals
 * into the caller's calibration. The parser fills a local structure first, so a failed read sets
 * the error text and leaves the calibration as it was.
 */
#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/CalibrationInternals.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "Workspace/ToEnginePath.h"

CalibrationFileReader calibrationFileReader()
{
    return [](const QString& path, DozuViD::CameraCalibration& calibration, QString& error) {
        CalibrationInternals internals;
        const std::string file = toEnginePath(path);
        // Only the part after the last dot counts, in either case: "lens.old.XML" is read as XML,
        // "lens.xml.txt" as a report.
        const bool xml = QFileInfo(path).suffix().compare("xml", Qt::CaseInsensitive) == 0;
        if (!(xml ? readCalibrationInternalsXml(file, &internals) : readCalibrationReport(file, &internals))) {
            error = xml ? QCoreApplication::translate("CalibrationFileReader",
                                                      "The file holds no camera internals: %1")
                              .arg(path)
                        : QCoreApplication::translate("CalibrationFileReader",
                                                      "The file is no calibration report: %1")
                              .arg(path);
            return false;
        }
        calibration.setFocals(internals.fx, internals.fy);
        calibration.setPrincipalPoint(internals.cx, internals.cy);
        calibration.setDistortion(internals.k1, internals.k2, internals.p1, internals.p2, internals.k3);
        calibration.setSkew(internals.skew);
        return true;
    };
}
