// Mesh modules and mesh files on a bumpy torus (VESK_BENCH_MESH_FACES faces,
// 1,000,000 by default): decimation to a tenth, densification of a coarser
// torus to an eighth of its longest edge, one remeshing iteration,
// OBJ and STL writing and OBJ reading. The side-by-side comparison with
// Open3D and meshlab is bench/mesh-peers.py.
#include <benchmark/benchmark.h>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshDecimator.h"
#include "VeskCore/Math/MeshDensifier.h"
#include "VeskCore/Math/MeshIsotropicRemesher.h"
#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/STLMeshWriter.h"
#include "support/MeshShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// A scratch folder removed with its files.
struct Scratch {
    // The folder name is fixed, so two of these alive at once under one name would share a folder
    // that the first destructor removes. The OBJ benchmarks use the same name but each holds its
    // folder only for its own run.
    explicit Scratch(const char* name) : dir(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::create_directories(dir);
    }
    ~Scratch()
    {
        // With an error code, remove_all reports a file system error through ec instead of
        // throwing it out of the destructor, which would end the program. A failed removal just
        // leaves the folder behind.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& file) const { return (dir / file).string(); }
    std::filesystem::path dir;
};

// Read once during static initialisation, so the variable has to be set before the process starts.
const long kFaces = std::getenv("VESK_BENCH_MESH_FACES") ? std::atol(std::getenv("VESK_BENCH_MESH_FACES")) : 1000000;

// Built on the first call and then shared by the benchmarks, which copy from it and never change
// it.
const VeskTest::Shape& torus()
{
    static const VeskTest::Shape s = [] {
        // With two triangles per cell, u x v cells give 2uv faces, and this choice makes u about
        // twice v. For 1,000,000 faces v = 500 and u = 1,000,000 / 1,000 = 1,000.
        const int v = static_cast<int>(std::sqrt(kFaces / 4.0));
        return VeskTest::torus(static_cast<int>(kFaces / (2 * v)), v);
    }();
    return s;
}

void BM_Decimate(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Decimation changes the mesh in place, so each iteration starts from a fresh one, built
        // while the clock is stopped.
        VeskCore::Mesh mesh(torus().vertices, torus().triangles);
        // The target counts vertices, not faces. A closed triangle torus has twice as many faces
        // as vertices, so a tenth of one is also a tenth of the other: 500,000 vertices go to
        // 50,000, and 1,000,000 faces to about 100,000.
        const auto target = static_cast<std::uint32_t>(mesh.n_vertices() / 10);
        state.ResumeTiming();
        VeskCore::MeshDecimator(mesh).apply(target, 180.0f, 60.0f);
        benchmark::DoNotOptimize(mesh.n_faces());
    }
}
BENCHMARK(BM_Decimate)->Unit(benchmark::kMillisecond)->Iterations(1);

// A torus of a sixty-fourth of the faces split until no edge is longer
// than an eighth of its longest: many passes, as the dense cloud's surface
// needs, ending near the full face count.
void BM_DensifyMaxEdgeLength(benchmark::State& state)
{
    static const VeskTest::Shape coarse = [] {
        // At 1,000,000 faces, 62.5 is cut to v = 62 and u = 15,625 / 124 = 126, which makes 15,624
        // faces. Cutting edges into eight multiplies faces by 64, which leads back to about a
        // million.
        const int v = static_cast<int>(std::sqrt(kFaces / 256.0));
        return VeskTest::withNoise(VeskTest::torus(static_cast<int>(kFaces / 64 / (2 * v)), v), 0.01f, 3);
    }();
    for (auto _ : state) {
        state.PauseTiming();
        VeskCore::Mesh mesh(coarse.vertices, coarse.triangles);
        // Measured on the noisy mesh itself, so the limit follows the torus when the face count
        // changes.
        float longest = 0.0f;
        for (auto e : mesh.edges())
            longest = std::max(longest, mesh.calc_edge_length(e));
        int passes = 0;
        VeskCore::MeshDensifier densifier(mesh);
        // The callback holds a reference to passes, which is declared before the densifier and so
        // outlives it.
        densifier.setPassCallback([&] { ++passes; });
        state.ResumeTiming();
        densifier.applyMaxEdgeLength(longest / 8.0f, 100000000);
        state.counters["faces"] = static_cast<double>(mesh.n_faces());
        state.counters["passes"] = passes;
    }
}
BENCHMARK(BM_DensifyMaxEdgeLength)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RemeshIteration(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        VeskCore::Mesh mesh(torus().vertices, torus().triangles);
        OpenMesh::FPropHandleT<float> size;
        mesh.add_property(size, "reprojection_size");
        // One statement stores each face's area in the property and adds it to the total, which
        // the target below needs.
        double area = 0;
        for (auto f : mesh.faces())
            area += mesh.property(size, f) = mesh.calc_face_area(f);
        // Twice the mean face area: a total of 40 over 1,000,000 faces gives 0.00008.
        const float target = static_cast<float>(2.0 * area / static_cast<double>(mesh.n_faces()));
        state.ResumeTiming();
        VeskCore::MeshIsotropicRemesher(mesh, false).remesh(target, 1, 2147483647, 20, 0.0f, 0.0f, true);
        benchmark::DoNotOptimize(mesh.n_faces());
    }
}
BENCHMARK(BM_RemeshIteration)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Soup {
    Eigen::MatrixXd vertices;
    Eigen::MatrixXi indexes;
    Eigen::MatrixXf normals;
};

const Soup& soup()
{
    static const Soup s = [] {
        Soup out;
        out.vertices = torus().vertices.cast<double>();
        // The map views the index array as a single column without copying it, and the cast then
        // makes the signed copy. The result has one row per index, not one column per triangle.
        out.indexes = Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(torus().triangles.data(),
                                                                                        torus().triangles.size())
                          .cast<int>();
        // One normal per vertex, all (0, 0, 1) and not the torus's own: they give the writers data
        // to write, not a shape to shade.
        out.normals = Eigen::MatrixXf::Zero(3, out.vertices.cols());
        out.normals.row(2).setOnes();
        return out;
    }();
    return s;
}

// Works for any default-constructible writer with these three setters. The callers pass the static
// soup, which outlives the writer.
template <class Writer>
Writer writerOf(const Soup& s)
{
    Writer writer;
    writer.setVertices(s.vertices);
    writer.setIndexes(s.indexes);
    writer.setNormals(s.normals);
    return writer;
}

void BM_WriteObj(benchmark::State& state)
{
    Scratch folder("vesk_bench_obj");
    const auto writer = writerOf<VeskCore::ObjMtlMeshWriter>(soup());
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        writer.write(folder.dir.string(), "m");
        // Summed over the iterations, because SetBytesProcessed takes the total for the run and
        // not the size of one file.
        bytes += std::filesystem::file_size(folder.path("m.obj"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteObj)->Unit(benchmark::kMillisecond);

void BM_ReadObj(benchmark::State& state)
{
    Scratch folder("vesk_bench_obj");
    // Written once before the loop, so only reading is timed. The folder object must live until
    // the loop ends, as its destructor deletes the file.
    writerOf<VeskCore::ObjMtlMeshWriter>(soup()).write(folder.dir.string(), "m");
    const std::uintmax_t size = std::filesystem::file_size(folder.path("m.obj"));
    for (auto _ : state) {
        const ObjFileReader reader(folder.path("m.obj"));
        benchmark::DoNotOptimize(reader.getVertices().cols());
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond);

void BM_WriteStl(benchmark::State& state)
{
    Scratch folder("vesk_bench_stl");
    const auto writer = writerOf<VeskCore::STLMeshWriter>(soup());
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        // The benchmark argument becomes the writer's flag: Arg(1) passes true and Arg(0) false,
        // reported as two separate results.
        writer.write(folder.path("m.stl"), state.range(0) != 0);
        bytes += std::filesystem::file_size(folder.path("m.stl"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteStl)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
