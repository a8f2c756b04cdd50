/*
 * Tests and builds path texts, recognising Windows roots by their first characters on whatever
 * platform this runs. Failures of std::filesystem are taken as error codes and come back as empty
 * strings.
 */
#include "VeskCore/Utils/FilePathHelpers.h"

#include <filesystem>
#include <system_error>

namespace VeskCore {

namespace {

bool isWindowsRooted(const std::string& path)
{
    return (!path.empty() && path[0] == '\\') || (path.size() >= 2 && path[1] == ':');
}

} // namespace

bool isAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    return path[0] == '/' || isWindowsRooted(path);
}

std::string getTempFolder()
{
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        return std::string();
    std::string text = dir.string();
    if (text.empty())
        return text;
    if (text.back() != '/')
        text += '/';
    return text;
}

std::string getAbsolutePath(const std::string& path)
{
    if (path.empty())
        return std::string();
    // Has to precede std::filesystem, which on a POSIX system takes "C:\a" for a relative name.
    if (isWindowsRooted(path))
        return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return std::string();
    // Folds by text alone: symbolic links are not followed.
    return absolute.lexically_normal().string();
}

} // namespace VeskCore
