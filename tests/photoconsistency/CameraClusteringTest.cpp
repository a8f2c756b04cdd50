/*
 * Runs CameraClustering on a small rendered ring of six cameras and checks its pair matrix, its
 * clusters and the debug files it writes, which are read back as raw integers. Neighbours are
 * computed before clusters, because the clusters are made from the pairs found there. A second
 * test covers a mesh without cameras.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "BumpySphereScene.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/CameraClustering.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::int32_t> readInts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int32_t> v;
    std::int32_t x;
    // Stops at the first incomplete read. A file that cannot be opened gives an empty vector,
    // which the size assertions of the callers then report.
    while (in.read(reinterpret_cast<char*>(&x), 4))
        v.push_back(x);
    return v;
}

} // namespace

TEST(CameraClustering, PairsClustersAndTheirFiles)
{
    VeskTest::TempFolder folder("clusters");
    BumpySphere::Options o;
    o.cameras = 6;
    o.width = 64;
    o.height = 48;
    // The image is 0.4 times the default size in both directions, and 200 * 0.4 = 80 keeps the
    // field of view.
    o.focal = 80;
    o.subdivisions = 2;
    o.sparsePoints = 300;
    BumpySphere::Scene scene(o, folder.dir().string());
    PhotometricMesh mesh(scene.startMesh());
    mesh.addCameras(scene.cameras());
    CameraClustering clustering(&mesh);
    clustering.setDebugFolder(folder.dir().string() + "/");
    clustering.setVerboseLevel(1);
    // Has to exist before computeNeighbors runs, whose log line is looked for below.
    LogCapture log;
    clustering.computeNeighbors(2, false);
    // A copy, not a reference: it is compared with the matrix again after both cluster runs.
    const Eigen::MatrixXi pairs = clustering.getPairMatrix();
    ASSERT_EQ(pairs.rows(), 6);
    int count = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            // A pair is stored once, at row i and column j with i < j; the diagonal and the lower
            // half stay zero. The sum over the whole matrix is therefore the number of pairs.
            if (j <= i)
                EXPECT_EQ(pairs(i, j), 0);
            count += pairs(i, j);
        }
    EXPECT_GE(count, 5); // every camera of the ring has neighbours
    EXPECT_TRUE(log.contains("Neighbors     0 ->"));
    const std::vector<std::int32_t> dat = readInts(folder.path("neighbors.dat"));
    // Two leading integers and then the 6 x 6 matrix row by row: k = 8 is pairs(1, 2), found at
    // dat[10].
    ASSERT_EQ(dat.size(), 2u + 36u);
    EXPECT_EQ(dat[0], 6);
    for (int k = 0; k < 36; ++k)
        EXPECT_EQ(dat[2 + k], pairs(k / 6, k % 6));
    EXPECT_TRUE(std::filesystem::exists(folder.path(mesh.debugFileKey(0) + ".ply")));

    // All cameras fit: one cluster with every pair; clusters.dat says so.
    clustering.computeClusters(6, 100);
    // Asserted rather than expected, since the next line reads the first cluster.
    ASSERT_EQ(clustering.getClusters().size(), 1u);
    EXPECT_EQ(static_cast<int>(clustering.getClusters()[0].size()), count);
    const std::vector<std::int32_t> cdat = readInts(folder.path("clusters.dat"));
    ASSERT_GE(cdat.size(), 2u);
    EXPECT_EQ(cdat[0], 1);
    EXPECT_EQ(cdat[1], count);
    // Two cameras at a time: one pair per cluster, every pair used once,
    // and the pair matrix comes back unchanged.
    clustering.computeClusters(2, 50);
    // With a single pair per cluster, the total also equals the number of clusters.
    std::size_t total = 0;
    for (const auto& c : clustering.getClusters()) {
        EXPECT_EQ(c.size(), 1u);
        total += c.size();
    }
    EXPECT_EQ(static_cast<int>(total), count);
    EXPECT_EQ(clustering.getPairMatrix(), pairs);
}

TEST(CameraClustering, OneCameraIsNotEnough)
{
    PhotometricMesh mesh;
    CameraClustering clustering(&mesh);
    LogCapture log;
    // Neither call may throw: the lack of cameras is reported in the log, and matrix and clusters
    // stay empty.
    clustering.computeNeighbors(3, false);
    clustering.computeClusters(3, 10);
    EXPECT_TRUE(log.contains("Not enough cameras!"));
    EXPECT_EQ(clustering.getPairMatrix().size(), 0);
    EXPECT_TRUE(clustering.getClusters().empty());
}
