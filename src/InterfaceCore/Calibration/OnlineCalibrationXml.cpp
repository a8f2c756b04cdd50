/*
 * Translates one camera element between its XML attributes and a CameraCalibration, in both
 * directions. Coming in, read fills a Camera from the attributes, matches decides whether that
 * Camera belongs to a given calibration, and apply copies its values over. Going out, element
 * writes a calibration as text. Model and lens are normalized when written but kept as received
 * when read, so the comparison relies on the sender's spelling. No state is kept between calls.
 */
#include "InterfaceCore/Calibration/OnlineCalibrationXml.h"

#include <cmath>

#include <QLocale>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include <Eigen/Core>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/CameraCalibration.h"

namespace {

QString xmlNumber(double value)
{
    return QString::fromStdString(DozuViD::formatXmlDouble(value));
}

} // namespace

QString OnlineCalibrationXml::normalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out.toUpper();
}

bool OnlineCalibrationXml::read(const QXmlStreamAttributes& attributes, Camera& camera)
{
    // The check runs before the first assignment, so a missing attribute leaves camera as it was.
    // A number that fails to read is noticed later, when other fields are already overwritten;
    // callers must drop the Camera when read returns false.
    static const char* const kRequired[] = {"cameraModel", "lense", "w",  "h",  "ccdwidth", "fx", "fy",
                                            "cx",          "cy",    "p1", "p2", "k1",       "k2", "k3"};
    for (const char* name : kRequired)
        if (!attributes.hasAttribute(QLatin1String(name)))
            return false;
    const QLocale c = QLocale::c();
    bool ok = true;
    // ok can only fall, so one bad number fails the element although the rest is still read. The
    // finite test is needed because the text "nan" or "inf" converts successfully.
    auto number = [&](const char* name) {
        bool read = false;
        const double v = c.toDouble(attributes.value(QLatin1String(name)).trimmed(), &read);
        ok = ok && read && std::isfinite(v);
        return v;
    };
    // Whole numbers only: "640" reads, "640.0" fails the element.
    auto whole = [&](const char* name) {
        bool read = false;
        const int v = c.toInt(attributes.value(QLatin1String(name)).trimmed(), &read);
        ok = ok && read;
        return v;
    };
    camera.cameraModel = attributes.value(QLatin1String("cameraModel")).toString();
    camera.lens = attributes.value(QLatin1String("lense")).toString();
    camera.width = whole("w");
    camera.height = whole("h");
    camera.ccdWidth = number("ccdwidth");
    camera.fx = number("fx");
    camera.fy = number("fy");
    camera.cx = number("cx");
    camera.cy = number("cy");
    camera.k1 = number("k1");
    camera.k2 = number("k2");
    camera.k3 = number("k3");
    camera.p1 = number("p1");
    camera.p2 = number("p2");
    // Skew may be absent, but once present it must be a number. When absent, camera.skew keeps its
    // former value and hasSkew tells apply to ignore it.
    camera.hasSkew = attributes.hasAttribute(QLatin1String("skew"));
    if (camera.hasSkew)
        camera.skew = number("skew");
    camera.reliable = false;
    if (attributes.hasAttribute(QLatin1String("reliable")))
        camera.reliable = whole("reliable") != 0;
    return ok;
}

QString OnlineCalibrationXml::element(const DozuViD::CameraCalibration& calibration, bool reliable)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeEmptyElement("camera");
    const Eigen::Vector2d f = calibration.getFocals(), p = calibration.getPrincipalPoint();
    const Eigen::VectorXd& d = calibration.getDistortion();
    // A distortion vector shorter than five entries writes 0 for what it lacks: with four entries
    // k3 becomes 0.
    auto k = [&d](int i) { return i < d.size() ? d(i) : 0.0; };
    xml.writeAttribute("cameraModel", normalized(QString::fromStdString(calibration.getCameraModel())));
    xml.writeAttribute("lense", normalized(QString::fromStdString(calibration.getLens())));
    xml.writeAttribute("w", QString::number(calibration.getWidth()));
    xml.writeAttribute("h", QString::number(calibration.getHeight()));
    xml.writeAttribute("ccdwidth", xmlNumber(calibration.getCcdWidth()));
    xml.writeAttribute("fx", xmlNumber(f(0)));
    xml.writeAttribute("fy", xmlNumber(f(1)));
    xml.writeAttribute("cx", xmlNumber(p(0)));
    xml.writeAttribute("cy", xmlNumber(p(1)));
    // The distortion vector is k1, k2, p1, p2, k3.
    xml.writeAttribute("k1", xmlNumber(k(0)));
    xml.writeAttribute("k2", xmlNumber(k(1)));
    xml.writeAttribute("k3", xmlNumber(k(4)));
    xml.writeAttribute("p1", xmlNumber(k(2)));
    xml.writeAttribute("p2", xmlNumber(k(3)));
    xml.writeAttribute("skew", xmlNumber(calibration.getSkew()));
    xml.writeAttribute("reliable", reliable ? "1" : "0");
    // The empty element closes with the end of the document, which adds a
    // line break.
    xml.writeEndDocument();
    return text.trimmed();
}

bool OnlineCalibrationXml::matches(const Camera& camera, const DozuViD::CameraCalibration& calibration)
{
    // Only the calibration's side is normalized here. A calibration model "X 100" becomes "X100"
    // and matches an element saying "X100", but not one saying "x100".
    return normalized(QString::fromStdString(calibration.getCameraModel())) == camera.cameraModel &&
           normalized(QString::fromStdString(calibration.getLens())) == camera.lens &&
           calibration.getWidth() == camera.width && calibration.getHeight() == camera.height;
}

void OnlineCalibrationXml::apply(const Camera& camera, DozuViD::CameraCalibration& calibration)
{
    calibration.setFocals(camera.fx, camera.fy);
    calibration.setPrincipalPoint(camera.cx, camera.cy);
    calibration.setCcdWidth(camera.ccdWidth);
    // The tangential terms stand between k2 and k3; all five are plain doubles, so a swapped order
    // would compile unnoticed.
    calibration.setDistortion(camera.k1, camera.k2, camera.p1, camera.p2, camera.k3);
    if (camera.hasSkew)
        calibration.setSkew(camera.skew);
    calibration.setAutocalibrated(false);
    calibration.setUsePrecalibration(false);
    calibration.setAdjustInternalParameters(!camera.reliable);
    calibration.setAdjustRadialDistortion(!camera.reliable);
    // Read back after setDistortion, so the test sees the new values; entries 2 and 3 are p1 and
    // p2. An unreliable element with p1 = 0.001 lets tangential distortion be refined, one with
    // both at 1e-9 does not.
    const Eigen::VectorXd& d = calibration.getDistortion();
    const bool tangential = d.size() >= 4 && (std::abs(d(2)) > 1e-8 || std::abs(d(3)) > 1e-8);
    calibration.setAdjustTangentialDistortion(!camera.reliable && tangential);
}
