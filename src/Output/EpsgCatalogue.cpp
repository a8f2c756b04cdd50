/*
 * Lists EPSG projected systems from PROJ by filtering in stages, cheapest first: the method name
 * in the listing, then the coordinate system's type and unit, then whether WktParser supports the
 * ESRI text PROJ exports. An entry that fails a stage is skipped without ending the walk. PROJ
 * objects are released by hand, so the text is copied into the entry before its system is
 * destroyed.
 */
#include "Output/EpsgCatalogue.h"

#include <cstdlib>

#include <proj.h>

#include "Output/WktParser.h"

namespace {

// Matches by substring, so a longer method name such as "Lambert Conic Conformal (2SP)" passes
// too.
bool convertedMethod(const std::string& method)
{
    for (const char* kind : {"Transverse Mercator", "Lambert Conic Conformal", "Hotine Oblique Mercator"})
        if (method.find(kind) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::vector<EpsgCatalogue::Entry> EpsgCatalogue::projectedSystems()
{
    std::vector<Entry> entries;
    PJ_CONTEXT* context = proj_context_create();
    if (!context)
        return entries;
    proj_log_level(context, PJ_LOG_NONE);
    PROJ_CRS_LIST_PARAMETERS* parameters = proj_get_crs_list_parameters_create();
    const PJ_TYPE projected = PJ_TYPE_PROJECTED_CRS;
    parameters->types = &projected;
    parameters->typesCount = 1;
    parameters->allow_deprecated = 0;
    int count = 0;
    PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(context, "EPSG", parameters, &count);
    for (int i = 0; list && i < count; ++i) {
        const PROJ_CRS_INFO* info = list[i];
        if (!info->projection_method_name || !convertedMethod(info->projection_method_name) || info->deprecated)
            continue;
        PJ* crs = proj_create_from_database(context, "EPSG", info->code, PJ_CATEGORY_CRS, 0, nullptr);
        if (!crs)
            continue;
        PJ* cs = proj_crs_get_coordinate_system(context, crs);
        double factor = 0.0;
        // The factor starts at 0 and is filled from the first axis, so a system whose axis cannot
        // be read fails the last test.
        const bool linear = cs && proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, nullptr, &factor, nullptr,
                                                         nullptr, nullptr) &&
                            proj_cs_get_type(context, cs) == PJ_CS_TYPE_CARTESIAN && factor > 0.0;
        const char* esri = linear ? proj_as_wkt(context, crs, PJ_WKT1_ESRI, nullptr) : nullptr;
        if (esri) {
            Entry entry{std::atoi(info->code), info->name ? info->name : "", esri};
            WktParser parsed(entry.esriWkt);
            // atoi gives 0 for a code that does not begin with a number, which this test drops.
            if (entry.code > 0 && parsed.isSupportedProjection())
                entries.push_back(std::move(entry));
        }
        if (cs)
            proj_destroy(cs);
        proj_destroy(crs);
    }
    proj_crs_info_list_destroy(list);
    proj_get_crs_list_parameters_destroy(parameters);
    proj_context_destroy(context);
    return entries;
}
