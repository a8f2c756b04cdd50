#pragma once
// What the texture generator reads of a dense mesh: positions (3 x N),
// triangle corner indices (three per triangle), per vertex the number of its
// visibility group (-1 for none), the groups (positions in the camera list)
// and the mesh's camera list. The referenced arrays must outlive the
// generator.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

struct TextureMeshInput {
    const Eigen::Matrix3Xd* vertices = nullptr;
    const std::uint32_t* triangles = nullptr;
    std::size_t triangleIndexCount = 0;
    const std::vector<std::int32_t>* vertexGroups = nullptr;
    const std::vector<std::vector<std::uint16_t>>* visibilityGroups = nullptr;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
};

} // namespace VeskBramor
