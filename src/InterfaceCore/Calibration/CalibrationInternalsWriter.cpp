/*
 * Builds the XML for one calibration wholly in memory and passes the finished bytes to the file
 * writer in one call, so an error while the XML is formed leaves the target path untouched.
 */
#include "InterfaceCore/Calibration/CalibrationInternalsWriter.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

bool writeCalibrationInternalsXml(const DozuViD::CameraCalibration& calibration, const QString& path)
{
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    const Eigen::Vector2d f = calibration.getFocals(), c = calibration.getPrincipalPoint();
    const Eigen::VectorXd& d = calibration.getDistortion();
    // A coefficient the vector does not hold reads as 0: with two entries k1 and k2 are kept, and
    // k3, p1 and p2 are written as 0.
    const auto at = [&d](int i) { return i < d.size() ? d(i) : 0.0; };
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("CameraCalibration");
    xml.writeAttribute("cameraModel", QString::fromStdString(calibration.getCameraModel()));
    xml.writeStartElement("InternalOpenCV");
    // The distortion vector is in OpenCV's order k1, k2, p1, p2, k3, so k3 takes index 4 and p1
    // and p2 take 2 and 3.
    const std::pair<const char*, double> fields[] = {{"fx", f(0)},   {"fy", f(1)},   {"cx", c(0)},
                                                     {"cy", c(1)},   {"k1", at(0)},  {"k2", at(1)},
                                                     {"k3", at(4)},  {"p1", at(2)},  {"p2", at(3)},
                                                     {"skew", calibration.getSkew()}};
    for (const auto& field : fields)
        xml.writeAttribute(QLatin1String(field.first), QString::number(field.second, 'g', 17));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError() && VeskCore::AtomicOutputFile::writeFile(QFile::encodeName(path).toStdString(),
                                                                    bytes.constData(), std::size_t(bytes.size()));
}
