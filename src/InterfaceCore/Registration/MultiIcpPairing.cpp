#include "InterfaceCore/Registration/MultiIcpPairing.h"

#include <algorithm>
#include <limits>

#include <lemon/kruskal.h>
#include <lemon/list_graph.h>

#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

Eigen::MatrixXi MultiIcpPairing::overlapCounts(const std::vector<Eigen::MatrixXd>& samples, int notQuery)
{
    const int n = static_cast<int>(samples.size());
    Eigen::MatrixXi counts = Eigen::MatrixXi::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        if (i == notQuery || samples[i].rows() != 3 || samples[i].cols() == 0)
            continue;
        Eigen::Index total = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && samples[j].rows() == 3)
                total += samples[j].cols();
        if (total == 0)
            continue;
        Eigen::MatrixXd others(3, total);
        std::vector<int> owner;
        owner.reserve(static_cast<std::size_t>(total));
        Eigen::Index at = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i || samples[j].rows() != 3)
                continue;
            others.middleCols(at, samples[j].cols()) = samples[j];
            at += samples[j].cols();
            owner.insert(owner.end(), static_cast<std::size_t>(samples[j].cols()), j);
        }
        const VeskCore::NFKdTree<double, 3> tree(others, 10);
        const Eigen::MatrixXd& query = samples[i];
        std::vector<double> squared(static_cast<std::size_t>(query.cols()));
        std::vector<int> match(static_cast<std::size_t>(query.cols()), -1);
        double sum = 0;
        std::size_t found = 0;
        std::vector<double> distance(1);
        std::vector<std::size_t> index(1);
        for (Eigen::Index p = 0; p < query.cols(); ++p) {
            const Eigen::Vector3d q = query.col(p);
            if (VeskCore::computeKNN(tree, q.data(), distance, index, 1, 0.0f, true) != 1)
                continue;
            squared[static_cast<std::size_t>(p)] = distance[0];
            match[static_cast<std::size_t>(p)] = owner[index[0]];
            sum += distance[0];
            ++found;
        }
        if (found == 0)
            continue;
        const double mean = sum / static_cast<double>(found);
        for (std::size_t p = 0; p < match.size(); ++p) {
            const int o = match[p];
            if (o < 0 || squared[p] > mean)
                continue;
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
            const lemon::ListGraph::Edge e = graph.addEdge(nodes[i], nodes[j]);
            cost[e] = -static_cast<double>(counts(i, j));
        }
    lemon::kruskal(graph, cost, inTree);
    std::vector<Edge> tree;
    for (lemon::ListGraph::EdgeIt e(graph); e != lemon::INVALID; ++e) {
        if (!inTree[e])
            continue;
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
    if (reference < 0 || reference >= n)
        return pairs;
    long long sum = 0;
    for (const Edge& e : tree)
        sum += counts(e.first, e.second);
    const long long threshold = tree.empty() ? 0 : sum / static_cast<long long>(tree.size());

    std::vector<int> degree(static_cast<std::size_t>(n), 0);
    for (const Edge& e : tree) {
        ++degree[static_cast<std::size_t>(e.first)];
        ++degree[static_cast<std::size_t>(e.second)];
    }
    std::vector<int> leaves;
    for (int i = 0; i < n; ++i)
        if (degree[static_cast<std::size_t>(i)] <= 1)
            leaves.push_back(i);

    std::vector<bool> visited(static_cast<std::size_t>(n), false);
    std::vector<int> stack{reference};
    while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        if (visited[static_cast<std::size_t>(k)])
            continue;
        visited[static_cast<std::size_t>(k)] = true;
        for (const Edge& e : tree) {
            if (e.first != k && e.second != k)
                continue;
            const int x = e.first == k ? e.second : e.first;
            if (visited[static_cast<std::size_t>(x)])
                continue;
            pairs.emplace_back(x, k);
            stack.push_back(x);
        }
    }

    const auto listed = [&pairs](int a, int b) {
        return std::find(pairs.begin(), pairs.end(), Edge(a, b)) != pairs.end();
    };
    for (std::size_t a = 0; a < leaves.size(); ++a)
        for (std::size_t b = a + 1; b < leaves.size(); ++b) {
            const int u = leaves[a], v = leaves[b];
            if (counts(u, v) < threshold || listed(u, v) || listed(v, u))
                continue;
            pairs.push_back(u == reference ? Edge(v, u) : Edge(u, v));
        }
    return pairs;
}

double MultiIcpPairing::meanMedianDistance(const std::vector<Edge>& pairs, const std::vector<Eigen::MatrixXd>& samples)
{
    if (pairs.empty())
        return 0;
    double sum = 0;
    for (const Edge& p : pairs) {
        VeskCore::CloudDistance distance;
        distance.compute(samples[static_cast<std::size_t>(p.first)], samples[static_cast<std::size_t>(p.second)],
                         std::numeric_limits<double>::max(), false);
        sum += distance.median();
    }
    return sum / static_cast<double>(pairs.size());
}

MultiIcpPairing::Result MultiIcpPairing::compute(const std::vector<Eigen::MatrixXd>& samples, int referenceByName,
                                                 int leader)
{
    Result result;
    result.counts = overlapCounts(samples, referenceByName);
    result.reference = referenceByName >= 0 ? referenceByName : leader;
    result.tree = maximumSpanningTree(result.counts);
    result.pairs = pairings(result.counts, result.tree, result.reference);
    result.distance = meanMedianDistance(result.pairs, samples);
    return result;
}
