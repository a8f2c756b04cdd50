#pragma once
// k-nearest-neighbour search over point sets held as Eigen matrices (one
// point per column) through a nanoflann kd-tree, and point-set thinning that
// remembers where every kept point came from.
#include "VeskCore/Assert.h"
#include "VeskCore/Math/AABB.h"

#include <Eigen/Core>
#include <nanoflann.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace VeskCore {

// Dataset adaptor of the kd-tree: a copy of a D x N matrix. A matrix without
// D rows or without columns is reported and then serves no points.
template <typename T, int D>
class NFPointCloud {
public:
    using Matrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

    template <class Derived>
    explicit NFPointCloud(const Eigen::MatrixBase<Derived>& points) : mPoints(points.template cast<T>())
    {
        mValid = mPoints.rows() == D && mPoints.cols() > 0;
        VESK_ASSERT(mValid, "Invalid point cloud size in NFPointCloud");
    }

    const Matrix& getPoints() const { return mPoints; }
    bool isValid() const { return mValid; }

    std::size_t kdtree_get_point_count() const { return mValid ? static_cast<std::size_t>(mPoints.cols()) : 0; }
    T kdtree_get_pt(std::size_t i, std::size_t d) const { return mPoints(static_cast<Eigen::Index>(d), static_cast<Eigen::Index>(i)); }
    template <class BBox>
    bool kdtree_get_bbox(BBox&) const
    {
        return false;
    }

private:
    Matrix mPoints;
    bool mValid = false;
};

// A cloud and the kd-tree over its own copy of the points (squared
// Euclidean distance), built at construction and immutable afterwards.
template <typename T, int D>
class NFKdTree {
public:
    using Cloud = NFPointCloud<T, D>;
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<T, Cloud, T, std::size_t>, Cloud, D,
                                                      std::size_t>;

    template <class Derived>
    explicit NFKdTree(const Eigen::MatrixBase<Derived>& points, int leafSize = 10)
        : cloud(points), index(D, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(static_cast<std::size_t>(std::max(leafSize, 1))))
    {
    }
    NFKdTree(const NFKdTree&) = delete;
    NFKdTree& operator=(const NFKdTree&) = delete;

    std::size_t size() const { return cloud.kdtree_get_point_count(); }

    Cloud cloud;
    Index index;
};

// The k nearest points of the tree to query (D values): squared distances
// and source columns, nearest first, in the first min(k, N) entries of the
// outputs (Eigen vectors or std::vector). distances[k-1] is first set to
// the largest value of T. Outputs shorter than k are reported and the search
// is cut to their length. Returns the number of neighbours found (0 for an
// empty tree).
template <typename T, int D, class DistVec, class IdxVec>
std::size_t computeKNN(const NFKdTree<T, D>& tree, const T* query, DistVec& distances, IdxVec& indices, int k,
                       float eps, bool sorted)
{
    using IndexType = std::remove_cv_t<std::remove_reference_t<decltype(indices[0])>>;
    static_assert(std::is_same<std::remove_cv_t<std::remove_reference_t<decltype(distances[0])>>, T>::value,
                  "distances must hold the tree's scalar type");
    const long dn = static_cast<long>(distances.size());
    const long in = static_cast<long>(indices.size());
    VESK_ASSERT(k <= dn && k <= in, "Error in computeKNN out vector sizes");
    const long kk = std::min<long>(k, std::min(dn, in));
    if (kk <= 0)
        return 0;
    distances[kk - 1] = std::numeric_limits<T>::max();
    if (tree.size() == 0)
        return 0;
    nanoflann::KNNResultSet<T, IndexType> result(static_cast<std::size_t>(kk));
    result.init(&indices[0], &distances[0]);
    tree.index.findNeighbors(result, query, nanoflann::SearchParams(32, eps, sorted));
    return result.size();
}

// Sparse grid of int values over cells 0..S-1 per axis, S a power of two,
// stored as an octree: memory follows the occupied cells.
class CellOctree {
public:
    CellOctree(int side, int emptyValue);
    // Stored value, or the empty value, without allocating.
    int lookup(int x, int y, int z) const;
    // Reference to the cell's value, created with the empty value.
    int& getOrCreate(int x, int y, int z);
    int getSide() const { return mSide; }

private:
    int mSide;
    int mDepth;
    int mEmpty;
    std::vector<std::int32_t> mBranches; // 8 children per branch; -1 absent
    std::vector<int> mLeaves;
};

// Point-set thinning to a count, a grid resolution or a grid step. Every
// operation starts again from the construction points and records, for each
// kept point, the source column it came from.
class EigenKdTree {
public:
    explicit EigenKdTree(const Eigen::MatrixXd& points);
    ~EigenKdTree();
    EigenKdTree(const EigenKdTree&) = delete;
    EigenKdTree& operator=(const EigenKdTree&) = delete;

    const Eigen::MatrixXd& getPoints() const { return mPoints; }
    const std::vector<std::uint64_t>& getIndices() const { return mIndices; }
    const Eigen::MatrixXd& getSourcePoints() const { return mSourcePoints; }
    // Box of the source points (zero box for an empty set).
    AABB getBoundingBox() const;

    // Exactly min(n, distinct points) points spread evenly by greedy
    // suppression of nearest neighbours; with one weight per source point the
    // heaviest point of each neighbourhood is kept.
    void subsampleUniform(std::uint32_t n, Eigen::VectorXd weights = Eigen::VectorXd());
    // n distinct points drawn at random, in sorted order.
    void subsampleRandom(std::uint32_t n);
    // The source columns subsampleRandom keeps from these points, found
    // without copying them.
    static std::vector<std::uint64_t> randomColumns(const Eigen::Ref<const Eigen::MatrixXd>& points, std::uint32_t n);
    // subsampleUniform on the current points; indices refer to the current
    // points. maxGridSize has no effect.
    void subsample(std::uint32_t n, int maxGridSize);
    void subsample(std::uint32_t n, const Eigen::VectorXd& weights, int maxGridSize);
    // One point per occupied cell of a gridSize^3 grid over [min, max] (the
    // source box when both are zero, written back): the point nearest the
    // cell centre, or the heaviest. Points outside the box go to the border
    // cells. Returns false, changing nothing, for a grid size below 1 or
    // above 2^30.
    bool subsampleGrid(int gridSize, Eigen::Vector3d& min, Eigen::Vector3d& max);
    bool subsampleGrid(int gridSize, const Eigen::VectorXd& weights, Eigen::Vector3d& min, Eigen::Vector3d& max);
    // Grid of cells of about cellSize. Returns false, changing nothing, for
    // a cell size that is not positive or too small for the extent.
    bool subsampleGridStep(double cellSize);
    bool subsampleGridStep(double cellSize, const Eigen::VectorXd& weights);
    // The source columns subsampleGridStep keeps from these points, found
    // without copying them; false for a rejected cell size.
    static bool gridStepIndices(const Eigen::Ref<const Eigen::MatrixXd>& points, double cellSize,
                                const Eigen::VectorXd& weights, std::vector<std::uint64_t>& kept);
    // The source columns of the grid thinning (one point per occupied cell,
    // the one nearest its centre) whose count is nearest n among the grid
    // sizes up to maxGridSize cells along the box's largest side, found
    // without copying the points; in column order of the cells' first
    // points. Every column when n is not below the point count (and,
    // reported, from 2^32 - 1 points on). With owners, each column's entry
    // is the position in the result of the point kept for its cell. The
    // same on any thread count.
    static std::vector<std::uint64_t> gridIndicesForCount(const Eigen::Ref<const Eigen::MatrixXd>& points,
                                                          std::uint64_t n, int maxGridSize,
                                                          std::vector<std::uint32_t>* owners = nullptr);

    // Other names of the operations above.
    void reduce(std::uint32_t n, const Eigen::VectorXd& weights = Eigen::VectorXd()) { subsampleUniform(n, weights); }
    void uniformSubsample(std::uint32_t n) { subsampleUniform(n); }
    void subsampleWeighted(std::uint32_t n, const Eigen::VectorXd& weights) { subsampleUniform(n, weights); }
    bool gridSubsample(int cells, Eigen::Vector3d& min, Eigen::Vector3d& max) { return subsampleGrid(cells, min, max); }
    bool octreeSubsample(int resolution, const Eigen::VectorXd& weights, Eigen::Vector3d& min, Eigen::Vector3d& max)
    {
        return subsampleGrid(resolution, weights, min, max);
    }
    bool distanceSubsample(double distance, const Eigen::VectorXd& weights)
    {
        return subsampleGridStep(distance, weights);
    }

    // Exact k-nearest search over the current points (columns of
    // getPoints()), nearest first; the tree is built on first use and
    // rebuilt after a thinning. Safe for concurrent queries.
    template <class IdxVec, class DistVec>
    std::size_t computeKNN(const double* query, int k, IdxVec& indices, DistVec& squaredDistances) const
    {
        return VeskCore::computeKNN(currentTree(), query, squaredDistances, indices, k, 0.0f, true);
    }
    // The nearest current point; false for an empty set.
    bool computeKNN(const double* query, std::uint64_t& index, double& squaredDistance) const;

private:
    void setResult(Eigen::MatrixXd points, std::vector<std::uint64_t> indices);
    const NFKdTree<double, 3>& currentTree() const;
    void keepSourceColumns(std::vector<std::uint64_t> columns);

    Eigen::MatrixXd mPoints;
    std::vector<std::uint64_t> mIndices;
    Eigen::MatrixXd mSourcePoints;
    mutable std::mutex mTreeMutex;
    mutable std::unique_ptr<NFKdTree<double, 3>> mTree;
};

} // namespace VeskCore
