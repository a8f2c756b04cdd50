#pragma once
// The automatic pairing of the Multi-ICP wizard: how strongly every two
// objects overlap (nearest-neighbour counts between their samples), the
// maximum spanning tree of those counts (which keeps every object linked),
// the pairings of every object with the objects it overlaps most, the
// reference first, and the mean median distance of the paired samples.
// Indices are positions in the sample list. Any thread.
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>

namespace VeskCore {
template <typename T, int D>
class NFKdTree;
}

class MultiIcpPairing {
public:
    using Edge = std::pair<int, int>;

    // count(i, j): the sample points of i or j whose nearest neighbour among
    // all other samples lies in the other one, no farther than the query
    // sample's mean squared nearest distance. The sample at notQuery (the
    // reference found by name; -1 for none) is searched but never queried.
    static Eigen::MatrixXi overlapCounts(const std::vector<Eigen::MatrixXd>& samples, int notQuery);

    // The edges (smaller, larger) of a spanning tree of maximum total count
    // (LEMON's kruskal on the negated counts of the complete graph), in
    // ascending order; n - 1 edges for n >= 2 objects.
    static std::vector<Edge> maximumSpanningTree(const Eigen::MatrixXi& counts);

    // Two objects are partners when a tree edge joins them or their count
    // is at least kMinimumCount and reaches kPartnerShare of the largest
    // count of either. The objects are placed breadth first from the
    // reference (an object's partners taken the reference first, then by
    // falling count); every object gets one pairing (moving, target) with
    // each partner placed before it, in that order. Pairing along a tree
    // alone chains the objects and adds their errors up; this way every
    // object is tied to all it overlaps well, to the reference when it
    // overlaps it.
    static constexpr double kPartnerShare = 0.25;
    static constexpr int kMinimumCount = 50;
    static std::vector<Edge> pairings(const Eigen::MatrixXi& counts, const std::vector<Edge>& tree, int reference);

    // The mean over the pairings of the median nearest distance between the
    // two samples, both ways (0 for a pairing with fewer than 10 points on a
    // side); 0 without pairings.
    static double meanMedianDistance(const std::vector<Edge>& pairs, const std::vector<Eigen::MatrixXd>& samples);

    struct Result {
        Eigen::MatrixXi counts;
        std::vector<Edge> tree;
        int reference = -1;
        std::vector<Edge> pairs;
        double distance = 0;
    };
    // The whole computation. referenceByName: the index whose name is the
    // reference (-1 for none); leader: the structured leader's index (-1 for
    // none), the reference when no name matched.
    static Result compute(const std::vector<Eigen::MatrixXd>& samples, int referenceByName, int leader);

private:
    using Trees = std::vector<std::unique_ptr<VeskCore::NFKdTree<double, 3>>>;
    // The same over trees of the samples built once.
    static Eigen::MatrixXi overlapCounts(const std::vector<Eigen::MatrixXd>& samples, const Trees& trees, int notQuery);
    static double meanMedianDistance(const std::vector<Edge>& pairs, const std::vector<Eigen::MatrixXd>& samples,
                                     const Trees& trees);
};
