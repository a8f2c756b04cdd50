// Writes the generated resources of the drivers' library:
//   vesk-make-resources pcslist OUT.zip   the projected coordinate systems
//       of PROJ's EPSG database the program converts (EpsgCatalogue), one
//       per line: ESRI well-known text, a tab, the EPSG code, a tab, the
//       EPSG name; the first member of a zip file
//   vesk-make-resources chime OUT.wav     the finish chime, a short bell
//       tone (16-bit mono PCM)
// The output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <utime.h>

#include "Output/EpsgCatalogue.h"
#include "VeskCore/ZipArchive.h"

namespace {

int writePcsList(const std::filesystem::path& out)
{
    const std::filesystem::path folder = out.parent_path() / (out.filename().string() + ".d");
    std::filesystem::create_directories(folder);
    const std::filesystem::path list = folder / "PCSlist.txt";
    {
        const std::vector<EpsgCatalogue::Entry> systems = EpsgCatalogue::projectedSystems();
        if (systems.empty()) {
            std::fprintf(stderr, "PROJ's EPSG database gives no projected systems\n");
            return 1;
        }
        std::ofstream text(list, std::ios::binary);
        for (const EpsgCatalogue::Entry& system : systems)
            text << system.esriWkt << '\t' << system.code << '\t' << system.name << "\n";
        if (!text)
            return 1;
    }
    // A fixed time stamp (2020-01-01), so that the archive is the same on
    // every run.
    const utimbuf stamp{1577836800, 1577836800};
    if (::utime(list.c_str(), &stamp) != 0)
        return 1;
    std::filesystem::remove(out);
    return VeskCore::zipFiles({list.string()}, out.string()) ? 0 : 1;
}

void put16(std::string& bytes, std::uint16_t v)
{
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
}

void put32(std::string& bytes, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int writeChime(const std::filesystem::path& out)
{
    const std::uint32_t rate = 22050;
    const std::uint32_t count = rate * 2 / 5; // 0.4 s
    std::string samples;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double attack = std::min(1.0, t / 0.004);
        const double bell = 0.7 * std::sin(2.0 * M_PI * 1760.0 * t) * std::exp(-t * 9.0) +
                            0.3 * std::sin(2.0 * M_PI * 2637.0 * t) * std::exp(-t * 14.0);
        put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(bell * attack * 20000.0))));
    }
    std::string wav = "RIFF";
    put32(wav, 36 + static_cast<std::uint32_t>(samples.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, rate);
    put32(wav, rate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav += "data";
    put32(wav, static_cast<std::uint32_t>(samples.size()));
    wav += samples;
    std::ofstream file(out, std::ios::binary);
    file << wav;
    return file ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s pcslist|chime OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "pcslist")
        return writePcsList(argv[2]);
    if (what == "chime")
        return writeChime(argv[2]);
    std::fprintf(stderr, "unknown resource %s\n", argv[1]);
    return 2;
}
