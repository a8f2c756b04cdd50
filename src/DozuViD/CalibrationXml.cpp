/*
 * Writes camera calibrations to an XML file and reads them back. Writer and reader share one set
 * of attribute names, and the two number helpers keep the text independent of the user's locale.
 * Writing builds the whole document in memory and hands it to the file writer as the last step, so
 * an earlier failure leaves the target file untouched. Reading appends to the caller's list and
 * turns absent or unreadable attributes into empty strings or zeros.
 */
#include "DozuViD/CalibrationXml.h"

#include "DozuViD/CameraCalibration.h"
#include "Platform/Xml.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace DozuViD {

std::string formatXmlDouble(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(12);
    s << value;
    return s.str();
}

double parseXmlDouble(const char* text)
{
    if (!text)
        return 0;
    // std::from_chars accepts neither leading white space nor a plus sign, so both are skipped by
    // hand. The plus stays in "+-5", which then fails to parse and gives 0.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    if (*p == '+' && p[1] != '-')
        ++p;
    const char* end = p;
    while (*end)
        ++end;
    double value = 0;
    // Parsing stops at the first character that does not fit, so "12.5mm" gives 12.5. The words
    // inf and nan do parse, hence the separate finiteness test.
    const auto r = std::from_chars(p, end, value);
    if (r.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

bool writeToXml(const std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations, const std::string& path)
{
    Platform::XmlDocument doc;
    Platform::XmlElement root = doc.appendChild("calibrations");
    if (!root) {
        VeskCore::logLine("writeToXml: failed to create main node");
        return false;
    }
    for (const auto& c : calibrations) {
        Platform::XmlElement camera = root.appendChild("camera");
        // A null entry aborts the whole write; it is not skipped.
        if (!camera || !c) {
            VeskCore::logLine("writeToXml: failed to create camera node");
            return false;
        }
        const Eigen::VectorXd& d = c->getDistortion();
        camera.setAttribute("cameraMaker", c->getCameraMaker());
        camera.setAttribute("cameraModel", c->getCameraModel());
        camera.setAttribute("lense", c->getLens());
        camera.setAttribute("ccdwidth", formatXmlDouble(c->getCcdWidth()));
        camera.setAttribute("w", std::to_string(static_cast<unsigned>(c->getWidth())));
        camera.setAttribute("h", std::to_string(static_cast<unsigned>(c->getHeight())));
        camera.setAttribute("fx", formatXmlDouble(c->getFocals()(0)));
        camera.setAttribute("fy", formatXmlDouble(c->getFocals()(1)));
        camera.setAttribute("cx", formatXmlDouble(c->getPrincipalPoint()(0)));
        camera.setAttribute("cy", formatXmlDouble(c->getPrincipalPoint()(1)));
        static const char* const names[5] = {"k1", "k2", "p1", "p2", "k3"};
        // A distortion vector with fewer than five coefficients is padded with zeros.
        for (int i = 0; i < 5; ++i)
            camera.setAttribute(names[i], formatXmlDouble(i < d.size() ? d(i) : 0.0));
        camera.setAttribute("skew", formatXmlDouble(c->getSkew()));
    }
    const std::string text = doc.toString();
    return VeskCore::AtomicOutputFile::writeFile(path, text.data(), text.size());
}

bool readFromXml(std::vector<VeskCore::Pointer0<CameraCalibration>>& calibrations, const std::string& path)
{
    Platform::XmlDocument doc;
    Platform::XmlError error;
    if (!doc.loadFile(path, &error)) {
        VeskCore::logLine("XML Parsing error inside file '", path, "'. ", error.description, " At line ",
                          error.line, ", column ", error.column, ".");
        return false;
    }
    Platform::XmlElement root = doc.firstChild();
    if (!root || root.name() != "calibrations") {
        VeskCore::logLine("XML Parsing error inside file '", path, "'. First Tag should be 'calibrations'.");
        return false;
    }
    // An empty root counts as failure, without a log line. A root with children but no "camera"
    // among them succeeds and appends nothing.
    if (root.childCount() == 0)
        return false;
    const int count = root.childCount("camera");
    for (int i = 0; i < count; ++i) {
        const Platform::XmlElement camera = root.child("camera", i);
        VeskCore::Pointer0<CameraCalibration> c(new CameraCalibration);
        calibrations.push_back(c);
        auto text = [&camera](const char* name) {
            const char* value = camera.attribute(name);
            return std::string(value ? value : "");
        };
        auto number = [&camera](const char* name) { return parseXmlDouble(camera.attribute(name)); };
        auto size = [&number](const char* name) {
            // The range is tested before the cast because converting an out-of-range double to an
            // integer is undefined. "4000.9" gives 4000 and "3000000000" gives 0.
            const double v = std::trunc(number(name));
            return v >= -2147483648.0 && v <= 2147483647.0 ? static_cast<std::int32_t>(v) : 0;
        };
        c->setCameraMaker(text("cameraMaker"));
        c->setCameraModel(text("cameraModel"));
        c->setLens(text("lense"));
        c->setCcdWidth(number("ccdwidth"));
        c->setWidth(size("w"));
        c->setHeight(size("h"));
        c->setFocals(number("fx"), number("fy"));
        c->setPrincipalPoint(number("cx"), number("cy"));
        c->setDistortion(number("k1"), number("k2"), number("p1"), number("p2"), number("k3"));
        c->setSkew(number("skew"));
    }
    return true;
}

} // namespace DozuViD
