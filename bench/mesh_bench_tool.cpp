// Command-line runs of the mesh modules and mesh files for the side-by-side
// script (bench/mesh-peers.py). Each command prints "seconds <t>" for the
// timed step alone (file reading and mesh building are not timed), and
// "bytes <n>" where a file is written or read.
//
//   mesh_bench_tool torus U V out.ply
//   mesh_bench_tool decimate in.ply out.ply targetFaces
//   mesh_bench_tool remesh in.ply out.ply iterations areaFactor
//   mesh_bench_tool write-obj in.ply folder name
//   mesh_bench_tool write-stl in.ply out.stl binary(0|1)
//   mesh_bench_tool read-obj in.obj
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshDecimator.h"
#include "VeskCore/Math/MeshIsotropicRemesher.h"
#include "VeskCore/Utils/ObjFileReader.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskCore/Utils/STLMeshWriter.h"
#include "support/MeshShapes.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Vertices and normals hold one column per vertex, x, y and z in the rows. In indexes, triangle t
// takes entries 3t to 3t+2.
struct Matrices {
    Eigen::MatrixXd vertices;
    Eigen::MatrixXi indexes; // one column of 3T
    Eigen::MatrixXf normals;
};

// Fills every member of m, or returns false after printing the path. The check for three rows also
// covers the loop below, which reads f(0, t) to f(2, t).
bool readPly(const std::string& path, Matrices& m)
{
    PlyFileReader reader;
    if (!reader.read(path) || reader.getFaces().rows() != 3) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    m.vertices = reader.getVertices();
    const Eigen::MatrixXi& f = reader.getFaces();
    // Eigen stores this matrix column by column, so its raw data is already corner after corner:
    // faces (0,1,2) and (0,2,3) become 0 1 2 0 2 3.
    m.indexes = Eigen::Map<const Eigen::VectorXi>(f.data(), f.size());
    // Vertex normals: area-weighted sums of the face normals.
    m.normals = Eigen::MatrixXf::Zero(3, m.vertices.cols());
    for (Eigen::Index t = 0; t < f.cols(); ++t) {
        const Eigen::Vector3d a = m.vertices.col(f(0, t)), b = m.vertices.col(f(1, t)), c = m.vertices.col(f(2, t));
        // Left unnormalized because its length is twice the triangle's area, which gives the
        // weighting. Corners (0,0,0), (2,0,0), (0,1,0) have area 1 and give (0,0,2).
        const Eigen::Vector3d n = (b - a).cross(c - a);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 3; ++r)
                m.normals(r, f(k, t)) += static_cast<float>(n[r]);
    }
    m.normals.colwise().normalize();
    return true;
}

// Narrows the coordinates to float, so decimate and remesh work in single precision, while the
// write commands pass on the doubles from m.
VeskCore::Mesh toMesh(const Matrices& m)
{
    return VeskCore::Mesh(m.vertices.cast<float>(), m.indexes);
}

// Changes the mesh: OpenMesh only marks deleted elements, and garbage collection removes them and
// renumbers the rest. It has to come before the arrays are taken, so that neither holds deleted
// elements. Callers print their time first, which keeps this out of the figure.
bool writePly(VeskCore::Mesh& mesh, const std::string& path)
{
    mesh.garbage_collection(true, true, true);
    const Eigen::MatrixXf v = VeskCore::meshVertices(mesh);
    const VeskCore::Mesh::IndexMatrix t = VeskCore::meshTriangles(mesh);
    VeskCore::PLYMeshWriter writer;
    writer.setVertices(v.cast<double>());
    writer.setFaces(Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(t.data(), t.size()).cast<int>());
    return writer.write(path, true);
}

int usage()
{
    std::fprintf(stderr, "see the comment at the top of mesh_bench_tool.cpp\n");
    return 2;
}

} // namespace

// Exits with 0 on success, 1 when a command's result fails, and 2 for bad arguments or an
// unreadable input PLY. torus and read-obj come before readPly because their second argument is
// not a PLY file; a new command that takes no PLY belongs there too.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    // Makes an input mesh for the other commands; nothing is timed or printed.
    if (command == "torus" && argc == 5) {
        const VeskTest::Shape s = VeskTest::torus(std::atoi(argv[2]), std::atoi(argv[3]));
        VeskCore::PLYMeshWriter writer;
        writer.setVertices(s.vertices.cast<double>());
        writer.setFaces(Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(s.triangles.data(), s.triangles.size()).cast<int>());
        return writer.write(argv[4], true) ? 0 : 1;
    }
    if (command == "read-obj" && argc == 3) {
        const auto start = Clock::now();
        // The constructor does the reading, so it alone sits between the clock calls. Success is
        // judged by whether it yielded any vertices.
        const ObjFileReader reader(argv[2]);
        const double seconds = since(start);
        std::printf("seconds %.6f\nbytes %ju\ncorners %td\n", seconds,
                    static_cast<std::uintmax_t>(std::filesystem::file_size(argv[2])), reader.getVertices().cols());
        return reader.getVertices().cols() > 0 ? 0 : 1;
    }
    Matrices m;
    if (argc < 3 || !readPly(argv[2], m))
        return usage();
    if (command == "decimate" && argc == 5) {
        VeskCore::Mesh mesh = toMesh(m);
        // From 1000 vertices and 2000 faces, a target of 500 faces gives 1000 - 1500 / 2 = 250
        // vertices. On an open mesh the faces left can differ from the target.
        const long faces = static_cast<long>(mesh.n_faces()), target = std::atol(argv[4]);
        // Closed surfaces lose two faces per vertex.
        const long targetVertices = static_cast<long>(mesh.n_vertices()) - (faces - target) / 2;
        const auto start = Clock::now();
        VeskCore::MeshDecimator(mesh).apply(static_cast<std::uint32_t>(targetVertices), 180.0f, 60.0f);
        std::printf("seconds %.6f\nfaces %zu\n", since(start), mesh.n_faces());
        return writePly(mesh, argv[3]) ? 0 : 1;
    }
    if (command == "remesh" && argc == 6) {
        VeskCore::Mesh mesh = toMesh(m);
        OpenMesh::FPropHandleT<float> size;
        mesh.add_property(size, "reprojection_size");
        double area = 0;
        // The assignment yields the stored value, so one pass both sets each face's size to its
        // own area and sums the total.
        for (auto f : mesh.faces())
            area += mesh.property(size, f) = mesh.calc_face_area(f);
        const int iterations = std::atoi(argv[4]);
        // The factor scales the mean face area: a total of 10 over 1000 faces with factor 2 gives
        // 0.02.
        const float target = static_cast<float>(std::atof(argv[5]) * area / static_cast<double>(mesh.n_faces()));
        const auto start = Clock::now();
        VeskCore::MeshIsotropicRemesher(mesh, false).remesh(target, iterations, 2147483647, 20, 0.0f, 0.0f, true);
        // Prints the time per iteration, not the total: 6 s over 3 iterations shows 2. The max
        // avoids a division by zero when 0 iterations are asked for.
        std::printf("seconds %.6f\nfaces %zu\n", since(start) / std::max(1, iterations), mesh.n_faces());
        return writePly(mesh, argv[3]) ? 0 : 1;
    }
    if (command == "write-obj" && argc == 5) {
        VeskCore::ObjMtlMeshWriter writer;
        writer.setVertices(m.vertices);
        writer.setIndexes(m.indexes);
        writer.setNormals(m.normals);
        const auto start = Clock::now();
        const bool ok = writer.write(argv[3], argv[4]);
        // Taken before the file size is queried, so that the query is not timed. The bytes cover
        // the .obj alone.
        const double t = since(start);
        const auto path = std::filesystem::path(argv[3]) / (std::string(argv[4]) + ".obj");
        std::printf("seconds %.6f\nbytes %ju\n", t, static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
        return ok ? 0 : 1;
    }
    if (command == "write-stl" && argc == 5) {
        VeskCore::STLMeshWriter writer;
        writer.setVertices(m.vertices);
        writer.setIndexes(m.indexes);
        writer.setNormals(m.normals);
        const auto start = Clock::now();
        // Any nonzero number selects binary; 0 or text that is not a number selects the other
        // form.
        const bool ok = writer.write(argv[3], std::atoi(argv[4]) != 0);
        std::printf("seconds %.6f\nbytes %ju\n", since(start), static_cast<std::uintmax_t>(std::filesystem::file_size(argv[3])));
        return ok ? 0 : 1;
    }
    // Reached with a readable PLY but an unknown command or a wrong argument count.
    return usage();
}
