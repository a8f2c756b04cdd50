#pragma once
// The ids of the largest connected component of the undirected graph with
// one node per id and one edge per pair; among components of equal size the
// one holding the greatest id. Empty for no pairs.
#include <cstdint>
#include <set>
#include <utility>

namespace DozuViD {

using IdPairs = std::set<std::pair<std::uint32_t, std::uint32_t>>;

std::set<std::uint32_t> largestConnectedComponent(const IdPairs& pairs);

} // namespace DozuViD
