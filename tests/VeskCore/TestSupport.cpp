/*
 * Makes uniquely named temporary folders for the tests and deletes them again; an empty path means
 * no folder was made, and deleting it does nothing.
 */
#include "VeskCore/TestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace VeskTest {

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}


} // namespace VeskTest
