#pragma once
// Which camera pairs the refinement compares, and in which groups: the
// neighbour lists of the photometric mesh become a symmetric set of pairs
// (i < j), and the pairs are grouped into clusters of at most a given
// number of cameras, drawn at random (seeded, so reproducible) and kept
// largest first.
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

class PhotometricMesh;

class CameraClustering {
public:
    using Pair = std::pair<int, int>;
    using Cluster = std::set<Pair>;

    explicit CameraClustering(PhotometricMesh* mesh);

    void computeNeighbors(int k, bool byCovisibility);
    void computeClusters(int maxSize, int attempts);

    const Eigen::MatrixXi& getPairMatrix() const { return mPairs; }
    const std::vector<Cluster>& getClusters() const { return mClusters; }
    void setDebugFolder(const std::string& folder) { mDebugFolder = folder; }
    void setVerboseLevel(int level) { mVerboseLevel = level; }

    // Uniform draw from 0..j of the pair shuffle (rejection sampling).
    std::uint32_t drawIndex(std::uint32_t j);

private:
    void logNeighbors(const std::vector<std::uint64_t>& list, int i, int k) const;
    void writeNeighborMarkers(const std::vector<std::uint64_t>& list, int i) const;
    void logCluster(const Cluster& cluster, int index) const;
    Cluster drawBestCluster(int size, int attempts);
    Cluster drawCluster(int size);
    void writeNeighbors() const;
    void writeClusters() const;

    PhotometricMesh* mMesh;
    Eigen::MatrixXi mPairs;
    std::vector<Cluster> mClusters;
    std::mt19937 mRng;
    std::string mDebugFolder;
    int mVerboseLevel = 0;
};
