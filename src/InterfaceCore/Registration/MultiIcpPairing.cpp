/*
 * Derives which objects should be registered on which from nearest-neighbour searches between
 * their samples. compute builds one kd-tree per sample and passes the trees to the counting and to
 * the final distance measure. In between, the count matrix feeds the spanning tree, and both feed
 * the breadth-first choice of pairings from the reference. The public overloads that take no trees
 * build them and forward to the private ones. Trees, samples and matrix rows share the same
 * indices throughout.
 */
#include "InterfaceCore/Registration/MultiIcpPairing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <lemon/kruskal.h>
#include <lemon/list_graph.h>

#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/NanoFlann/NearestWithin.h"

namespace {
using Trees = std::vector<std::unique_ptr<VeskCore::NFKdTree<double, 3>>>;

// One tree per sample (none for an empty one), built side by side.
Trees sampleTrees(const std::vector<Eigen::MatrixXd>& samples)
{
    const int n = static_cast<int>(samples.size());
    // All slots exist before the loop, so each thread writes its own. A slot left null marks a
    // sample without points, which the users of the trees must test for or rule out.
    Trees trees(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
    for (int j = 0; j < n; ++j)
        if (samples[static_cast<std::size_t>(j)].rows() == 3 && samples[static_cast<std::size_t>(j)].cols() > 0)
            trees[static_cast<std::size_t>(j)] =
                std::make_unique<VeskCore::NFKdTree<double, 3>>(samples[static_cast<std::size_t>(j)], 10);
    return trees;
}

// The nearest distance of every point of from to the tree's sample.
void nearestDistances(const VeskCore::NFKdTree<double, 3>& tree, const Eigen::MatrixXd& from, std::vector<double>& out)
{
    const auto count = static_cast<std::int64_t>(from.cols());
    // Results are appended after what out already holds, which lets a caller gather both
    // directions of a pair in one vector.
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(count));
#pragma omp parallel for schedule(dynamic, 1024) if (count > 4096)
    for (std::int64_t p = 0; p < count; ++p) {
        double distance = 0;
        // The largest double as bound means no point is ruled out by its distance.
        VeskCore::nearestWithin(tree, from.data() + 3 * p, std::numeric_limits<double>::max(), -1, distance);
        out[at + static_cast<std::size_t>(p)] = std::sqrt(distance);
    }
}
} // namespace

Eigen::MatrixXi MultiIcpPairing::overlapCounts(const std::vector<Eigen::MatrixXd>& samples, int notQuery)
{
    return overlapCounts(samples, sampleTrees(samples), notQuery);
}

Eigen::MatrixXi MultiIcpPairing::overlapCounts(const std::vector<Eigen::MatrixXd>& samples, const Trees& trees,
                                               int notQuery)
{
    const int n = static_cast<int>(samples.size());
    Eigen::MatrixXi counts = Eigen::MatrixXi::Zero(n, n);
    // The nearest point among all other samples is the nearest of their
    // trees' nearest, each search bounded by the best so far.
    for (int i = 0; i < n; ++i) {
        // A skipped sample still gathers counts, as its tree is searched for the other samples'
        // points.
        if (i == notQuery || !trees[static_cast<std::size_t>(i)])
            continue;
        const Eigen::MatrixXd& query = samples[static_cast<std::size_t>(i)];
        std::vector<double> squared(static_cast<std::size_t>(query.cols()));
        std::vector<int> match(static_cast<std::size_t>(query.cols()), -1);
        const auto queries = static_cast<std::int64_t>(query.cols());
#pragma omp parallel for schedule(dynamic, 1024) if (queries > 4096)
        for (std::int64_t p = 0; p < queries; ++p) {
            double best = std::numeric_limits<double>::max();
            int owner = -1;
            for (int j = 0; j < n; ++j) {
                if (j == i || !trees[static_cast<std::size_t>(j)])
                    continue;
                double distance = 0;
                // The bound shrinks to the best distance found so far, so later trees can drop
                // most branches early. A hit therefore means this tree is at least as near as
                // those before it.
                if (VeskCore::nearestWithin(*trees[static_cast<std::size_t>(j)], query.data() + 3 * p, best, -1,
                                            distance) >= 0) {
                    best = distance;
                    owner = j;
                }
            }
            if (owner < 0)
                continue;
            squared[static_cast<std::size_t>(p)] = best;
            match[static_cast<std::size_t>(p)] = owner;
        }
        // Summed in point order: the same mean with any thread count.
        double sum = 0;
        long long found = 0;
        for (std::size_t p = 0; p < match.size(); ++p)
            if (match[p] >= 0) {
                sum += squared[p];
                ++found;
            }
        if (found == 0)
            continue;
        // The mean is of squared distances and is compared with squared distances. For squared
        // values 1, 1 and 4 it is 2, so the first two points count and the third does not.
        const double mean = sum / static_cast<double>(found);
        for (std::size_t p = 0; p < match.size(); ++p) {
            const int o = match[p];
            if (o < 0 || squared[p] > mean)
                continue;
            // Both cells are raised, which keeps the matrix symmetric. When i and o are both
            // queried, their shared cell adds up the points from the two directions.
            ++counts(i, o);
            ++counts(o, i);
        }
    }
    return counts;
}

std::vector<MultiIcpPairing::Edge> MultiIcpPairing::maximumSpanningTree(const Eigen::MatrixXi& counts)
{
    const int n = static_cast<int>(counts.rows());
    lemon::ListGraph graph;
    std::vector<lemon::ListGraph::Node> nodes;
    for (int i = 0; i < n; ++i)
        nodes.push_back(graph.addNode());
    lemon::ListGraph::EdgeMap<double> cost(graph);
    lemon::ListGraph::EdgeMap<bool> inTree(graph);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The loop also adds self-loops and two parallel edges per pair. Kruskal takes an edge
            // only when it joins two separate components, so a self-loop is never chosen and at
            // most one of two parallel edges is.
            const lemon::ListGraph::Edge e = graph.addEdge(nodes[i], nodes[j]);
            // Kruskal minimises, so the count is negated: a count of 120 costs -120 and is taken
            // before one of 30. A count of 0 still costs 0 and can join an object that overlaps
            // nothing.
            cost[e] = -static_cast<double>(counts(i, j));
        }
    lemon::kruskal(graph, cost, inTree);
    std::vector<Edge> tree;
    for (lemon::ListGraph::EdgeIt e(graph); e != lemon::INVALID; ++e) {
        if (!inTree[e])
            continue;
        // Nodes were added in index order to an empty graph, so a node's id is the object's index.
        const int a = graph.id(graph.u(e)), b = graph.id(graph.v(e));
        tree.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<MultiIcpPairing::Edge> MultiIcpPairing::pairings(const Eigen::MatrixXi& counts,
                                                             const std::vector<Edge>& tree, int reference)
{
    std::vector<Edge> pairs;
    const int n = static_cast<int>(counts.rows());
    // A reference of -1, which compute passes on when there is neither a named reference nor a
    // leader, yields no pairings.
    if (reference < 0 || reference >= n)
        return pairs;
    // Linked: a tree edge, or an overlap that reaches kPartnerShare of the
    // best one of either end.
    std::vector<int> best(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (j != i)
                best[static_cast<std::size_t>(i)] = std::max(best[static_cast<std::size_t>(i)], counts(i, j));
    Eigen::MatrixXi linked = Eigen::MatrixXi::Zero(n, n);
    for (const Edge& e : tree)
        linked(e.first, e.second) = linked(e.second, e.first) = 1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int c = counts(i, j);
            // Reaching the share at one end is enough. With a count of 60 and best counts of 400
            // and 200 the limits are 100 and 50, so the two are linked through the second object.
            // This keeps a small object tied to a large one whose other overlaps are far greater.
            if (j != i && c >= kMinimumCount &&
                (c >= kPartnerShare * best[static_cast<std::size_t>(i)] ||
                 c >= kPartnerShare * best[static_cast<std::size_t>(j)]))
                linked(i, j) = 1;
        }
    // The partners of k in the order they are taken: the reference first,
    // then by falling overlap.
    const auto partners = [&](int k) {
        std::vector<int> out;
        for (int j = 0; j < n; ++j)
            if (j != k && linked(k, j))
                out.push_back(j);
        // The sort is stable, so partners with equal counts stay in ascending index order and the
        // result is reproducible.
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            if ((a == reference) != (b == reference))
                return a == reference;
            return counts(k, a) > counts(k, b);
        });
        return out;
    };
    // Placement order: outwards from the reference, breadth first.
    std::vector<int> order{reference};
    // A rank of -1 means not yet placed; otherwise it is the object's position in order.
    std::vector<int> rank(static_cast<std::size_t>(n), -1);
    rank[static_cast<std::size_t>(reference)] = 0;
    // The list grows while it is walked, so it is read by index; an iterator could be invalidated
    // by push_back.
    for (std::size_t at = 0; at < order.size(); ++at)
        for (int x : partners(order[at]))
            if (rank[static_cast<std::size_t>(x)] < 0) {
                rank[static_cast<std::size_t>(x)] = static_cast<int>(order.size());
                order.push_back(x);
            }
    // Each object after the reference is paired with every partner placed
    // before it.
    for (std::size_t at = 1; at < order.size(); ++at) {
        const int k = order[at];
        for (int x : partners(k))
            if (rank[static_cast<std::size_t>(x)] < rank[static_cast<std::size_t>(k)])
                pairs.emplace_back(k, x);
    }
    return pairs;
}

double MultiIcpPairing::meanMedianDistance(const std::vector<Edge>& pairs, const std::vector<Eigen::MatrixXd>& samples)
{
    return meanMedianDistance(pairs, samples, sampleTrees(samples));
}

double MultiIcpPairing::meanMedianDistance(const std::vector<Edge>& pairs, const std::vector<Eigen::MatrixXd>& samples,
                                           const Trees& trees)
{
    if (pairs.empty())
        return 0;
    double sum = 0;
    std::vector<double> distances;
    for (const Edge& p : pairs) {
        const auto a = static_cast<std::size_t>(p.first), b = static_cast<std::size_t>(p.second);
        // A pairing skipped here adds 0 to the sum but still counts in the division below: medians
        // of 2 and a skipped one give 1. The test also makes sure both trees exist before they are
        // dereferenced.
        if (samples[a].rows() != 3 || samples[b].rows() != 3 || samples[a].cols() < 10 || samples[b].cols() < 10)
            continue;
        distances.clear();
        nearestDistances(*trees[b], samples[a], distances);
        nearestDistances(*trees[a], samples[b], distances);
        // One median over both directions together, so the larger sample weighs more.
        sum += VeskCore::Math::median(distances.begin(), distances.end());
    }
    return sum / static_cast<double>(pairs.size());
}

MultiIcpPairing::Result MultiIcpPairing::compute(const std::vector<Eigen::MatrixXd>& samples, int referenceByName,
                                                 int leader)
{
    Result result;
    const Trees trees = sampleTrees(samples);
    // A reference found by name is not queried, while a leader standing in for it is queried like
    // any other sample.
    result.counts = overlapCounts(samples, trees, referenceByName);
    result.reference = referenceByName >= 0 ? referenceByName : leader;
    result.tree = maximumSpanningTree(result.counts);
    result.pairs = pairings(result.counts, result.tree, result.reference);
    result.distance = meanMedianDistance(result.pairs, samples, trees);
    return result;
}
