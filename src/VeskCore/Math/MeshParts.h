#pragma once
// The connected parts of a triangle mesh: vertices joined by edges.
#include <vector>

namespace VeskCore {

class Mesh;

// For every vertex, the index of one vertex of its part (the same for the
// whole part); an isolated vertex is a part of its own.
std::vector<int> meshParts(const Mesh& mesh);

} // namespace VeskCore
