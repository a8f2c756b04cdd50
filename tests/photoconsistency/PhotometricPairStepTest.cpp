#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <cstring>

#include <filesystem>

#include "BumpySphereScene.h"
#include "MobCuda/DeviceSupport.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/PhotometricPairStep.h"
#include "support/TempFolder.h"

namespace {

BumpySphere::Options pairScene()
{
    BumpySphere::Options o;
    o.cameras = 8;
    o.width = 96;
    o.height = 72;
    o.focal = 120;
    o.subdivisions = 2;
    o.sparsePoints = 100;
    return o;
}

} // namespace

class PairStep : public EmulatedDevice {};

TEST_F(PairStep, CountsPairsScoresAndAgreesWithTheDevice)
{
    omp_set_num_threads(std::min(2, omp_get_num_procs())); // see the refiner tests
    VeskTest::TempFolder folder("pairstep");
    BumpySphere::Scene scene(pairScene(), folder.dir().string());
    PhotometricMesh mesh(scene.startMesh());
    mesh.addCameras(scene.cameras());
    mesh.setStorageFolder(folder.dir().string());
    mesh.configureStorage(4, 4); // both images of the pair stay cached
    const unsigned int n = static_cast<unsigned int>(mesh.n_vertices());
    MobImage<double> acc(4, n, 1, 1, -1.0);
    std::fill(acc.mData, acc.mData + 4 * n, 0.0);
    PhotometricPairStep step(&mesh);
    PhotometricPairStep::Options o;
    o.maxSimilarityError = 1.0f;
    step.compute(0, 1, o, acc);
    EXPECT_EQ(step.getScore(), 0.0);
    unsigned int seen = 0;
    for (unsigned int v = 0; v < n; ++v) {
        EXPECT_TRUE(acc.mData[4 * v + 3] == 0.0 || acc.mData[4 * v + 3] == 1.0); // pairs, not pixels
        seen += acc.mData[4 * v + 3] > 0;
    }
    EXPECT_GT(seen, n / 8);

    // The same pair on the device adds the same amounts.
    mesh.setCudaDevices("0");
    mesh.configureStorage(4, 4);
    MobImage<double> zero(4, n, 1, 1, -1.0);
    std::fill(zero.mData, zero.mData + 4 * n, 0.0);
    MobDeviceImage<double> dacc(zero, false);
    step.compute(0, 1, o, dacc);
    const MobImage<double> back(dacc);
    double worst = 0, largest = 0;
    for (unsigned int i = 0; i < 4 * n; ++i) {
        worst = std::max(worst, std::abs(back.mData[i] - acc.mData[i]));
        largest = std::max(largest, std::abs(acc.mData[i]));
    }
    EXPECT_LT(worst, 1e-4 * (1 + largest));

    // With the score: the weighted dissimilarity times the pixel scale, and
    // four diagnostic maps named by camera.
    o.computeScore = true;
    o.debugFolder = folder.dir().string() + "/";
    step.compute(0, 1, o, dacc);
    EXPECT_GT(step.getScore(), 0.0);
    for (const char* kind : {"depth_map_", "face_map_"})
        for (unsigned int c : {0u, 1u})
            EXPECT_TRUE(std::filesystem::exists(folder.path(kind + mesh.debugFileKey(c) + ".mib"))) << kind << c;
}

TEST(PairStepRegion, TheCoveredPixelsAloneGiveTheWholeViewsGradient)
{
    // The host stages read only the box of the pixels the mesh covers (and
    // the windows around it): the accumulated gradient is that of the whole
    // view bit for bit, here for a sphere that fills part of each view.
    omp_set_num_threads(1);
    VeskTest::TempFolder folder("pairregion");
    BumpySphere::Scene scene(pairScene(), folder.dir().string());
    PhotometricMesh mesh(scene.startMesh());
    mesh.addCameras(scene.cameras());
    mesh.setStorageFolder(folder.dir().string());
    mesh.configureStorage(4, 4);
    ASSERT_TRUE(mesh.prepareVertices(false) && mesh.prepareTriangles(false) && mesh.prepareNormals(false));
    ZBufferData::Input in;
    in.vertices = mesh.getStoredImage<MobImage<float>>("vertices", 0, 0);
    in.triangles = mesh.getStoredImage<MobImage<int>>("triangles", 0, 0);
    const unsigned int n = static_cast<unsigned int>(mesh.n_vertices());
    PhotometricPairStep::Options o;
    o.maxSimilarityError = 1.0f;
    o.computeScore = true;
    for (const auto& pair : {std::make_pair(0, 1), std::make_pair(3, 2)}) {
        ZBufferData::Output z[2];
        for (int k : {0, 1}) {
            const int camera = k == 0 ? pair.first : pair.second;
            ASSERT_TRUE(mesh.prepareCamera(camera, false));
            in.camera = mesh.getStoredImage<MobImage<double>>("camera", camera, 0);
            z[k] = ZBufferData::computeZBuffer(in);
            const PixelRegion& box = z[k].covered;
            EXPECT_LT(box.width() * box.height(), z[k].index.mWidth * z[k].index.mHeight) << camera;
            EXPECT_GT(ZBufferData::computeCoverage(z[k].index), 0.1) << camera;
        }
        MobImage<double> boxed(4, n, 1, 1, -1.0), whole(4, n, 1, 1, -1.0);
        std::fill(boxed.mData, boxed.mData + 4 * n, 0.0);
        std::fill(whole.mData, whole.mData + 4 * n, 0.0);
        PhotometricPairStep step(&mesh);
        step.useDepths(z[0], z[1]);
        step.compute(pair.first, pair.second, o, boxed);
        const double boxedScore = step.getScore();
        for (ZBufferData::Output& e : z)
            e.covered = PixelRegion::everything();
        step.useDepths(z[0], z[1]);
        step.compute(pair.first, pair.second, o, whole);
        unsigned int seen = 0, differ = 0;
        for (unsigned int i = 0; i < 4 * n; ++i) {
            differ += boxed.mData[i] != whole.mData[i];
            seen += i % 4 == 3 && whole.mData[i] > 0;
        }
        EXPECT_GT(seen, n / 8);
        EXPECT_EQ(differ, 0u) << pair.first << " -> " << pair.second;
        // The score leaves out the pixels whose windows miss the box: there
        // the photograph is compared with itself, at no cost.
        EXPECT_GT(boxedScore, 0.0);
        EXPECT_DOUBLE_EQ(boxedScore, step.getScore());
    }
}

TEST(PairStepBands, OneThreadsBandsGiveTheSeparateStagesBits)
{
    // On one thread the warp, the ZNCC and the gradient run band by band of
    // rows; on more they run as separate stages over the region. The
    // pair's record and score are the same to the bit.
    VeskTest::TempFolder folder("pairbands");
    BumpySphere::Scene scene(pairScene(), folder.dir().string());
    PhotometricMesh mesh(scene.startMesh());
    mesh.addCameras(scene.cameras());
    mesh.setStorageFolder(folder.dir().string());
    mesh.configureStorage(8, 4);
    PhotometricPairStep::Options o;
    o.maxSimilarityError = 1.0f;
    o.computeScore = true;
    for (const auto& pair : {std::make_pair(0, 1), std::make_pair(3, 2), std::make_pair(5, 6)}) {
        PhotometricPairStep::VertexGradients gradients[2];
        double scores[2];
        // The bands first: the pooled images hold no earlier warp of the pair.
        for (int threads : {1, 2}) {
            omp_set_num_threads(threads);
            PhotometricPairStep step(&mesh);
            step.compute(pair.first, pair.second, o, gradients[threads - 1]);
            scores[threads - 1] = step.getScore();
        }
        EXPECT_GT(gradients[0].vertices.size(), 8u) << pair.first << " -> " << pair.second;
        EXPECT_EQ(gradients[0].vertices, gradients[1].vertices) << pair.first << " -> " << pair.second;
        ASSERT_EQ(gradients[0].sums.size(), gradients[1].sums.size());
        EXPECT_EQ(std::memcmp(gradients[0].sums.data(), gradients[1].sums.data(),
                              gradients[0].sums.size() * sizeof(float)),
                  0)
            << pair.first << " -> " << pair.second;
        EXPECT_GT(scores[0], 0.0);
        EXPECT_EQ(scores[0], scores[1]);
    }
}

TEST(PairStepTables, TablesInAnotherOrderGiveTheMeshOrdersRecord)
{
    // The host passes read the mesh's tables breadth first; any order of
    // them gives each vertex the sums, to the bit, of the mesh's own order.
    VeskTest::TempFolder folder("pairorder");
    BumpySphere::Scene scene(pairScene(), folder.dir().string());
    PhotometricMesh mesh(scene.startMesh());
    mesh.addCameras(scene.cameras());
    mesh.setStorageFolder(folder.dir().string());
    mesh.configureStorage(8, 4);
    omp_set_num_threads(1);
    PhotometricPairStep::Options o;
    o.maxSimilarityError = 1.0f;
    o.computeScore = true;
    const auto record = [&](std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& sums) {
        PhotometricPairStep::VertexGradients g;
        PhotometricPairStep step(&mesh);
        step.compute(3, 2, o, g);
        sums.clear();
        const std::vector<std::uint32_t>& order = mesh.tableVertexOrder();
        for (std::size_t i = 0; i < g.vertices.size(); ++i)
            sums.push_back({order.empty() ? g.vertices[i] : order[g.vertices[i]],
                            {g.sums[3 * i], g.sums[3 * i + 1], g.sums[3 * i + 2]}});
        std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return step.getScore();
    };
    std::vector<std::pair<std::uint32_t, std::array<float, 3>>> plain, ordered;
    const double score = record(plain);
    ASSERT_GT(plain.size(), 8u);

    const std::uint32_t nv = static_cast<std::uint32_t>(mesh.n_vertices()), nf = static_cast<std::uint32_t>(mesh.n_faces());
    std::vector<std::uint32_t> vertices(nv), faces(nf);
    for (std::uint32_t j = 0; j < nv; ++j)
        vertices[j] = nv - 1 - j;
    for (std::uint32_t j = 0; j < nf; ++j)
        faces[j] = j;
    std::shuffle(faces.begin(), faces.end(), std::mt19937(7));
    for (const std::string order : {"breadth first", "shuffled"}) {
        if (order == "breadth first")
            mesh.orderTablesBreadthFirst();
        else
            mesh.setTableOrder(vertices, faces);
        ASSERT_EQ(mesh.tableVertexOrder().size(), nv) << order;
        EXPECT_EQ(record(ordered), score) << order;
        ASSERT_EQ(ordered.size(), plain.size()) << order;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(ordered[i].first, plain[i].first) << order;
            ASSERT_EQ(std::memcmp(ordered[i].second.data(), plain[i].second.data(), sizeof(float) * 3), 0) << order;
        }
    }

    // An order that is no permutation restores the mesh's own.
    vertices[0] = vertices[1];
    mesh.setTableOrder(vertices, faces);
    EXPECT_TRUE(mesh.tableVertexOrder().empty());
    record(ordered);
    EXPECT_EQ(ordered.size(), plain.size());
}
