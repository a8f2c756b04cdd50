#pragma once
// Removal of view pairs whose relative translation direction contradicts
// the others. Every pair's direction is turned into the world frame,
// w_k = R_j^T t_k (parallel to c_i - c_j), and projected onto random axes;
// along each axis the views are ordered by a greedy minimum feedback arc
// set, and a pair whose projection points against the order of its views is
// charged with the projection's size. A pair passes while its total charge
// is at most numProjections * tolerance.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "DozuViD/GlobalPipeline/RelativePose.h"

namespace DozuViD {

struct RelativeTranslationFilterOptions {
    std::int32_t numProjections = 100;
    double tolerance = 0.5;
    bool verbose = false; // one log line per pair and axis, and one per pair
};

// Positions of the pairs that pass, along the axes drawProjectionAxes draws
// from the world directions. The result does not depend on the number of
// threads.
std::set<std::int32_t> selectConsistentTranslations(const RelativeTranslationFilterOptions& options,
                                                    const Rotations& rotations, const RelativePoses& pairs);

// count unit axes from an MT19937 seeded with 5489 at every call: for each
// axis normal draws (polar method) of z, y and x, in this order, about the
// mean of that component of the directions with its standard deviation
// (sample, n - 1), then normalised.
std::vector<Eigen::Vector3d> drawProjectionAxes(const std::vector<Eigen::Vector3d>& directions, std::int32_t count);

// Position of every view in a greedy order of the directed graph with one
// edge per pair, i -> j when its projection is positive (else j -> i),
// weighted by the projection's size: a view no remaining edge reaches comes
// next, otherwise the one with the largest (out + 1) / (in + 1).
std::unordered_map<std::uint32_t, std::int32_t> orderByFeedbackArcSet(const RelativePoses& pairs,
                                                                      const std::vector<double>& projections);

} // namespace DozuViD
