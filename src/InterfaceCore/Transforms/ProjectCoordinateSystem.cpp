/*
 * Turns what a user types into stored well-known text, and derives from that text the code, name,
 * unit and warnings to show. Functions that need the system parse the text afresh with WktParser,
 * so nothing is cached or shared. Empty text stands for local coordinates and is answered before
 * any parser is built.
 */
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"

#include <cmath>

#include <QCoreApplication>
#include <QRegularExpression>

#include "Output/EpsgCode.h"
#include "Output/WktParser.h"

namespace {

QString systemTr(const char* text) { return QCoreApplication::translate("ProjectCoordinateSystem", text); }

// The given text shortened for a message.
QString quoted(const QString& text)
{
    // Line breaks and runs of spaces are collapsed first, so well-known text on several lines fits
    // in one message. Beyond 80 characters the first 77 and three dots remain, 80 in all.
    const QString simple = text.simplified();
    return "\"" + (simple.size() > 80 ? simple.left(77) + "..." : simple) + "\"";
}

} // namespace

bool ProjectCoordinateSystem::fromUserText(const QString& text, QString& wkt, QString& error)
{
    const QString given = text.trimmed();
    if (given.isEmpty() || given.compare("local", Qt::CaseInsensitive) == 0) {
        wkt.clear();
        return true;
    }
    // Takes "32611", "EPSG:32611" and "epsg: 32611". "EPSG 32611" without the colon does not match
    // and goes to the parser as typed.
    static const QRegularExpression code("^(?:EPSG:)?\\s*([0-9]+)$", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = code.match(given);
    const std::string definition =
        match.hasMatch() ? "EPSG:" + match.captured(1).toStdString() : given.toStdString();
    const WktParser system(definition);
    std::string reason;
    // The outputs are set only after this test, so a refused text leaves wkt as it was.
    if (!system.canConvert(&reason)) {
        error = (match.hasMatch() ? systemTr("The coordinate system EPSG:%1 cannot be used: %2")
                                        .arg(match.captured(1), QString::fromStdString(reason))
                                  : systemTr("The coordinate system %1 cannot be used: %2")
                                        .arg(quoted(given), QString::fromStdString(reason)));
        return false;
    }
    // The parser's own text is kept and not the user's, so a code and a definition end up in the
    // same form.
    wkt = QString::fromStdString(system.wkt());
    return true;
}

int ProjectCoordinateSystem::epsgCode(const QString& wkt)
{
    return wkt.isEmpty() ? 0 : EpsgCode::of(WktParser(wkt.toStdString()));
}

QString ProjectCoordinateSystem::displayName(const QString& wkt)
{
    if (wkt.trimmed().isEmpty())
        return systemTr("Local coordinates");
    const WktParser system(wkt.toStdString());
    std::string citation;
    // The code is tried first, so a system that has one shows its citation even if its projection
    // is not supported.
    if (const int code = EpsgCode::of(system, &citation))
        return QString("%1 (EPSG:%2)").arg(QString::fromStdString(citation)).arg(code);
    if (!system.isSupportedProjection())
        return systemTr("Unsupported coordinate system");
    return QString::fromStdString(system.displayName());
}

// Matches part of the name in any case, so "US survey foot" and "Foot" both read "ft". The result
// is a label and does not tell foot lengths apart, so it must not be used to convert.
QString ProjectCoordinateSystem::unitTextOfName(const QString& name)
{
    if (name.contains("Meter", Qt::CaseInsensitive) || name.contains("Metre", Qt::CaseInsensitive))
        return QStringLiteral("m");
    if (name.contains("Foot", Qt::CaseInsensitive) || name.contains("Feet", Qt::CaseInsensitive))
        return QStringLiteral("ft");
    return name;
}

QString ProjectCoordinateSystem::unitText(const QString& wkt)
{
    if (wkt.trimmed().isEmpty())
        return QString();
    const WktParser system(wkt.toStdString());
    // The test for an empty list also guards the access to the first unit below.
    if (!system.isSupportedProjection() || system.units().empty())
        return QString();
    return unitTextOfName(QString::fromStdString(system.units().begin()->first));
}

QString ProjectCoordinateSystem::areaWarning(const QString& wkt, const std::vector<std::pair<double, double>>& positions,
                                             const QString& what)
{
    if (wkt.trimmed().isEmpty() || positions.empty())
        return QString();
    const WktParser::AreaOfUse area = WktParser(wkt.toStdString()).areaOfUse();
    // Without a recorded area nothing can be said about the positions, so there is no warning.
    if (!area.known)
        return QString();
    std::size_t outside = 0;
    for (const auto& [latitude, longitude] : positions)
        if (!area.contains(latitude, longitude))
            ++outside;
    if (outside == 0)
        return QString();
    const auto degrees = [](double value) { return QString::number(value, 'f', 2); };
    QString name = QString::fromStdString(area.name).trimmed();
    // One closing full stop is dropped because the name is placed in the middle of a sentence.
    if (name.endsWith('.'))
        name.chop(1);
    return systemTr("%1 of %2 %3 lie outside the area of use of %4 (%5: longitude %6 to %7, latitude %8 to %9 "
                    "degrees): coordinates there are far from true.")
        .arg(outside)
        .arg(positions.size())
        .arg(what, displayName(wkt), name.isEmpty() ? systemTr("no name") : name,
             degrees(area.west), degrees(area.east), degrees(area.south), degrees(area.north));
}

QString ProjectCoordinateSystem::shiftWarning(const QString& wkt)
{
    if (wkt.trimmed().isEmpty())
        return QString();
    const std::string unwritten = WktParser(wkt.toStdString()).unwrittenShift();
    // The parser's text explains the shift but is put after the system's name, so the user sees
    // which system is meant.
    return unwritten.empty() ? QString() : displayName(wkt) + ": " + QString::fromStdString(unwritten);
}
