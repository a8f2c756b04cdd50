#include "InterfaceCore/ModelLoading/ModelFormats.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "VeskIO/MeshReader.h"

namespace {

std::string lowerTail(const std::string& text, std::size_t count)
{
    std::string tail = text.size() >= count ? text.substr(text.size() - count) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail;
}

} // namespace

std::string ModelFormats::description(const std::string& extension)
{
    static const std::map<std::string, std::string> descriptions = {
        {"ply", "Polygon file format"},
        {"las", "LASer"},
        {"ptx", "Leica point cloud export"},
        {"txt", "Text file"},
        {"obj", "Wavefront"},
        {"e57", "ASTM E57"},
        {"collada", "COLLAborative Design Activity"},
        {"xml", "Extensible Markup Language"},
        {"dae", "Digital Asset Exchange"},
        {"stl", "Stereolithography"},
        {"fbx", "Filmbox"},
        {"pts", "Points"},
        {"xyz", "Coordinates"},
        {"fls", "FARO Laser Scanner"},
        {"fws", "FARO Workspace"},
        {"zfs", "Zoller + Frohlich Scan"},
        {"rdbx", "Riegl Scan"},
    };
    const auto found = descriptions.find(extension);
    return found == descriptions.end() ? std::string() : found->second;
}

std::string ModelFormats::fileFilter(bool detailed)
{
    const std::vector<std::string> extensions = VeskIO::MeshReader::supportedExtensions();
    std::string all = "All supported formats ( ";
    for (const std::string& extension : extensions)
        all += "*." + extension + " ";
    all += ")";
    if (!detailed)
        return all;
    std::string text = all + ";;";
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        text += description(extensions[i]) + " ( *." + extensions[i] + " )";
        if (i + 1 < extensions.size())
            text += ";;";
    }
    return text;
}

bool ModelFormats::isPluginFormat(const std::string& path)
{
    const std::string three = lowerTail(path, 3);
    return three == "fls" || three == "flw" || three == "zfs" || lowerTail(path, 4) == "rdbx";
}
