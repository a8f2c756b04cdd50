/*
 * Turns the mesh's neighbour lists into a matrix of camera pairs and splits those pairs into
 * random clusters. computeNeighbors must run first: computeClusters works on the mPairs it leaves,
 * and yields no clusters when that matrix does not match the current camera count. Each round
 * draws candidate clusters, keeps the one with the most pairs and takes its pairs out of mPairs,
 * which is put back at the end. With a debug folder set, both steps also write binary dumps.
 */
#include "photoconsistency/CameraClustering.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "VeskCore/Logger.h"
#include "photoconsistency/PhotometricMesh.h"
#include "photoconsistency/PhotometricPlyShapes.h"

// The mesh is held by raw pointer and must outlive this object. The generator runs on between
// calls, so a second computeClusters may group the same pairs differently.
CameraClustering::CameraClustering(PhotometricMesh* mesh) : mMesh(mesh), mRng(5489u) { mRng.seed(210386u); }

void CameraClustering::computeNeighbors(int k, bool byCovisibility)
{
    mPairs.resize(0, 0);
    const int n = static_cast<int>(mMesh->getCameraCount());
    if (n <= 1) {
        VeskCore::logLine("Not enough cameras!");
        return;
    }
    // A camera has at most n - 1 neighbours: asking for 10 among 4 cameras gives 3.
    k = std::max(1, std::min(k, n - 1));
    const PhotometricMesh::NeighborLists lists =
        byCovisibility ? mMesh->computeNeighborsByCovisibility(k) : mMesh->computeNeighbors(k);
    mPairs = Eigen::MatrixXi::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        const std::vector<std::uint64_t> empty;
        const auto& list = static_cast<std::size_t>(i) < lists.size() ? lists[i] : empty;
        for (std::uint64_t j64 : list) {
            // Compared before the narrowing to int, so a huge index cannot turn into a valid one.
            if (j64 >= static_cast<std::uint64_t>(n))
                continue;
            const int j = static_cast<int>(j64);
            // Only the upper triangle is filled. Camera 3 listing 1 and camera 1 listing 3 both
            // set (1, 3), so mutual neighbours make one pair.
            if (j > i)
                mPairs(i, j) = 1;
            else if (j < i)
                mPairs(j, i) = 1;
            else
                VeskCore::logLine("Invalid camera pairs!");
        }
        logNeighbors(list, i, k);
    }
    writeNeighbors();
}

void CameraClustering::logNeighbors(const std::vector<std::uint64_t>& list, int i, int k) const
{
    if (mVerboseLevel >= 1) {
        std::ostringstream s;
        s << "Neighbors " << std::setw(5) << i << " ->";
        int written = 0;
        for (std::uint64_t j : list) {
            s << " " << std::setw(5) << j;
            ++written;
        }
        // Pads short lists with dots up to k columns, which keeps the log lines aligned.
        for (; written < k; ++written)
            s << " " << std::setw(5) << ".";
        VeskCore::logLine(s.str());
    }
    if (mVerboseLevel >= 2) {
        auto nameLine = [this](std::uint64_t c) {
            std::ostringstream s;
            s << std::setw(24) << c << " = '" << mMesh->getCameraName(static_cast<std::uint32_t>(c)) << "'";
            VeskCore::logLine(s.str());
        };
        nameLine(static_cast<std::uint64_t>(i));
        for (std::uint64_t j : list)
            nameLine(j);
    }
    if (!mDebugFolder.empty())
        writeNeighborMarkers(list, i);
}

void CameraClustering::writeNeighborMarkers(const std::vector<std::uint64_t>& list, int i) const
{
    // Every camera as an icosahedron at its stored centre: camera i blue,
    // its neighbours green, the others grey and smaller.
    const int n = static_cast<int>(mMesh->getCameraCount());
    std::vector<Eigen::Vector3d> centres;
    for (int c = 0; c < n; ++c) {
        mMesh->prepareCamera(static_cast<std::uint32_t>(c), false);
        const MobImage<double> r = mMesh->getHostImage<double>("camera", c, 0);
        // Elements 40 to 42 are row 10, columns 0 to 2 of a record four columns wide. A camera
        // without a record is placed at the origin and still counts towards the extent below.
        centres.push_back(r.empty() ? Eigen::Vector3d::Zero()
                                    : Eigen::Vector3d(r.mData[40], r.mData[41], r.mData[42]));
    }
    Eigen::Vector3d lo = centres.front(), hi = centres.front();
    for (const auto& c : centres) {
        lo = lo.cwiseMin(c);
        hi = hi.cwiseMax(c);
    }
    const Eigen::Vector3d middle = 0.5 * (lo + hi);
    double extent = 0;
    for (const auto& c : centres)
        extent = std::max(extent, (c - middle).norm());
    MarkerMesh marker;
    for (int c = 0; c < n; ++c) {
        const bool self = c == i;
        const bool neighbour = std::find(list.begin(), list.end(), static_cast<std::uint64_t>(c)) != list.end();
        const std::uint8_t red = self || neighbour ? 0 : 200, green = neighbour ? 200 : (self ? 0 : 200),
                           blue = self ? 200 : (neighbour ? 0 : 200);
        // Marker size follows the scene: 2 % of the largest distance from the box middle for the
        // camera and its neighbours, 1.2 % for the others.
        const double factor = self || neighbour ? 1.0 : 0.6;
        marker.addIcosahedron(PhotometricPly::Vertex(float(centres[c].x()), float(centres[c].y()),
                                                     float(centres[c].z()), red, green, blue, 255),
                              static_cast<float>(factor * 0.02 * extent));
    }
    marker.savePly(mDebugFolder + mMesh->debugFileKey(static_cast<std::uint32_t>(i)) + ".ply");
}

void CameraClustering::computeClusters(int maxSize, int attempts)
{
    mClusters.clear();
    const int n = static_cast<int>(mMesh->getCameraCount());
    if (n <= 1) {
        VeskCore::logLine("Not enough cameras!");
        return;
    }
    if (mPairs.rows() != n)
        return;
    const int size = std::max(2, std::min(n, maxSize));
    // drawBestCluster clears the pairs it hands out, so the full matrix is saved here and restored
    // for getPairMatrix and later calls.
    const Eigen::MatrixXi kept = mPairs;
    for (;;) {
        Cluster c = drawBestCluster(size, attempts);
        // Each non-empty cluster removes at least one pair, so the loop ends. An empty one means
        // that no pair is left or that no attempt hit one.
        if (c.empty())
            break;
        mClusters.push_back(c);
        logCluster(mClusters.back(), static_cast<int>(mClusters.size()) - 1);
    }
    mPairs = kept;
    writeClusters();
}

void CameraClustering::logCluster(const Cluster& cluster, int index) const
{
    if (mVerboseLevel < 1)
        return;
    std::ostringstream s;
    s << "Cluster " << std::setw(5) << index << " -> " << std::setw(5) << cluster.size();
    VeskCore::logLine(s.str());
}

CameraClustering::Cluster CameraClustering::drawBestCluster(int size, int attempts)
{
    Cluster best;
    // Without any pair left every attempt is empty (and draws nothing).
    const bool anyPair = (mPairs.array() >= 1).any();
    for (int a = 0; anyPair && a < attempts; ++a) {
        Cluster c = drawCluster(size);
        // Size counts pairs, not cameras: 4 cameras can hold up to 6 pairs. On a tie the earlier
        // draw stays.
        if (c.size() > best.size())
            best = std::move(c);
    }
    for (const Pair& p : best) {
        mPairs(p.first, p.second) = 0;
        mPairs(p.second, p.first) = 0;
    }
    return best;
}

std::uint32_t CameraClustering::drawIndex(std::uint32_t j)
{
    const std::uint64_t range = static_cast<std::uint64_t>(j) + 1;
    const std::uint64_t top = 0xffffffffull;
    for (;;) {
        const std::uint64_t x = mRng();
        // Rejects draws from the last, incomplete block of `range` values, which would favour
        // small results. For j = 2 the block starting at 4294967295 holds one value instead of
        // three, so that draw is repeated; for j = 1 the blocks fit exactly and nothing is
        // rejected.
        if (x / range == top / range && top % range != j)
            continue;
        return static_cast<std::uint32_t>(x % range);
    }
}

CameraClustering::Cluster CameraClustering::drawCluster(int size)
{
    std::vector<int> list;
    const int n = static_cast<int>(mPairs.rows());
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            if (mPairs(r, c) >= 1) {
                list.push_back(r);
                list.push_back(c);
            }
    if (list.empty())
        return Cluster();
    // A camera occurs once per pair it is in; without removing duplicates it could take several
    // places in the cluster.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    // Shuffles by swapping each position with one drawn from 0..j, so the first t entries are a
    // random choice of cameras.
    for (std::size_t j = 1; j < list.size(); ++j)
        std::swap(list[j], list[drawIndex(static_cast<std::uint32_t>(j))]);
    const std::size_t t = std::min(list.size(), static_cast<std::size_t>(size));
    Cluster cluster;
    // Both orders are tried because the shuffle may put the larger index first: with the list 3, 1
    // the pair (1, 3) is found at a = 1, b = 0.
    for (std::size_t a = 0; a < t; ++a)
        for (std::size_t b = 0; b < t; ++b)
            if (a != b && mPairs(list[a], list[b]) == 1)
                cluster.insert(Pair(std::min(list[a], list[b]), std::max(list[a], list[b])));
    return cluster;
}

namespace {
// Four bytes in the machine's own byte order.
void writeInt(std::ofstream& out, std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
} // namespace

void CameraClustering::writeNeighbors() const
{
    if (mDebugFolder.empty())
        return;
    // The folder is joined as plain text, so it must end with a separator.
    std::ofstream out(mDebugFolder + "neighbors.dat", std::ios::binary | std::ios::trunc);
    if (!out)
        return;
    writeInt(out, static_cast<std::int32_t>(mPairs.rows()));
    writeInt(out, static_cast<std::int32_t>(mPairs.cols()));
    // Written row by row, whatever order the matrix has in memory.
    for (Eigen::Index i = 0; i < mPairs.rows(); ++i)
        for (Eigen::Index j = 0; j < mPairs.cols(); ++j)
            writeInt(out, mPairs(i, j));
}

void CameraClustering::writeClusters() const
{
    if (mDebugFolder.empty())
        return;
    std::ofstream out(mDebugFolder + "clusters.dat", std::ios::binary | std::ios::trunc);
    if (!out)
        return;
    // Clusters {(0,1), (0,2)} and {(1,2)} are written as 2, then 2 0 1 0 2, then 1 1 2.
    writeInt(out, static_cast<std::int32_t>(mClusters.size()));
    for (const Cluster& c : mClusters) {
        writeInt(out, static_cast<std::int32_t>(c.size()));
        for (const Pair& p : c) {
            writeInt(out, p.first);
            writeInt(out, p.second);
        }
    }
}
