#pragma once
// The EPSG code of a projected system read from ESRI well-known text, for
// the systems the code is certain for: the WGS 84 UTM zones as the
// coordinate-system list writes them (32601-32660 north, 32701-32760
// south), checked parameter by parameter, and any other system PROJ
// identifies with full confidence (or that was read as "EPSG:<code>").
// 0 for every other system.
#include <string>

class WktParser;

namespace EpsgCode {

// Whether the text is "EPSG:<digits>" (any case), a code of any length.
bool isCodeText(const std::string& text);

// Whether the system's spheroid is WGS 84's.
bool isWgs84(const WktParser& system);

// The code, or 0; citation (when given) receives the system's EPSG name,
// "WGS 84 / UTM zone 11N", "NAD83 / California zone 6 (ftUS)".
int of(const WktParser& system, std::string* citation = nullptr);

// The well-known text of an EPSG code of a WGS 84 UTM zone in the list's
// form; empty for any other code.
std::string utmZoneText(int code);

} // namespace EpsgCode
