// Runs every seed and every stored reproducer through the fuzz entry
// points, in the normal build. Every seed must be accepted, every
// reproducer refused unless its name has ".valid". VESK_FUZZ_LOG=1 shows the
// readers' log on stderr.
//   vesk-fuzz-replay REPRODUCER_FOLDER [--write CORPUS_FOLDER]
// Reproducers are hex text files in REPRODUCER_FOLDER/<target>/. --write
// also stores the seeds and reproducers as binary files, one folder per
// target, for a fuzzing run.
#include "FuzzEntries.h"
#include "FuzzInput.h"
#include "SeedCorpus.h"

#include "VeskCore/Logger.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>


namespace fs = std::filesystem;

namespace {

class StderrLog : public VeskCore::LogListener {
public:
    void write(const char* text) override { std::fputs(text, stderr); }
};

std::string fromHex(const std::string& text)
{
    std::string out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPRODUCER_FOLDER [--write CORPUS_FOLDER]\n", argv[0]);
        return 2;
    }
    StderrLog log;
    if (std::getenv("VESK_FUZZ_LOG"))
        VeskCore::Logger::instance().addListener(&log, 100);
    const fs::path reproducers = argv[1];
    const std::string corpus = argc >= 4 && std::string(argv[2]) == "--write" ? argv[3] : "";
    const fs::path scratch = VeskFuzz::scratchFolder("seeds");
    int failures = 0;
    for (const VeskFuzz::Target& target : VeskFuzz::targets()) {
        auto inputs = VeskFuzz::makeSeeds(target.name, scratch.string());
        const std::size_t seeds = inputs.size();
        if (seeds == 0) {
            std::printf("%s: no seed\n", target.name);
            ++failures;
        }
        for (auto& built : VeskFuzz::makeReproducers(target.name, scratch.string()))
            inputs.push_back(std::move(built));
        const fs::path folder = reproducers / target.name;
        if (fs::is_directory(folder))
            for (const auto& file : fs::directory_iterator(folder)) {
                std::ifstream in(file.path());
                inputs.emplace_back(file.path().stem().string(),
                                    fromHex(std::string(std::istreambuf_iterator<char>(in), {})));
            }
        double slowest = 0;
        std::string slowestName;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const auto& input = inputs[i];
            const auto start = std::chrono::steady_clock::now();
            const bool accepted =
                target.entry(reinterpret_cast<const std::uint8_t*>(input.second.data()), input.second.size());
            // Seeds come from our writers and must read back; reproducers
            // must be refused, except those named *.valid (valid files that
            // used to be slow).
            const bool valid = i < seeds || input.first.find(".valid") != std::string::npos;
            if (accepted != valid) {
                std::printf("%s: %s %s\n", target.name, valid ? "not accepted:" : "accepted:", input.first.c_str());
                ++failures;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds > slowest) {
                slowest = seconds;
                slowestName = input.first;
            }
            if (!corpus.empty())
                writeBytes(fs::path(corpus) / target.name / input.first, input.second);
        }
        std::printf("%-16s %zu seeds, %zu reproducers; slowest %s, %.3f s\n", target.name, seeds,
                    inputs.size() - seeds, slowestName.c_str(), slowest);
    }
    fs::remove_all(scratch);
    if (std::getenv("VESK_FUZZ_LOG"))
        VeskCore::Logger::instance().removeListener(&log);
    return failures == 0 ? 0 : 1;
}
