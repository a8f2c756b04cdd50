/*
 * Converts points between GPS coordinates (WGS 84) and a projected coordinate system with PROJ,
 * and describes such a system for output. Both jobs start in projectedSystem(), which reads the
 * definition and gives either the projected system or the reason for refusing it. The constructor
 * builds one conversion in State, with a context of its own, and forward() and inverse() run it
 * through run() under the mutex. describe() uses no object: it works in the calling thread's
 * context and fills a Description. PROJ objects sit in Owned, so early returns free them while
 * their context still exists.
 */
#include "Output/ProjTransformation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include <proj.h>

#include "Output/EpsgCode.h"

namespace {

// Its defined axis order is latitude, longitude. The constructor has PROJ normalise that to
// longitude first, and leadsToWgs84() compares without regard to it.
constexpr const char* kGps = "EPSG:4326";

// A context of its own, quiet: PROJ's messages come back as errors.
PJ_CONTEXT* quietContext()
{
    // May be null, which the callers test. Whoever receives the context has to destroy it.
    PJ_CONTEXT* context = proj_context_create();
    if (context)
        proj_log_level(context, PJ_LOG_NONE);
    return context;
}

// The calling thread's context, made on first use and kept (with PROJ's
// database open) until the thread ends: a context serves one thread.
PJ_CONTEXT* threadContext()
{
    struct Holder {
        PJ_CONTEXT* context = quietContext();
        ~Holder()
        {
            if (context)
                proj_context_destroy(context);
        }
    };
    // Made once per thread, so describe() needs no lock. If creating the context failed, the null
    // stays for the rest of the thread, and describe() there keeps reporting that PROJ is not
    // available.
    thread_local Holder holder;
    return holder.context;
}

// Reads the context's latest error, so it has to be called right after the failing call, before
// another PROJ call changes it. The text is copied because PROJ owns the original.
std::string lastError(PJ_CONTEXT* context, const char* fallback)
{
    const int code = proj_context_errno(context);
    const char* text = code ? proj_context_errno_string(context, code) : nullptr;
    return text && *text ? std::string(text) : std::string(fallback);
}

// Frees a PJ on leaving a scope.
struct Owned {
    PJ* pj = nullptr;
    explicit Owned(PJ* p = nullptr) : pj(p) {}
    ~Owned()
    {
        if (pj)
            proj_destroy(pj);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // Destroys the old PJ before taking the new one, so p must not be the PJ already held.
    void reset(PJ* p)
    {
        if (pj)
            proj_destroy(pj);
        pj = p;
    }
    // Ownership passes to the caller, and the destructor then has nothing to free.
    PJ* release()
    {
        PJ* p = pj;
        pj = nullptr;
        return p;
    }
};

// ": give its horizontal system, EPSG:<code> (<name>)" of a compound
// system whose horizontal part is projected; empty otherwise.
std::string horizontalPart(PJ_CONTEXT* context, PJ* compound)
{
    // Component 0 of a compound system is the horizontal one. For EPSG:25832 joined with heights
    // the text becomes ": give its horizontal system, EPSG:25832 (ETRS89 / UTM zone 32N)". The
    // strings belong to horizontal, so they are copied into text before it is freed.
    Owned horizontal(proj_crs_get_sub_crs(context, compound, 0));
    if (!horizontal.pj || proj_get_type(horizontal.pj) != PJ_TYPE_PROJECTED_CRS)
        return {};
    const char* name = proj_get_name(horizontal.pj);
    const char* authority = proj_get_id_auth_name(horizontal.pj, 0);
    const char* code = proj_get_id_code(horizontal.pj, 0);
    std::string text = ": give its horizontal system";
    if (authority && code)
        text += std::string(", ") + authority + ":" + code;
    if (name)
        text += std::string(" (") + name + ")";
    return text;
}

// The projected system of a definition (a bound system's base), or null
// with the reason. A bound system (one tied to WGS 84 by its own
// transformation: TOWGS84 and the like) is left whole in bound.
PJ* projectedSystem(PJ_CONTEXT* context, const std::string& definition, std::string& error, PJ** bound = nullptr)
{
    Owned crs(proj_create(context, definition.c_str()));
    if (!crs.pj) {
        // substr(5) cuts off the prefix "EPSG:", so EPSG:99999 is reported as 99999. This relies
        // on isCodeText() accepting just texts with a prefix of that length.
        error = EpsgCode::isCodeText(definition)
                    ? "The code " + definition.substr(5) + " is not in the EPSG database."
                    : "PROJ cannot read the coordinate system: " + lastError(context, "unknown definition");
        return nullptr;
    }
    Owned whole;
    if (proj_get_type(crs.pj) == PJ_TYPE_BOUND_CRS) {
        // The base is fetched while crs still holds the bound system. release() then moves that
        // system into whole, so that reset() does not destroy it. A missing base leaves crs null,
        // which the last check reports as not projected.
        PJ* base = proj_get_source_crs(context, crs.pj);
        whole.reset(crs.release());
        crs.reset(base);
    }
    if (!whole.pj && !proj_is_crs(crs.pj)) {
        error = definition.find("+proj=") != std::string::npos
                    ? "The text defines a coordinate operation, not a coordinate system (a PROJ string names one "
                      "with +type=crs)."
                    : "The text defines a coordinate operation, not a coordinate system.";
        return nullptr;
    }
    // Tested before the general check below, which would refuse a compound system too but without
    // naming the part to use instead.
    if (crs.pj && proj_get_type(crs.pj) == PJ_TYPE_COMPOUND_CRS) {
        error = "The coordinate system is compound (a horizontal system with heights)" +
                horizontalPart(context, crs.pj) + ".";
        return nullptr;
    }
    if (!crs.pj || proj_get_type(crs.pj) != PJ_TYPE_PROJECTED_CRS) {
        error = "The coordinate system is not a projected system.";
        return nullptr;
    }
    // Written on success alone, so callers start with a null pointer and may wrap it in Owned
    // either way. A caller that passes no bound has the whole system freed here.
    if (bound)
        *bound = whole.release();
    return crs.release();
}

// The parameters of a bound system's transformation to WGS 84 as TOWGS84
// gives them (translations in metres, rotations in arc-seconds in the
// position-vector sense, scale in parts per million): 3 or 7 values, empty
// when it is of another kind (a grid).
std::vector<double> towgs84Of(PJ_CONTEXT* context, PJ* bound)
{
    Owned operation(proj_crs_get_coordoperation(context, bound));
    const char* method = nullptr;
    if (!operation.pj || !proj_coordoperation_get_method_info(context, operation.pj, &method, nullptr, nullptr) ||
        !method)
        return {};
    const std::string name = method;
    // The method names carry endings for the kind of coordinates, so a part of the name is
    // searched for instead of comparing the whole.
    const bool translations = name.find("Geocentric translations") != std::string::npos;
    const bool positionVector = name.find("Position Vector") != std::string::npos;
    const bool coordinateFrame = name.find("Coordinate Frame") != std::string::npos;
    if (!translations && !positionVector && !coordinateFrame)
        return {};
    const int count = proj_coordoperation_get_param_count(context, operation.pj);
    // Variants with further parameters, such as rates of change over time, do not fit TOWGS84 and
    // count as another kind.
    if (count != (translations ? 3 : 7))
        return {};
    std::vector<double> values(static_cast<std::size_t>(count), 0.0);
    for (int i = 0; i < count; ++i) {
        double value = 0.0, toSi = 1.0;
        if (!proj_coordoperation_get_param(context, operation.pj, i, nullptr, nullptr, nullptr, &value, nullptr,
                                           &toSi, nullptr, nullptr, nullptr, nullptr))
            return {};
        // Metres, arc-seconds and parts per million from the units given.
        constexpr double arcSecond = M_PI / 180.0 / 3600.0;
        // toSi leads to metres, radians and a plain ratio, and the divisor or factor leads on from
        // there. A rotation of one microradian gives 1e-6 / 4.848e-6 = 0.206 arc-seconds; a scale
        // of 2.5 parts per million becomes 2.5e-6 and then 2.5 again.
        values[static_cast<std::size_t>(i)] = i < 3 ? value * toSi : i < 6 ? value * toSi / arcSecond : value * toSi * 1e6;
        // The two conventions turn in opposite senses, so the sign of the rotations alone changes.
        // A zero may become -0.0, which still equals 0.0 in describe()'s test for a null shift.
        if (coordinateFrame && i >= 3 && i < 6)
            values[static_cast<std::size_t>(i)] = -values[static_cast<std::size_t>(i)];
    }
    return values;
}

// Whether a bound system's transformation leads to WGS 84; the name of the
// system it leads to when not.
bool leadsToWgs84(PJ_CONTEXT* context, PJ* bound, std::string& target)
{
    Owned hub(proj_get_target_crs(context, bound));
    Owned wgs84(proj_create(context, kGps));
    // The axis order is left out of the comparison, since a system given as longitude, latitude is
    // still WGS 84. target is written just when the answer is false, also when no target system
    // can be read.
    if (hub.pj && wgs84.pj &&
        proj_is_equivalent_to_with_ctx(context, hub.pj, wgs84.pj, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS))
        return true;
    const char* name = hub.pj ? proj_get_name(hub.pj) : nullptr;
    target = name && *name ? name : "another system";
    return false;
}

// OGC WKT 1 as GDAL writes it, on one line; empty when PROJ cannot.
std::string gdalWkt(PJ_CONTEXT* context, PJ* crs)
{
    const char* const options[] = {"MULTILINE=NO", nullptr};
    // The text belongs to crs and may go with its next export, so a copy is returned.
    const char* text = crs ? proj_as_wkt(context, crs, PJ_WKT1_GDAL, options) : nullptr;
    return text ? std::string(text) : std::string();
}

// The area of use PROJ records for a system, if any.
void areaOfUse(PJ_CONTEXT* context, PJ* crs, ProjTransformation::Description& description)
{
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    const char* name = nullptr;
    // The first area found stays: describe() asks for the system's own area before that of a
    // matching EPSG system. PROJ gives -1000 for an unknown bound, which the negated comparisons
    // reject together with NaN.
    if (description.hasArea || !crs || !proj_get_area_of_use(context, crs, &west, &south, &east, &north, &name) ||
        !(west >= -180.0) || !(south >= -90.0))
        return;
    description.hasArea = true;
    description.west = west;
    description.south = south;
    description.east = east;
    description.north = north;
    description.areaName = name ? name : "";
}

// Metres per unit of the first axis: 1 for metres, 0.3048 for international feet. 0 means that it
// could not be read, which the constructor refuses.
double axisMetres(PJ_CONTEXT* context, PJ* crs)
{
    Owned cs(proj_crs_get_coordinate_system(context, crs));
    double factor = 0.0;
    if (!cs.pj || !proj_cs_get_axis_info(context, cs.pj, 0, nullptr, nullptr, nullptr, &factor, nullptr, nullptr,
                                         nullptr))
        return 0.0;
    return factor;
}

// The EPSG system of the ESRI text's name (an alias in PROJ's database)
// whose own ESRI text is the same text: the list's systems, which PROJ's
// identification does not always find back. The name becomes the EPSG name.
int sameEsriText(PJ_CONTEXT* context, ProjTransformation::Description& description, const std::string& text)
{
    // PROJCS[" has eight characters, so the name starts at open + 8. When it is absent, the sum
    // wraps round to 7, a harmless start for find(), and the next line returns.
    const std::size_t open = text.find("PROJCS[\""), close = text.find('"', open + 8);
    if (open == std::string::npos || close == std::string::npos)
        return 0;
    const std::string name = text.substr(open + 8, close - open - 8);
    const PJ_TYPE projected = PJ_TYPE_PROJECTED_CRS;
    // The search also takes approximate names and returns at most 32 systems, so a hit proves
    // nothing yet; the comparison of the full texts below decides.
    PJ_OBJ_LIST* found = proj_create_from_name(context, "EPSG", name.c_str(), &projected, 1, 1, 32, nullptr);
    const int count = found ? proj_list_get_count(found) : 0;
    int code = 0;
    for (int i = 0; i < count && code == 0; ++i) {
        Owned candidate(proj_list_get(context, found, i));
        const char* esri = candidate.pj ? proj_as_wkt(context, candidate.pj, PJ_WKT1_ESRI, nullptr) : nullptr;
        const char* id = candidate.pj ? proj_get_id_code(candidate.pj, 0) : nullptr;
        // The texts must agree character for character, so a definition with other spacing or
        // rounding is not matched. The first match ends the loop.
        if (esri && id && text == esri) {
            code = std::atoi(id);
            if (const char* epsgName = proj_get_name(candidate.pj))
                description.name = epsgName;
            areaOfUse(context, candidate.pj, description);
        }
    }
    proj_list_destroy(found);
    return code;
}

// PROJ marks a failed coordinate with HUGE_VAL, which is infinite and so fails this test.
bool finite(const PJ_COORD& c) { return std::isfinite(c.xyz.x) && std::isfinite(c.xyz.y) && std::isfinite(c.xyz.z); }

} // namespace

// A null operation means that construction failed, and error then says why. error and metres are
// not changed after the constructor, so they are read without the lock; the mutex protects
// operation and its context, which serve one thread at a time.
struct ProjTransformation::State {
    std::mutex mutex;
    PJ_CONTEXT* context = nullptr;
    PJ* operation = nullptr;
    std::string error;
    double metres = 1.0;

    ~State()
    {
        // The operation was made in this context and has to go first.
        if (operation)
            proj_destroy(operation);
        if (context)
            proj_context_destroy(context);
    }
};

ProjTransformation::ProjTransformation(const std::string& definition) : mState(std::make_unique<State>())
{
    State& s = *mState;
    s.context = quietContext();
    if (!s.context) {
        s.error = "PROJ is not available.";
        return;
    }
    PJ* bound = nullptr;
    Owned target(projectedSystem(s.context, definition, s.error, &bound));
    // A bound system converts through its own transformation to WGS 84.
    Owned whole(bound);
    if (!target.pj)
        return;
    // The unit is read from the projected system itself, not from the bound system around it. The
    // negated comparison also refuses NaN.
    const double metres = axisMetres(s.context, target.pj);
    if (!(metres > 0.0) || !std::isfinite(metres)) {
        s.error = "The coordinate system has no linear unit.";
        return;
    }
    Owned source(proj_create(s.context, kGps));
    PJ* into = whole.pj ? whole.pj : target.pj;
    // Going into the bound system makes PROJ apply its own shift; with target alone that shift
    // would be lost. No area is given, so PROJ may keep several candidate operations and choose by
    // the point.
    Owned operation(source.pj ? proj_create_crs_to_crs_from_pj(s.context, source.pj, into, nullptr, nullptr)
                              : nullptr);
    if (!operation.pj) {
        s.error = "PROJ finds no conversion from GPS coordinates (WGS 84) into the coordinate system: " +
                  lastError(s.context, "no operation");
        return;
    }
    // Longitude, latitude in; easting, northing out.
    Owned normalised(proj_normalize_for_visualization(s.context, operation.pj));
    if (!normalised.pj) {
        s.error = "PROJ cannot order the coordinate system's axes: " + lastError(s.context, "no operation");
        return;
    }
    // Set as the last step, so ok() is true only for a conversion that passed all the checks, and
    // error is then still empty.
    s.operation = normalised.release();
    s.metres = metres;
}

ProjTransformation::~ProjTransformation() = default;

bool ProjTransformation::ok() const { return mState->operation != nullptr; }

const std::string& ProjTransformation::error() const { return mState->error; }

double ProjTransformation::metresPerUnit() const { return ok() ? mState->metres : 1.0; }

bool ProjTransformation::forward(double latitude, double longitude, double height, double& east, double& north,
                                 double& heightOut) const
{
    // The operation takes x as longitude and y as latitude, the reverse of this function's
    // parameters.
    return run(true, longitude, latitude, height, east, north, heightOut);
}

bool ProjTransformation::inverse(double east, double north, double height, double& latitude, double& longitude,
                                 double& heightOut) const
{
    // The results come back in the same order, so outX is the longitude and outY the latitude.
    return run(false, east, north, height, longitude, latitude, heightOut);
}

bool ProjTransformation::run(bool forward, double x, double y, double z, double& outX, double& outY,
                             double& outZ) const
{
    // After a failure the outputs are NaN, not old values. The inputs were passed by value, so a
    // caller may use the same variables for both.
    outX = outY = outZ = std::numeric_limits<double>::quiet_NaN();
    if (!ok())
        return false;
    std::lock_guard<std::mutex> lock(mState->mutex);
    // The error number stays set until it is reset; without this, one point outside the system's
    // reach would make the following good ones fail too.
    proj_errno_reset(mState->operation);
    // The fourth value is the time, which is not used here and passed as 0.
    const PJ_COORD out = proj_trans(mState->operation, forward ? PJ_FWD : PJ_INV, proj_coord(x, y, z, 0.0));
    if (proj_errno(mState->operation) != 0 || !finite(out) || out.xyz.x == HUGE_VAL)
        return false;
    outX = out.xyz.x;
    outY = out.xyz.y;
    outZ = out.xyz.z;
    return true;
}

bool ProjTransformation::describe(const std::string& definition, Description& description, std::string& error,
                                  bool identify)
{
    // Clears what an earlier call left, such as hasArea, which would keep areaOfUse() from storing
    // the new area. error is written on failure alone.
    description = Description();
    PJ_CONTEXT* context = threadContext();
    if (!context) {
        error = "PROJ is not available.";
        return false;
    }
    PJ* bound = nullptr;
    Owned crs(projectedSystem(context, definition, error, &bound));
    Owned whole(bound);
    if (!crs.pj)
        return false;
    // Text, name, method and area come from the projected system even when the definition is
    // bound; the shift is reported separately.
    const char* esri = proj_as_wkt(context, crs.pj, PJ_WKT1_ESRI, nullptr);
    if (!esri) {
        error = "PROJ cannot write the coordinate system as ESRI well-known text: " + lastError(context, "unsupported");
        return false;
    }
    description.esriWkt = esri;
    if (const char* name = proj_get_name(crs.pj))
        description.name = name;
    Owned conversion(proj_crs_get_coordoperation(context, crs.pj));
    const char* method = nullptr;
    if (conversion.pj && proj_coordoperation_get_method_info(context, conversion.pj, &method, nullptr, nullptr) &&
        method)
        description.method = method;
    bool shiftToWgs84 = false;
    if (whole.pj) {
        description.bound = true;
        shiftToWgs84 = leadsToWgs84(context, whole.pj, description.shiftTarget);
        if (shiftToWgs84)
            description.towgs84 = towgs84Of(context, whole.pj);
        // TOWGS84 with all zeros changes nothing, so the system may still be matched with EPSG.
        // One non-zero value, a grid or a target other than WGS 84 turns identification off.
        const bool null = !description.towgs84.empty() &&
                          std::all_of(description.towgs84.begin(), description.towgs84.end(),
                                      [](double v) { return v == 0.0; });
        // A datum of its own is no EPSG system, whatever its base matches.
        identify = identify && null;
    }
    // A shift of a kind WKT 1 cannot hold leaves the base system's text.
    description.ogcWkt = shiftToWgs84 ? gdalWkt(context, whole.pj) : std::string();
    // Also the normal way for a system that is not bound.
    if (description.ogcWkt.empty())
        description.ogcWkt = gdalWkt(context, crs.pj);
    areaOfUse(context, crs.pj, description);
    const char* authority = proj_get_id_auth_name(crs.pj, 0);
    const char* code = proj_get_id_code(crs.pj, 0);
    if (authority && code && std::string(authority) == "EPSG") {
        // A code in the definition counts even without identify, except for a bound system, where
        // it names the base alone and is given only when the shift is null and identification was
        // asked for.
        description.epsgCode = whole.pj && !identify ? 0 : std::atoi(code);
    } else if (identify) {
        int* confidence = nullptr;
        PJ_OBJ_LIST* found = proj_identify(context, crs.pj, "EPSG", nullptr, &confidence);
        const int count = found ? proj_list_get_count(found) : 0;
        for (int i = 0; i < count && description.epsgCode == 0; ++i) {
            // confidence runs parallel to the list. 100 is PROJ's full certainty; a candidate at
            // 90 or 70 is passed over, as a wrong code would be worse than none.
            if (confidence[i] < 100)
                continue;
            Owned candidate(proj_list_get(context, found, i));
            const char* id = candidate.pj ? proj_get_id_code(candidate.pj, 0) : nullptr;
            if (id) {
                description.epsgCode = std::atoi(id);
                // The EPSG name replaces the one from the definition, while the area is taken over
                // just when the definition had none.
                if (const char* name = proj_get_name(candidate.pj))
                    description.name = name;
                areaOfUse(context, candidate.pj, description);
            }
        }
        proj_int_list_destroy(confidence);
        proj_list_destroy(found);
        // The last attempt compares the definition as it was given, so it can succeed only when
        // that is ESRI text itself.
        if (description.epsgCode == 0 && !whole.pj)
            description.epsgCode = sameEsriText(context, description, definition);
    }
    return true;
}
