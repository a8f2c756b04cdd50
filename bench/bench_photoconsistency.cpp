// One refinement level of a 200,000-face mesh from 24 photographs of 1 MP
// on 8 threads: time per pass, peak resident memory, distance to the true
// surface before and after, and the per-pair step per megapixel. The scene
// is the analytic bumpy sphere of the tests, photographed at 1156 x 866.
// One pair's mesh warp, one pair's whole step and one view's z-buffer of
// that mesh, on one thread (BM_MeshWarp, BM_PairStep, BM_ZBuffer). No packaged peer refines meshes
// photometrically, so no ratio is taken.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <sys/resource.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <memory>

#include "MobCuda/MobImagePool.h"
#include "photoconsistency/BumpySphereScene.h"
#include "photoconsistency/MobImageMeshWarper.h"
#include "photoconsistency/PhotoconsistencyRefiner.h"
#include "photoconsistency/PhotometricMesh.h"
#include "photoconsistency/PhotometricPairStep.h"

namespace {

// A latitude-longitude sphere of 2 x segments x (rings - 1) faces.
VeskCore::Mesh uvSphere(int rings, int segments)
{
    const double pi = 3.14159265358979323846;
    const int n = 2 + (rings - 1) * segments;
    Eigen::MatrixXf V(3, n);
    V.col(0) = Eigen::Vector3f(0, 0, 1);
    V.col(1) = Eigen::Vector3f(0, 0, -1);
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double th = pi * r / rings, ph = 2 * pi * s / segments;
            V.col(2 + (r - 1) * segments + s) =
                Eigen::Vector3f(float(std::sin(th) * std::cos(ph)), float(std::sin(th) * std::sin(ph)),
                                float(std::cos(th)));
        }
    auto at = [&](int r, int s) { return static_cast<std::uint32_t>(2 + (r - 1) * segments + (s % segments)); };
    std::vector<std::array<std::uint32_t, 3>> f;
    for (int s = 0; s < segments; ++s) {
        f.push_back({0, at(1, s), at(1, s + 1)});
        f.push_back({1, at(rings - 1, s + 1), at(rings - 1, s)});
    }
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            f.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            f.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    VeskCore::Mesh::IndexMatrix T(3, f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        for (int k = 0; k < 3; ++k)
            T(k, static_cast<Eigen::Index>(i)) = f[i][k];
    return VeskCore::Mesh(V, T);
}

struct Setup {
    std::string folder;
    std::unique_ptr<BumpySphere::Scene> scene;
    Setup()
    {
        folder = (std::filesystem::temp_directory_path() / ("bench_pc_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        BumpySphere::Options o;
        o.cameras = 24;
        o.width = 1156;
        o.height = 866;
        o.focal = 1450;
        o.sparsePoints = 3000;
        scene = std::make_unique<BumpySphere::Scene>(o, folder);
    }
    ~Setup() { std::filesystem::remove_all(folder); }
};

Setup& setup()
{
    static Setup s;
    return s;
}

double peakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_RefinementLevel(benchmark::State& state)
{
    omp_set_num_threads(8);
    Setup& s = setup();
    const int passes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PhotometricMesh mesh(uvSphere(317, 316));
        mesh.addCameras(s.scene->cameras());
        const double before = s.scene->meanDistance(mesh);
        PhotoconsistencyOptions o;
        o.maxIterations = passes;
        o.numberOfNeighbors = 4;
        o.maxClusterSize = 0;
        o.symmetricPairs = false;
        o.maxSimilarityError = 1.0f;
        o.tempPath = s.folder;
        std::atomic<bool> no{false};
        const auto t0 = std::chrono::steady_clock::now();
        PhotoconsistencyRefiner refiner(&mesh, o, &no, &no, nullptr);
        const int code = refiner.run(false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double after = s.scene->meanDistance(mesh);

        // The per-pair step alone, on the refined mesh, camera 0 against 1.
        mesh.setTempFolder(s.folder);
        mesh.configureStorage(4, 2);
        MobImage<double> acc(4, static_cast<unsigned int>(mesh.n_vertices()), 1, 1, -1.0);
        PhotometricPairStep step(&mesh);
        PhotometricPairStep::Options po;
        step.compute(0, 1, po, acc); // warm: images and geometry
        const auto p0 = std::chrono::steady_clock::now();
        const int reps = 5;
        for (int i = 0; i < reps; ++i)
            step.compute(0, 1, po, acc);
        const double pair = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count() / reps;
        const double mp = double(mesh.getImageWidth(0)) * mesh.getImageHeight(0) / 1e6;

        state.counters["faces"] = double(mesh.n_faces());
        state.counters["result"] = code;
        state.counters["run_s"] = seconds;
        state.counters["s_per_pass_incl_setup"] = seconds / passes;
        state.counters["peak_rss_MB"] = peakRssMB();
        state.counters["dist_before"] = before;
        state.counters["dist_after"] = after;
        state.counters["reduction_pct"] = 100.0 * (1.0 - after / before);
        state.counters["pair_s_per_MP"] = pair / mp;
    }
}

// One pass's maps of camera 0 against 1 on the 200,000-face sphere, as the
// refinement makes them for its pairs.
struct PairMaps {
    PhotometricMesh mesh{uvSphere(317, 316)};
    ZBufferData::Input zin;
    PhotometricPairStep::ViewMaps reference, neighbour;
    MobImageMeshWarperInput warpIn;
    MeshWarper::Parameters<double> parameters;
    PixelRegion region;

    PairMaps()
    {
        Setup& s = setup();
        mesh.addCameras(s.scene->cameras());
        mesh.setTempFolder(s.folder);
        mesh.configureStorage(4, 2);
        MobImagePool::initialize();
        mesh.prepareVertices(false);
        mesh.prepareTriangles(false);
        mesh.prepareNormals(false);
        for (int c : {0, 1}) {
            mesh.prepareCamera(c, false);
            mesh.prepareImage(c, false);
        }
        zin.vertices = mesh.getStoredImage<MobImage<float>>("vertices", 0, 0);
        zin.triangles = mesh.getStoredImage<MobImage<int>>("triangles", 0, 0);
        const MobImage<float> normals = mesh.getStoredImage<MobImage<float>>("normals", 0, 0);
        const MobImage<double> camR = mesh.getStoredImage<MobImage<double>>("camera", 0, 0);
        const MobImage<double> camN = mesh.getStoredImage<MobImage<double>>("camera", 1, 0);
        const MobImage<float> imageR = mesh.getStoredImage<MobImage<float>>("image", 0, 0);
        const MobImage<float> imageN = mesh.getStoredImage<MobImage<float>>("image", 1, 0);
        const PhotometricPairStep::Options o;
        const PhotometricPairStep::ImageTerms termsN = PhotometricPairStep::imageTerms(imageN, o);
        zin.camera = camR;
        reference = PhotometricPairStep::viewMaps(ZBufferData::computeZBuffer(zin), zin.triangles, zin.vertices,
                                                  normals, camR, true);
        zin.camera = camN;
        neighbour = PhotometricPairStep::viewMaps(ZBufferData::computeZBuffer(zin), zin.triangles, zin.vertices,
                                                  normals, camN, false);
        warpIn.imageA = imageR;
        warpIn.imageB = imageN;
        warpIn.normalMapA = reference.normalMap;
        warpIn.barycentricMapA = reference.barycentricMap;
        warpIn.gradientXB = termsN.gradientX;
        warpIn.gradientYB = termsN.gradientY;
        warpIn.depthMapA = reference.depths.depth;
        warpIn.depthMapB = neighbour.depths.depth;
        warpIn.cameraA = camR;
        warpIn.cameraB = camN;
        // The pair step's parameters with its default angles.
        const double fR = camR.mData[12], fN = camN.mData[12], dR = reference.meanDepth, dN = neighbour.meanDepth;
        const double toRadians = 0.017453292519943295;
        parameters.scale = (dN * dR) / (fN * fR);
        parameters.depthTolerance = 0.01 * dN;
        parameters.cosMinPairAngle = std::cos(o.minPairAngle * toRadians);
        parameters.cosMaxPairAngle = std::cos(o.maxPairAngle * toRadians);
        parameters.cosMaxViewAngle = std::cos((180.0 - o.maxViewAngle) * toRadians);
        region = reference.depths.covered;
    }
};

PairMaps& pairMaps()
{
    static PairMaps m;
    return m;
}

// The warp of one pair on one thread.
void BM_MeshWarp(benchmark::State& state)
{
    omp_set_num_threads(1);
    PairMaps& m = pairMaps();
    for (auto _ : state) {
        const MobImage<float> w = MobImageMeshWarper::warp(m.warpIn, m.parameters, m.region);
        benchmark::DoNotOptimize(w.mData);
    }
    state.counters["MP_per_s"] = benchmark::Counter(double(m.region.width()) * m.region.height() / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// One view's z-buffer of the sphere on one thread.
void BM_ZBuffer(benchmark::State& state)
{
    omp_set_num_threads(1);
    PairMaps& m = pairMaps();
    for (auto _ : state) {
        const ZBufferData::Output z = ZBufferData::computeZBuffer(m.zin);
        benchmark::DoNotOptimize(z.depth.mData);
    }
    state.counters["faces"] = double(m.zin.triangles.mWidth);
}

// One pair's whole step on one thread, as a pass runs it: the views' maps
// and the photographs' terms given, the gradients into the pair's record.
void BM_PairStep(benchmark::State& state)
{
    omp_set_num_threads(1);
    PairMaps& m = pairMaps();
    const PhotometricPairStep::Options o;
    const PhotometricPairStep::ImageTerms termsR =
        PhotometricPairStep::imageTerms(m.mesh.getStoredImage<MobImage<float>>("image", 0, 0), o);
    const PhotometricPairStep::ImageTerms termsN =
        PhotometricPairStep::imageTerms(m.mesh.getStoredImage<MobImage<float>>("image", 1, 0), o);
    PhotometricPairStep::VertexGradients gradients;
    for (auto _ : state) {
        PhotometricPairStep step(&m.mesh);
        step.useViews(m.reference, m.neighbour);
        step.useImageTerms(termsR, termsN);
        step.compute(0, 1, o, gradients);
        benchmark::DoNotOptimize(gradients.sums.data());
    }
    state.counters["vertices_seen"] = double(gradients.vertices.size());
}

} // namespace

BENCHMARK(BM_MeshWarp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZBuffer)->Unit(benchmark::kMillisecond);

// One pass and three passes: their difference over two is the time of one
// pass without the set-up (reservation, neighbours, images, clusters).
BENCHMARK(BM_RefinementLevel)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);
