#pragma once
// The conversion between GPS coordinates (WGS 84 latitude, longitude and
// height, EPSG:4326) and one projected coordinate system, through PROJ with
// the transformation PROJ chooses for the point (datum shifts included).
// Projected coordinates come as easting, northing whatever the system's
// axis order, in the system's linear unit; heights pass through as PROJ
// gives them (metres). A definition PROJ cannot read or convert leaves
// ok() false with the reason in error().
//
// A definition bound to WGS 84 by its own transformation (WKT with TOWGS84,
// a WKT2 BOUNDCRS, a PROJ string with +towgs84) converts through that
// transformation, as PROJ's cs2cs does with the same text.
//
// One object may be used from several threads: its calls are serialised
// (it has a PROJ context of its own). describe() works in the calling
// thread's context, made once per thread.
#include <memory>
#include <string>
#include <vector>

class ProjTransformation {
public:
    // definition: "EPSG:<code>" or well-known text in any form PROJ reads.
    explicit ProjTransformation(const std::string& definition);
    ~ProjTransformation();
    ProjTransformation(const ProjTransformation&) = delete;
    ProjTransformation& operator=(const ProjTransformation&) = delete;

    bool ok() const;
    const std::string& error() const;
    // Metres of one unit of the projected axes (1 when not ok).
    double metresPerUnit() const;

    // False (outputs NaN) when not ok or PROJ cannot convert the point.
    bool forward(double latitude, double longitude, double height, double& east, double& north,
                 double& heightOut) const;
    bool inverse(double east, double north, double height, double& latitude, double& longitude,
                 double& heightOut) const;

    // The projected system's ESRI well-known text (a bound system's base,
    // without its datum shift), its EPSG code (0 when it has none PROJ is
    // sure of; always 0 for a system with a datum shift of its own) and
    // name; whether the definition is bound and the shift's TOWGS84 values
    // (3 or 7; empty for another kind of transformation, or a shift to
    // another system than WGS 84, whose name is shiftTarget); OGC WKT 1 as
    // GDAL writes it (with TOWGS84; a shift to another system left out);
    // the area of use PROJ records (the system's or its identified EPSG
    // system's), degrees. False with the reason in error when PROJ cannot
    // read the definition as a projected system ("not in the EPSG
    // database" for an unknown code).
    struct Description {
        std::string esriWkt;
        int epsgCode = 0;
        std::string name;
        std::string method;
        bool bound = false;
        std::vector<double> towgs84;
        std::string shiftTarget;
        std::string ogcWkt;
        bool hasArea = false;
        double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
        std::string areaName;
    };
    static bool describe(const std::string& definition, Description& description, std::string& error,
                         bool identify = true);

private:
    // In: longitude, latitude, height (forward) or easting, northing,
    // height; out the other side.
    bool run(bool forward, double x, double y, double z, double& outX, double& outY, double& outZ) const;

    struct State;
    std::unique_ptr<State> mState;
};
