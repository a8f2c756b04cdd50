#pragma once
// Projected systems on datums of their own, tied to WGS 84 by TOWGS84 (OGC
// well-known text 1), with a point inside each: a 3-parameter shift on WGS
// 84's ellipsoid (UTM zone 11N's parameters) and a 7-parameter one on
// Bessel's (Gauss-Kruger zone 3's); and a system bound to another system
// than WGS 84.
#include <string>
#include <vector>

namespace VeskTest {

struct DatumShiftSystem {
    const char* what;
    std::string wkt;
    std::vector<double> towgs84;
    double lat, lon, h;
};

inline std::vector<DatumShiftSystem> datumShiftSystems()
{
    return {
        {"UTM 11N, TOWGS84 with 3 parameters",
         "PROJCS[\"UTM 11N on a custom datum\",GEOGCS[\"Custom\",DATUM[\"Custom_Datum\",SPHEROID[\"WGS 84\","
         "6378137,298.257223563],TOWGS84[100,200,300,0,0,0,0]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\","
         "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],"
         "PARAMETER[\"central_meridian\",-117],PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\","
         "500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]",
         {100, 200, 300, 0, 0, 0, 0},
         34.05,
         -117.2,
         1040.0},
        {"Gauss-Kruger zone 3, TOWGS84 with 7 parameters",
         "PROJCS[\"GK 3 on a shifted Bessel datum\",GEOGCS[\"Shifted Bessel\",DATUM[\"Shifted_Bessel\","
         "SPHEROID[\"Bessel 1841\",6377397.155,299.1528128],TOWGS84[598.1,73.7,418.2,0.202,0.045,-2.455,6.7]],"
         "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
         "PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",9],PARAMETER[\"scale_factor\",1],"
         "PARAMETER[\"false_easting\",3500000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]",
         {598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7},
         48.78,
         9.18,
         300.0},
    };
}

// The first system's projection on a datum of its own, bound by a
// 3-parameter shift (-87, -98, -121) to another geographic system than
// WGS 84 (WKT2 BOUNDCRS): NAD27 or ETRS89, by name.
inline std::string boundToAnotherSystem(const std::string& target)
{
    const std::string geographic =
        target == "NAD27"
            ? "GEOGCRS[\"NAD27\",DATUM[\"North American Datum 1927\",ELLIPSOID[\"Clarke 1866\",6378206.4,"
              "294.978698213898,LENGTHUNIT[\"metre\",1]]],"
            : "GEOGCRS[\"ETRS89\",DATUM[\"European Terrestrial Reference System 1989\",ELLIPSOID[\"GRS 1980\","
              "6378137,298.257222101,LENGTHUNIT[\"metre\",1]]],";
    const std::string id = target == "NAD27" ? "4267" : "4258";
    const std::string degree = "ANGLEUNIT[\"degree\",0.0174532925199433]";
    return "BOUNDCRS[SOURCECRS[PROJCRS[\"UTM 11N on a custom datum\",BASEGEOGCRS[\"Custom\",DATUM[\"Custom_Datum\","
           "ELLIPSOID[\"WGS 84\",6378137,298.257223563,LENGTHUNIT[\"metre\",1]]],PRIMEM[\"Greenwich\",0," +
           degree + "]],CONVERSION[\"UTM zone 11N\",METHOD[\"Transverse Mercator\",ID[\"EPSG\",9807]],"
           "PARAMETER[\"Latitude of natural origin\",0," + degree + "],PARAMETER[\"Longitude of natural origin\",-117," +
           degree + "],PARAMETER[\"Scale factor at natural origin\",0.9996,SCALEUNIT[\"unity\",1]],"
           "PARAMETER[\"False easting\",500000,LENGTHUNIT[\"metre\",1]],PARAMETER[\"False northing\",0,"
           "LENGTHUNIT[\"metre\",1]]],CS[Cartesian,2],AXIS[\"(E)\",east,ORDER[1],LENGTHUNIT[\"metre\",1]],"
           "AXIS[\"(N)\",north,ORDER[2],LENGTHUNIT[\"metre\",1]]]],TARGETCRS[" + geographic +
           "PRIMEM[\"Greenwich\",0," + degree + "],CS[ellipsoidal,2],AXIS[\"latitude\",north,ORDER[1]," + degree +
           "],AXIS[\"longitude\",east,ORDER[2]," + degree + "],ID[\"EPSG\"," + id +
           "]]],ABRIDGEDTRANSFORMATION[\"Custom to " + target +
           "\",METHOD[\"Geocentric translations (geog2D domain)\",ID[\"EPSG\",9603]],"
           "PARAMETER[\"X-axis translation\",-87,ID[\"EPSG\",8605]],PARAMETER[\"Y-axis translation\",-98,"
           "ID[\"EPSG\",8606]],PARAMETER[\"Z-axis translation\",-121,ID[\"EPSG\",8607]]]]";
}

} // namespace VeskTest
