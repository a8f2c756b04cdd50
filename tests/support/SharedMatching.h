#pragma once
// One matching of a set of photographs shared by the tests that orient it
// (the engine's MiravelMatching.bin): under CTest the test that sets up the
// fixture keeps its matching in the file an environment variable names
// (tests/DozuViD/PhotoSelfCalibrationTest.cpp), and the tests that require
// the fixture read it. Without the variable, or without the file, a run
// matches for itself.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "VeskCore/Settings/Settings.h"

namespace VeskTest {

class SharedMatching {
public:
    static constexpr const char* kEngineFile = "MiravelMatching.bin";

    // The file that variable names; empty when it is not set.
    explicit SharedMatching(const char* variable)
    {
        if (const char* file = std::getenv(variable))
            mFile = file;
    }

    // A matching kept in a file of the test's own.
    explicit SharedMatching(std::filesystem::path file) : mFile(std::move(file)) {}

    const std::filesystem::path& file() const { return mFile; }

    // The reader's set-up of a run whose temporary folder is tempFolder:
    // the shared file copied there and the engine told to import it. False
    // (the run matches for itself) without a shared file.
    bool read(const std::filesystem::path& tempFolder, VeskCore::Settings& settings) const
    {
        std::error_code error;
        if (mFile.empty() || !std::filesystem::exists(mFile, error) ||
            !std::filesystem::copy_file(mFile, tempFolder / kEngineFile,
                                        std::filesystem::copy_options::overwrite_existing, error))
            return false;
        settings.setValue("Temp", "ImportMatching", true);
        return true;
    }

private:
    std::filesystem::path mFile;
};

} // namespace VeskTest
