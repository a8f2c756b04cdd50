#pragma once
// The project's coordinate system as a user names it and as the files name
// it. The document keeps the system as ESRI well-known text (empty: local
// coordinates, no system).
//
// A user may give the system as "EPSG:<code>" or the code alone (any
// projected system of PROJ's EPSG database of the supported projections),
// as well-known text PROJ reads of a supported projection, or as "local"
// (or nothing) for local coordinates. Anything else is refused with a
// message that names what was given and why.
#include <utility>
#include <vector>

#include <QString>

class ProjectCoordinateSystem {
public:
    // The system's well-known text into wkt (empty for local coordinates);
    // false with the reason in error, wkt untouched.
    static bool fromUserText(const QString& text, QString& wkt, QString& error);

    // The EPSG code of the system, 0 when it has none we are sure of.
    static int epsgCode(const QString& wkt);
    // How the system is shown: "WGS 84 / UTM zone 11N (EPSG:32611)", the
    // display name of another system, "Local coordinates" without one.
    static QString displayName(const QString& wkt);
    // The project's unit of measurement in a projected system: "m" or "ft"
    // for a unit of metres or feet, else the unit's name; empty for local
    // coordinates or a system without a linear unit.
    static QString unitText(const QString& wkt);
    // The same for the name of a projected system's UNIT.
    static QString unitTextOfName(const QString& name);
    // The warning when some of the positions (latitude, longitude in
    // degrees, WGS 84; what names them: "camera positions") lie outside the
    // system's area of use as PROJ records it, naming the area and its
    // bounds; empty when all lie inside or PROJ records no area.
    static QString areaWarning(const QString& wkt, const std::vector<std::pair<double, double>>& positions,
                               const QString& what);
    // The warning, naming the system, when the files for other programs
    // can hold no datum shift of the system's own (WktParser::
    // unwrittenShift); empty otherwise.
    static QString shiftWarning(const QString& wkt);
};
