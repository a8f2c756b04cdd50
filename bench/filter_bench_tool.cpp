// Command-line runs of the filter dialogs' work for the side-by-side script
// (bench/filters-peers.py).
//
//   filter_bench_tool make-mesh LEVELS mesh.ply
//       an icosphere subdivided LEVELS times (20 * 4^LEVELS triangles, 9
//       gives 5.2 M) with 1 % radial noise, binary PLY
//   filter_bench_tool laplacian LEVELS ITERATIONS
//       the mesh frame on the same mesh (made in memory, not timed): the
//       deep copy, Laplacian smoothing of the copy, the undo command that
//       swaps it in; prints "copy_seconds", "filter_seconds",
//       "command_seconds", "mesh_bytes" (the mesh's own arrays),
//       "copy_peak_bytes" (the frame's: the mesh plus what the process's
//       peak resident size grew by through the copy) and "peak_bytes" (the
//       same through the filter, the engine's working mesh included)
//   filter_bench_tool make-cloud N cloud.bin
//       N points on a wavy 4 x 4 m surface with 2 mm of noise, raw
//       little-endian doubles, x y z per point
//   filter_bench_tool spacing cloud.bin SPACING
//       the cloud decimation by spacing on an engine cloud of those points
//       (reading and building not timed); prints "seconds", "kept" and
//       "peak_bytes"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "ProcessMemory.h"
#include "Commands/FilterStereoMeshCommand.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/MeshShapes.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::uint64_t gState = 0x9E3779B97F4A7C15ull;

double uniform()
{
    std::uint64_t z = (gState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
}

VeskCore::Pointer0<VeskBramor::StereoMesh> noisySphere(int levels)
{
    const VeskTest::Shape shape = VeskTest::icosphere(levels);
    Eigen::MatrixXd v = shape.vertices.cast<double>();
    for (Eigen::Index i = 0; i < v.cols(); ++i)
        v.col(i) *= 1.0 + 0.01 * (2.0 * uniform() - 1.0);
    VeskBramor::StereoMesh::IndexVector t =
        Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(shape.triangles.data(), shape.triangles.size());
    VeskBramor::StereoMesh::ByteMatrix colours = VeskBramor::StereoMesh::ByteMatrix::Constant(3, v.cols(), 180);
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), colours));
}

bool writePly(const VeskBramor::StereoMesh& mesh, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << mesh.getNumVertices()
        << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.getNumTriangles()
        << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i) {
        const float p[3] = {float(mesh.vertices()(0, i)), float(mesh.vertices()(1, i)), float(mesh.vertices()(2, i))};
        out.write(reinterpret_cast<const char*>(p), sizeof p);
    }
    for (Eigen::Index k = 0; k < mesh.triangles().size(); k += 3) {
        const unsigned char three = 3;
        const std::int32_t f[3] = {std::int32_t(mesh.triangles()(k)), std::int32_t(mesh.triangles()(k + 1)),
                                   std::int32_t(mesh.triangles()(k + 2))};
        out.write(reinterpret_cast<const char*>(&three), 1);
        out.write(reinterpret_cast<const char*>(f), sizeof f);
    }
    out.close();
    return bool(out);
}

int laplacian(int levels, int iterations)
{
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = noisySphere(levels);
    ApplicationContext context(nullptr);
    WorkspaceDocument document(context);
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
    element->setName("Sphere");
    addStereoMesh(document, element);
    const double meshBytes = double(mesh->vertices().size()) * 8 + double(mesh->triangles().size()) * 4 +
                             double(mesh->colors().size()) + double(mesh->normals().size()) * 4;
    resetPeakResident();
    const double beforeCopy = processStatusBytes("VmRSS:");

    Clock::time_point start = Clock::now();
    VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*mesh));
    const double copySeconds = since(start);
    const double copyPeak = meshBytes + peakResidentBytes() - beforeCopy;
    start = Clock::now();
    copy->filterLaplacian(iterations, false);
    const double filterSeconds = since(start);
    start = Clock::now();
    document.pushCommand(new FilterStereoMeshCommand("Laplacian Mesh Filtering", element, copy, false));
    const double commandSeconds = since(start);

    std::printf("copy_seconds %.6f\nfilter_seconds %.6f\ncommand_seconds %.6f\n", copySeconds, filterSeconds,
                commandSeconds);
    std::printf("triangles %u\nmesh_bytes %.0f\ncopy_peak_bytes %.0f\npeak_bytes %.0f\n", mesh->getNumTriangles(),
                meshBytes, copyPeak, meshBytes + peakResidentBytes() - beforeCopy);
    return element->getStereoMesh().get() == copy.get() ? 0 : 1;
}

int makeCloud(long n, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < n && out; ++i) {
        const double x = 4.0 * uniform(), y = 4.0 * uniform();
        const double noise = 0.002 * (2.0 * uniform() - 1.0);
        const double p[3] = {x, y, 0.2 * std::sin(1.5 * x) * std::cos(2.0 * y) + noise};
        out.write(reinterpret_cast<const char*>(p), sizeof p);
    }
    out.close();
    return out ? 0 : 1;
}

int spacing(const std::string& path, double distance)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff bytes = in.tellg();
    if (!in || bytes % 24 != 0)
        return 1;
    in.seekg(0);
    VeskBramor::StereoPointCloud cloud;
    cloud.positions().resize(3, Eigen::Index(bytes / 24));
    in.read(reinterpret_cast<char*>(cloud.positions().data()), bytes);
    if (!in)
        return 1;
    cloud.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, cloud.positions().cols(), 128);
    cloud.normals() = VeskBramor::StereoPointCloud::Matrix3Xf::Zero(3, cloud.positions().cols());
    resetPeakResident();
    const Clock::time_point start = Clock::now();
    cloud.decimateByDistance(distance);
    const double seconds = since(start);
    std::printf("seconds %.6f\nkept %u\npeak_bytes %.0f\n", seconds,
                cloud.getNumPoints() + cloud.getNumDensificationPoints(), peakResidentBytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make-mesh" && argc == 4)
        return writePly(*noisySphere(std::stoi(argv[2])), argv[3]) ? 0 : 1;
    if (mode == "laplacian" && argc == 4)
        return laplacian(std::stoi(argv[2]), std::stoi(argv[3]));
    if (mode == "make-cloud" && argc == 4)
        return makeCloud(std::stol(argv[2]), argv[3]);
    if (mode == "spacing" && argc == 4)
        return spacing(argv[2], std::stod(argv[3]));
    std::fprintf(stderr, "usage: filter_bench_tool make-mesh LEVELS out.ply | laplacian LEVELS ITERATIONS | "
                         "make-cloud N out.bin | spacing cloud.bin SPACING\n");
    return 2;
}
