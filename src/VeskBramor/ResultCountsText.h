#pragma once
// What a dense cloud or a mesh holds, as a run's headline names it.
#include <cstdint>
#include <string>

namespace VeskBramor {

class StereoMesh;
class StereoPointCloud;

// "537295 points (144429 from the photographs, 392866 from densification)",
// or "144429 points" for a cloud without densification points.
std::string cloudCountsText(const StereoPointCloud& cloud);
// "83179 triangles, 42254 vertices".
std::string meshCountsText(const StereoMesh& mesh);

} // namespace VeskBramor
