#pragma once
// The camera network of one matching pass: a maximum spanning forest of the
// candidate pairs, scored by how likely the two photographs are to match.
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace DozuViD {

// (score, j, i) with i < j.
using CandidatePair = std::tuple<double, int, int>;
using CameraNetwork = std::set<std::pair<int, int>>;

// The forest's edges as (lower, higher) index pairs.
CameraNetwork buildCameraNetwork(const std::vector<CandidatePair>& candidates);

} // namespace DozuViD
