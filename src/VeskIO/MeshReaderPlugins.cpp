// The scanner plug-ins: each loaded by absolute path from the program's
// folder on every call; a library that does not load, or lacks its entry,
// gives the missing-library result and line.
#include "VeskIO/MeshReader.h"
#include "VeskIO/ScannerPlugin.h"

#include "VeskCore/Logger.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace VeskIO {

std::string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

namespace {

// One loaded plug-in; the library is unloaded with the object unless kept.
class Plugin {
public:
    Plugin(const char* name, const char* entry) : mName(name)
    {
        const std::string folder = programFolder();
        if (!folder.empty())
            mHandle = ::dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (mHandle)
            mEntry = ::dlsym(mHandle, entry);
    }
    ~Plugin()
    {
        if (mHandle && !mKeep)
            ::dlclose(mHandle);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The entry, or null after the line "could not load <name> (<path>)".
    template <class F>
    F entry(int callPath)
    {
        if (!mEntry)
            VeskCore::logLine("could not load ", mName, " (", callPath, ")");
        return reinterpret_cast<F>(mEntry);
    }
    // A count leaves its library loaded.
    void keep() { mKeep = true; }

private:
    const char* mName;
    void* mHandle = nullptr;
    void* mEntry = nullptr;
    bool mKeep = false;
};

template <class F, class P>
int countWith(const char* library, const char* name, const P& path)
{
    Plugin plugin(library, name);
    F count = plugin.entry<F>(2);
    if (!count)
        return -1;
    plugin.keep();
    return count(path);
}

} // namespace

int MeshReader::readZFPluginScanCount(const std::string& path)
{
    return countWith<ZFScanCountEntry>(kZFPlugin, "readZFNumberOfScans", path);
}

int MeshReader::readRieglPluginScanCount(const std::string& path)
{
    return countWith<TextScanCountEntry>(kRieglPlugin, "readRieglNumberOfScans", path.c_str());
}

int MeshReader::readDotProductPluginScanCount(const std::string& path)
{
    return countWith<TextScanCountEntry>(kDotProductPlugin, "readDotProductNumberOfScans", path.c_str());
}

bool MeshReader::readZFPluginScan(const std::string& path, int scanIndex)
{
    Plugin plugin(kZFPlugin, "readZF");
    ZFReadEntry read = plugin.entry<ZFReadEntry>(1);
    return read && read(path, static_cast<unsigned>(scanIndex), &vertices, &colors, &intensities, &normals, &scanPose);
}

bool MeshReader::readRieglPluginScan(const std::string& path, int scanIndex)
{
    Plugin plugin(kRieglPlugin, "readRiegl");
    TextReadEntry read = plugin.entry<TextReadEntry>(1);
    return read &&
           read(path.c_str(), static_cast<unsigned>(scanIndex), &vertices, &colors, &intensities, &normals, &scanPose);
}

bool MeshReader::readDotProductPluginScan(const std::string& path, int scanIndex)
{
    Plugin plugin(kDotProductPlugin, "readDotProduct");
    TextReadEntry read = plugin.entry<TextReadEntry>(1);
    return read &&
           read(path.c_str(), static_cast<unsigned>(scanIndex), &vertices, &colors, &intensities, &normals, &scanPose);
}

} // namespace VeskIO
