#pragma once
// A projected coordinate system read from ESRI well-known text (the one-line
// text of a ".prj" file: PROJCS holding GEOGCS, PROJECTION, PARAMETERs and
// UNIT), kept as plain fields, with conversions between GPS latitude and
// longitude (WGS 84) and projected coordinates through PROJ, datum shift
// included (ProjTransformation). "EPSG:<code>" and well-known text in
// another form PROJ reads (WKT2, OGC WKT with authorities, PROJJSON, PROJ
// strings) are read through PROJ and kept as their ESRI text; a system
// bound to WGS 84 by a datum shift of its own (TOWGS84 and the like), which
// ESRI text cannot hold, keeps the definition given as wkt(), its fields
// read from its base system's ESRI text, and converts through it.
//
// Three states: parsed (a PROJCS was read), ERROR (the text failed
// validation; name and projection read "ERROR") and empty (valid text
// without PROJCS). Text outside the accepted form is read without reading
// past its end; what it yields may be partly filled.
//
// Supported: transverse Mercator (and Gauss-Kruger), Lambert conformal
// conic and oblique Mercator, as PROJ computes them. Projected values are
// in the system's linear unit. A value type; copies share the conversion,
// which any thread may use.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Output/ProjTransformation.h"

class WktParser {
public:
    class Spheroid {
    public:
        const std::string& name() const { return mName; }
        double semiMajorAxis() const { return mSemiMajorAxis; }
        double inverseFlattening() const { return mInverseFlattening; }

    private:
        friend class WktParser;
        std::string mName = "Error";
        double mSemiMajorAxis = 1.0;
        double mInverseFlattening = 1.0;
    };
    class Datum {
    public:
        const std::string& name() const { return mName; }
        const Spheroid& spheroid() const { return mSpheroid; }

    private:
        friend class WktParser;
        std::string mName = "Error";
        Spheroid mSpheroid;
    };
    class GeographicSystem {
    public:
        const std::string& name() const { return mName; }
        const std::string& primeMeridianName() const { return mPrimeMeridianName; }
        const Datum& datum() const { return mDatum; }

    private:
        friend class WktParser;
        std::string mName = "Error";
        std::string mPrimeMeridianName;
        Datum mDatum;
    };

    // Where PROJ says a system is meant to be used (degrees, WGS 84); not
    // known for a system PROJ records none for.
    struct AreaOfUse {
        bool known = false;
        double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
        std::string name;
        // True when not known; a box across the antimeridian has west > east.
        bool contains(double latitude, double longitude) const;
    };

    // The ERROR state (the empty text).
    WktParser();
    explicit WktParser(const std::string& text);
    ~WktParser();
    WktParser(const WktParser&);
    WktParser& operator=(const WktParser&);

    const std::string& name() const { return mName; }
    const std::string& displayName() const { return mDisplayName; }
    const std::string& projection() const { return mProjection; }
    // The last UNIT of the PROJCS (its linear unit), name to metres per unit.
    const std::map<std::string, double>& units() const { return mUnits; }
    const std::map<std::string, double>& parameters() const { return mParameters; }
    const GeographicSystem& geographicSystem() const { return mGeographicSystem; }
    const std::string& wkt() const { return mWkt; }

    // The parameter's value, 0 when absent (parameters() holds those given).
    double parameter(const std::string& name) const;
    // The metres of one projected unit: the unit's value when positive and
    // finite, else 1.
    double linearUnit() const;

    // Whether the text holds a system of the supported projections (a
    // check of the fields, without PROJ).
    bool isSupportedProjection() const;
    // Whether PROJ converts GPS positions into the system; why not in
    // reason.
    bool canConvert(std::string* reason = nullptr) const;

    // Whether the system carries a datum shift of its own, and the shift
    // to WGS 84 as TOWGS84 values (3 or 7; empty for another kind, or for a
    // shift to another system).
    bool hasDatumShift() const { return mBound; }
    const std::vector<double>& towgs84() const { return mTowgs84; }
    // The system as other programs read it, whatever form it was given in:
    // ESRI text for a ".prj" file (a shift to WGS 84 as TOWGS84 in its
    // DATUM, where GDAL reads it) and OGC WKT 1 as GDAL writes it (with
    // TOWGS84) for the LAS and E57 records. Empty for a system that is not
    // supported.
    std::string esriText() const;
    std::string ogcText() const;
    // Why the system's own datum shift is in none of those texts nor the
    // GeoTIFF keys (it leads to another system than WGS 84, or is not of
    // TOWGS84's kind); empty when there is none or it is written.
    std::string unwrittenShift() const;
    AreaOfUse areaOfUse() const;

    // The EPSG code (given, or identified through PROJ once), 0 for none.
    int epsgCode() const;
    // The EPSG name ("NAD83 / California zone 6 (ftUS)"), empty for none.
    std::string epsgName() const;
    // A listed system's code and EPSG name, which becomes its display name.
    void setEpsg(int code, const std::string& name);

    // In: first latitude, second longitude (degrees, WGS 84). Out: first
    // easting, second northing. A system not supported, or a point PROJ
    // cannot convert, gives NaN.
    void geographicToProjected(double& first, double& second) const;
    // In: first easting, second northing. Out: first latitude, second
    // longitude (degrees); failures as above.
    void projectedToGeographic(double& first, double& second) const;
    // The same with the height: metres above the WGS 84 ellipsoid on the
    // geographic side, the system's linear unit on the projected side.
    void geographicToProjected(double& first, double& second, double& height) const;
    void projectedToGeographic(double& first, double& second, double& height) const;

private:
    void parse(const std::string& text);
    std::shared_ptr<const ProjTransformation> transformation() const;
    void setArea(const ProjTransformation::Description& description);

    std::string mName;
    std::string mDisplayName;
    std::string mProjection;
    std::map<std::string, double> mUnits;
    std::map<std::string, double> mParameters;
    GeographicSystem mGeographicSystem;
    std::string mWkt;
    // -1: not known yet (looked up through PROJ on request).
    int mEpsgCode = -1;
    std::string mEpsgName;
    // Why PROJ could not read the text given (EPSG code or other WKT).
    std::string mReadError;
    bool mBound = false;
    std::vector<double> mTowgs84;
    // A bound system's texts for other programs, and what leaves its shift out.
    std::string mEsriText;
    std::string mOgcText;
    std::string mUnwrittenShift;
    AreaOfUse mArea;
    mutable std::shared_ptr<const ProjTransformation> mTransformation;
};
