// Coordinate systems: reading a system's text through PROJ (a text not read
// before, the same text again, an unknown code, junk) and converting a GPS
// position through a datum shift.
#include <benchmark/benchmark.h>

#include <string>

#include "Output/WktParser.h"

namespace {

// UTM zone 11N on a datum of its own; the name makes each text new.
std::string shiftedText(long name)
{
    return "PROJCS[\"UTM 11N custom " + std::to_string(name) +
           "\",GEOGCS[\"Custom\",DATUM[\"Custom_Datum\",SPHEROID[\"WGS 84\",6378137,298.257223563],"
           "TOWGS84[100,200,300,0,0,0,0]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
           "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\","
           "-117],PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER["
           "\"false_northing\",0],UNIT[\"metre\",1]]";
}

void BM_ReadNewText(benchmark::State& state)
{
    static long name = 0;
    for (auto _ : state) {
        const WktParser system(shiftedText(++name));
        benchmark::DoNotOptimize(system.canConvert());
    }
}
BENCHMARK(BM_ReadNewText)->Unit(benchmark::kMillisecond);

void BM_ReadSameText(benchmark::State& state)
{
    const std::string text = shiftedText(-1);
    for (auto _ : state) {
        const WktParser system(text);
        benchmark::DoNotOptimize(system.canConvert());
    }
}
BENCHMARK(BM_ReadSameText)->Unit(benchmark::kMicrosecond);

void BM_RefuseUnknownCodeAndJunk(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(WktParser("EPSG:99999").canConvert());
        benchmark::DoNotOptimize(WktParser("xq7#z!k2").canConvert());
    }
}
BENCHMARK(BM_RefuseUnknownCodeAndJunk)->Unit(benchmark::kMicrosecond);

void BM_ConvertThroughADatumShift(benchmark::State& state)
{
    const WktParser system(shiftedText(-2));
    for (auto _ : state) {
        double first = 34.05, second = -117.2, height = 1040.0;
        system.geographicToProjected(first, second, height);
        benchmark::DoNotOptimize(first + second + height);
    }
}
BENCHMARK(BM_ConvertThroughADatumShift)->Unit(benchmark::kMicrosecond);

} // namespace
