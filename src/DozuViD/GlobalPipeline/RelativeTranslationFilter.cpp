/*
 * Finds view pairs whose translation direction contradicts the others by reducing the problem to
 * one dimension many times. selectConsistentTranslations turns the directions into world
 * coordinates, projects them on random axes from drawProjectionAxes and has orderByFeedbackArcSet
 * rank the views along each axis. A pair whose sign disagrees with the ranking is charged the size
 * of its projection, and pairs with too high a total are left out of the result. The view numbers
 * in the pairs must index the rotations passed in.
 */
#include "DozuViD/GlobalPipeline/RelativeTranslationFilter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>

#include "VeskCore/Logger.h"
#include "VeskCore/RandomDraws.h"

namespace DozuViD {

namespace {

// One view still to be ranked, with its edges in both directions, so that removing it can update
// its neighbours without a search of the whole graph.
struct Node {
    std::map<std::uint32_t, double> incoming; // source view -> weight
    std::map<std::uint32_t, double> outgoing; // target view -> weight
    double incomingSum = 0.0;
    double outgoingSum = 0.0;
};

} // namespace

// Greedy ranking that tries to leave little edge weight pointing backwards. Take edges 0 to 1 with
// 0.9, 1 to 2 with 0.8 and 2 to 0 with 0.1. View 0 has the best ratio, 1.9 / 1.1, and ranks first;
// view 1 then has no incoming edge, and view 2 follows. Only the 0.1 edge is violated.
std::unordered_map<std::uint32_t, std::int32_t> orderByFeedbackArcSet(const RelativePoses& pairs,
                                                                      const std::vector<double>& projections)
{
    // Ordered by view index, so that ties are broken the same way every time.
    std::map<std::uint32_t, Node> nodes;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const double p = projections[k];
        // The sign of the projection gives the edge its direction. A projection of zero runs from
        // second to first view with weight 0.
        const std::uint32_t source = p > 0.0 ? pairs[k].firstView : pairs[k].secondView;
        const std::uint32_t target = p > 0.0 ? pairs[k].secondView : pairs[k].firstView;
        const double weight = std::fabs(p);
        // The view is still entered as a node so that it receives a rank, which the caller looks
        // up for every pair.
        if (source == target) {
            // A pair of one view orders nothing.
            nodes[source];
            continue;
        }
        // Both references stay valid because inserting into a std::map does not move its existing
        // nodes.
        Node& to = nodes[target];
        Node& from = nodes[source];
        to.incomingSum += weight;
        from.outgoingSum += weight;
        to.incoming.emplace(source, weight);
        from.outgoing.emplace(target, weight);
    }

    std::unordered_map<std::uint32_t, std::int32_t> order;
    order.reserve(nodes.size());
    const std::int32_t n = static_cast<std::int32_t>(nodes.size());
    for (std::int32_t s = 0; s < n; ++s) {
        auto chosen = nodes.end();
        double best = 0.0;
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            // A view without incoming edges can go next without violating anything, so the ratio
            // is not consulted.
            if (it->second.incoming.empty()) {
                chosen = it;
                break;
            }
            // The added 1.0 keeps the division defined when the incoming edges have zero weight.
            // The strict comparison below leaves ties to the lowest view index.
            const double ratio = (it->second.outgoingSum + 1.0) / (it->second.incomingSum + 1.0);
            if (chosen == nodes.end() || ratio > best) {
                chosen = it;
                best = ratio;
            }
        }
        const std::uint32_t view = chosen->first;
        order[view] = s;
        // Neighbours listed here are still in the map, since a ranked view is erased from their
        // edge lists. The lookups therefore insert nothing.
        for (const auto& e : chosen->second.incoming) {
            Node& other = nodes[e.first];
            other.outgoingSum -= e.second;
            other.outgoing.erase(view);
        }
        for (const auto& e : chosen->second.outgoing) {
            Node& other = nodes[e.first];
            other.incomingSum -= e.second;
            other.incoming.erase(view);
        }
        // Erased last, because the two loops above read the edges of this node.
        nodes.erase(chosen);
    }
    return order;
}

std::vector<Eigen::Vector3d> drawProjectionAxes(const std::vector<Eigen::Vector3d>& directions, std::int32_t count)
{
    const std::size_t m = directions.size();
    Eigen::Vector3d mean = Eigen::Vector3d::Zero(), deviation = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& w : directions)
        mean += w;
    if (m > 0)
        mean /= static_cast<double>(m);
    for (const Eigen::Vector3d& w : directions)
        deviation += (w - mean).cwiseAbs2();
    // The sample deviation divides by m - 1, so a single direction is excluded and its deviation
    // stays zero.
    if (m > 1)
        deviation = (deviation / static_cast<double>(m - 1)).cwiseSqrt();

    std::vector<Eigen::Vector3d> axes(static_cast<std::size_t>(std::max<std::int32_t>(0, count)));
    // The fixed seed, together with the fixed z, y, x drawing order, gives the same axes for the
    // same input.
    std::mt19937 generator(5489u);
    for (Eigen::Vector3d& axis : axes) {
        const double z = VeskCore::polarNormal(generator, mean(2), deviation(2));
        const double y = VeskCore::polarNormal(generator, mean(1), deviation(1));
        const double x = VeskCore::polarNormal(generator, mean(0), deviation(0));
        axis = Eigen::Vector3d(x, y, z) / std::sqrt(z * z + y * y + x * x);
    }
    return axes;
}

std::set<std::int32_t> selectConsistentTranslations(const RelativeTranslationFilterOptions& options,
                                                    const Rotations& rotations, const RelativePoses& pairs)
{
    const std::size_t m = pairs.size();
    std::vector<Eigen::Vector3d> world(m);
    // The result points from the second camera's centre to the first's, so a positive projection
    // puts the first view before the second in the ranking.
    for (std::size_t k = 0; k < m; ++k)
        world[k] = rotations[pairs[k].secondView].transpose() * pairs[k].translation;
    const std::vector<Eigen::Vector3d> axes = drawProjectionAxes(world, options.numProjections);
    const std::int32_t axisCount = static_cast<std::int32_t>(axes.size());

    // Charges per axis, summed in axis order afterwards so that the sums do
    // not depend on the threads.
    std::vector<std::vector<std::pair<std::int32_t, double>>> charged(axes.size());
#pragma omp parallel for schedule(static)
    for (std::int32_t d = 0; d < axisCount; ++d) {
        const Eigen::Vector3d& axis = axes[static_cast<std::size_t>(d)];
        std::vector<double> projections(m);
        for (std::size_t k = 0; k < m; ++k)
            projections[k] = world[k].dot(axis);
        const std::unordered_map<std::uint32_t, std::int32_t> order = orderByFeedbackArcSet(pairs, projections);
        for (std::size_t k = 0; k < m; ++k) {
            const RelativePose& pair = pairs[k];
            const std::int32_t difference = order.at(pair.secondView) - order.at(pair.firstView);
            const double p = projections[k];
            if (options.verbose)
                VeskCore::logLine("Edge (", pair.firstView, ", ", pair.secondView, ") has ordering diff of ",
                                  difference, " and a projection of ", p, " from ", world[k]);
            // A positive projection expects a positive rank difference and a negative one the
            // reverse. A zero projection is not charged.
            if ((difference < 0 && p > 0.0) || (difference > 0 && p < 0.0))
                charged[static_cast<std::size_t>(d)].emplace_back(static_cast<std::int32_t>(k), std::fabs(p));
        }
    }
    std::vector<double> charge(m, 0.0);
    for (const auto& list : charged)
        for (const auto& c : list)
            charge[static_cast<std::size_t>(c.first)] += c.second;

    // With 100 projections and a tolerance of 0.5 the limit is 50: a pair charged 0.6 on 90 axes
    // totals 54 and is removed, while 80 axes give 48 and it passes. A total equal to the limit
    // also passes.
    const double threshold = static_cast<double>(options.numProjections) * options.tolerance;
    std::set<std::int32_t> passed;
    for (std::size_t k = 0; k < m; ++k) {
        if (options.verbose)
            VeskCore::logLine("View pair (", pairs[k].firstView, ", ", pairs[k].secondView, ") projection = ",
                              charge[k]);
        if (!(charge[k] > threshold))
            passed.insert(static_cast<std::int32_t>(k));
    }
    VeskCore::logLine("Removed ", static_cast<unsigned long long>(m - passed.size()),
                      " relative poses by relative translation filtering.");
    return passed;
}

} // namespace DozuViD
