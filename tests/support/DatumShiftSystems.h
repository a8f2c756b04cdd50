#pragma once
// Projected systems on datums of their own, tied to WGS 84 by TOWGS84 (OGC
// well-known text 1), with a point inside each: a 3-parameter shift on WGS
// 84's ellipsoid (UTM zone 11N's parameters) and a 7-parameter one on
// Bessel's (Gauss-Kruger zone 3's).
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

} // namespace VeskTest
