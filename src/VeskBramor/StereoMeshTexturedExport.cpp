/*
 * Builds a temporary textured mesh from the dense mesh and its cameras, then hands it to the OBJ
 * or PLY writer, whose result is returned as is.
 */
#include "VeskBramor/StereoMeshTexturedExport.h"

#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"

namespace VeskBramor {

bool exportTexturedMesh(StereoMesh& mesh, const std::string& directory, const std::string& baseName,
                        bool withNormals, bool binaryFile, bool obj, const StereoMesh::CameraList& cameras,
                        const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                        VeskCore::ProgressBar* progress)
{
    const StereoTexturedMesh textured(mesh, cameras, mesh.getSettings(), abortFlag, pauseFlag, progress);
    // An abort writes no file.
    if (abortFlag && abortFlag->load())
        return false;
    // Tested after the abort flag, so a stopped run returns quietly and only a generation that ran
    // through without vertices is logged.
    if (textured.mVertices.cols() == 0) {
        VeskCore::logLine("StereoMesh export error: the texture of ", baseName, " could not be generated.");
        return false;
    }
    return obj ? textured.exportOBJ(directory, baseName, withNormals)
               : textured.exportPLY(directory, baseName, withNormals, binaryFile);
}

} // namespace VeskBramor
