#include "VeskBramor/StereoMeshTexturedExport.h"

#include "VeskCore/Logger.h"

namespace VeskBramor {

// Until the textured mesh's generator is part of the library, a textured
// export writes nothing and says so.
bool exportTexturedMesh(StereoMesh&, const std::string&, const std::string& baseName, bool, bool, bool,
                        const StereoMesh::CameraList&, const std::atomic<bool>*, const std::atomic<bool>*,
                        VeskCore::ProgressBar*)
{
    VeskCore::logLine("StereoMesh export error: textured export of ", baseName,
                      " needs the texture generator, which is not available.");
    return false;
}

} // namespace VeskBramor
