#pragma once
// The textured branch of the dense mesh's exports: a textured mesh is
// generated from the dense mesh on the spot and written as PLY or OBJ with
// its atlas. False when the generation is aborted or a file fails.
#include <atomic>
#include <string>

#include "VeskBramor/StereoMesh.h"

namespace VeskBramor {

bool exportTexturedMesh(StereoMesh& mesh, const std::string& directory, const std::string& baseName,
                        bool withNormals, bool binaryFile, bool obj, const StereoMesh::CameraList& cameras,
                        const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                        VeskCore::ProgressBar* progress);

} // namespace VeskBramor
