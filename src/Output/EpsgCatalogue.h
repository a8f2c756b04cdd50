#pragma once
// The projected coordinate systems of PROJ's EPSG database that the
// program converts: transverse Mercator (Gauss-Kruger), Lambert conformal
// conic (1SP, 2SP and their variants) and oblique Mercator systems in a
// linear unit, not deprecated, each with its code, EPSG name and ESRI
// well-known text.
#include <string>
#include <vector>

class EpsgCatalogue {
public:
    struct Entry {
        int code = 0;
        std::string name;
        std::string esriWkt;
    };

    // In the database's order; empty when PROJ's database cannot be read.
    static std::vector<Entry> projectedSystems();
};
