#pragma once
// A projected coordinate system read from ESRI well-known text (the one-line
// text of a ".prj" file: PROJCS holding GEOGCS, PROJECTION, PARAMETERs and
// UNIT), kept as plain fields, with conversions between latitude/longitude
// and projected coordinates through GeographicLib.
//
// Three states: parsed (a PROJCS was read), ERROR (the text failed
// validation; name and projection read "ERROR") and empty (valid text
// without PROJCS). Text outside the accepted form is read without reading
// past its end; what it yields may be partly filled.
//
// Supported: transverse Mercator (and Gauss-Kruger), northings counted from
// Latitude_Of_Origin, and Lambert conformal conic with one standard parallel
// (Latitude_Of_Origin, scale Scale_Factor) or two (Standard_Parallel_1 and
// _2 when they differ). Projected values are in the system's linear unit,
// false easting and northing as written. No datum shift is applied.
// A value type; any thread may use its own instance.
#include <map>
#include <string>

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

    // The ERROR state (the empty text).
    WktParser();
    explicit WktParser(const std::string& text);

    const std::string& name() const { return mName; }
    const std::string& displayName() const { return mDisplayName; }
    const std::string& projection() const { return mProjection; }
    // The last UNIT of the PROJCS (its linear unit), name to metres per unit.
    const std::map<std::string, double>& units() const { return mUnits; }
    const std::map<std::string, double>& parameters() const { return mParameters; }
    const GeographicSystem& geographicSystem() const { return mGeographicSystem; }
    const std::string& wkt() const { return mWkt; }

    // The parameter's value; absent: 0.996 for "Scale_Factor", else 0.
    double parameter(const std::string& name) const;
    // The metres of one projected unit: the unit's value when positive and
    // finite, else 1.
    double linearUnit() const;

    // Whether the conversions can be trusted; check before converting.
    bool isSupportedProjection() const;

    // In: first latitude, second longitude (degrees). Out: first easting,
    // second northing. Another projection than the supported ones logs
    // "Projection not supported. Assuming Transverse Mercator. " and is
    // computed as transverse Mercator. Parameters the projection library
    // refuses give NaN.
    void geographicToProjected(double& first, double& second) const;
    // In: first easting, second northing. Out: first latitude, second
    // longitude (degrees); fallback and failures as above.
    void projectedToGeographic(double& first, double& second) const;

private:
    void parse(const std::string& text);

    std::string mName;
    std::string mDisplayName;
    std::string mProjection;
    std::map<std::string, double> mUnits;
    std::map<std::string, double> mParameters;
    GeographicSystem mGeographicSystem;
    std::string mWkt;
};
