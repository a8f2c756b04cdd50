// Writes and reads N coloured points with intensities as LAS, E57, PTX, XYZ
// and binary PLY with our writers and readers, then runs Open3D's binary PLY
// and XYZ write and read of the same points, and exports a textured mesh of
// T triangles as COLLADA beside `assimp export` of the same mesh from PLY.
// Prints the seconds and the peak memory of each step, and the goals as
// ratios:
//   LAS <= 1.0 x and E57 <= 1.5 x Open3D's binary PLY (write + read);
//   text (XYZ) <= 1.0 x Open3D's XYZ;
//   COLLADA <= 1.2 x assimp export;
//   peak memory of a step <= 1.5 x the container's size.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "support/MeshShapes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident memory since the last reset, in bytes (Linux).
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakBytes()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}
double residentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

struct Step {
    double seconds = 0;
    double extraBytes = 0; // peak above the memory held before the step
};

// Resident memory once the bench's own data exist: the steps' peaks are
// measured above it.
double gBaseline = 0;

Step timed(const std::function<bool()>& body, const char* name)
{
    const double before = gBaseline;
    resetPeak();
    const auto start = Clock::now();
    const bool ok = body();
    Step s;
    s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    s.extraBytes = peakBytes() - before;
    if (!ok)
        std::printf("  %s FAILED\n", name);
    return s;
}

double commandSeconds(const std::string& command)
{
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0)
        std::printf("  command failed (%d): %s\n", status, command.c_str());
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    long long points = 10000000, triangles = 2000000;
    std::string folder = (std::filesystem::temp_directory_path() / "vesk-formats-bench").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--points")
            points = std::atoll(argv[i + 1]);
        else if (a == "--triangles")
            triangles = std::atoll(argv[i + 1]);
        else if (a == "--folder")
            folder = argv[i + 1];
    }
    std::filesystem::create_directories(folder);
    const auto path = [&](const char* name) { return folder + "/" + name; };

    // The points: a cloud over a 1 km square with colours and intensities.
    Eigen::MatrixXd v(3, points);
    VeskIO::MeshWriter::ByteMatrix c(3, points);
    Eigen::VectorXf intensity(points);
    std::uint64_t x = 88172645463325252ull;
    for (long long i = 0; i < points; ++i) {
        auto next = [&] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        v.col(i) << 500000.0 + (next() % 1000000) * 0.001, 4000000.0 + (next() % 1000000) * 0.001,
            100.0 + (next() % 100000) * 0.001;
        c.col(i) << std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next());
        intensity[i] = (next() % 65536) / 65535.0f;
    }
    const double container = double(points) * (3 * 8 + 3 + 4);
    gBaseline = residentBytes();
    std::printf("%lld points, container %.0f MB, files in %s\n", points, container / 1e6, folder.c_str());

    std::map<std::string, Step> write, read;
    auto writer = [&] {
        VeskIO::MeshWriter w(true);
        w.setVertices(v);
        w.setColors(c);
        w.setIntensities(intensity);
        return w;
    };
    struct Format {
        const char* name;
        const char* file;
        std::function<bool(VeskIO::MeshWriter&, const std::string&)> write;
    };
    const Format formats[] = {
        {"LAS", "p.las",
         [](VeskIO::MeshWriter& w, const std::string& p) {
             return w.writeToLas(p, Eigen::Vector3d(500000, 4000000, 0), Eigen::Vector3d::Constant(0.001));
         }},
        {"E57", "p.e57", [](VeskIO::MeshWriter& w, const std::string& p) { return w.writeToE57(p, "bench"); }},
        {"PTX", "p.ptx", [](VeskIO::MeshWriter& w, const std::string& p) { return w.writeToPtx(p); }},
        {"XYZ", "p.xyz", [](VeskIO::MeshWriter& w, const std::string& p) { return w.writeToXyz(p); }},
        {"PLY", "p.ply", [](VeskIO::MeshWriter& w, const std::string& p) { return w.writeToPly(p, true); }},
    };
    for (const Format& f : formats) {
        {
            VeskIO::MeshWriter w = writer();
            write[f.name] = timed([&] { return f.write(w, path(f.file)); }, f.name);
        }
        read[f.name] = timed(
            [&] {
                VeskIO::MeshReader r;
                return r.read(path(f.file), 0) && r.getVertices().cols() == points;
            },
            f.name);
        std::printf("%-4s write %7.2f s  read %7.2f s  peak above the data: write %6.0f MB, read %6.0f MB (%.2f x the "
                    "container)\n",
                    f.name, write[f.name].seconds, read[f.name].seconds, write[f.name].extraBytes / 1e6,
                    read[f.name].extraBytes / 1e6, read[f.name].extraBytes / container);
    }

    // Open3D on the same points (its own PLY and XYZ write and read).
    const std::string script = path("o3d_peer.py");
    std::ofstream(script) << R"(
import sys, time, open3d as o3d
src = sys.argv[1]
pc = o3d.io.read_point_cloud(src + '/p.ply')
for name, fmt in (('o3d.ply', 'ply'), ('o3d.xyz', 'xyz')):
    t = time.time(); o3d.io.write_point_cloud(src + '/' + name, pc, write_ascii=False); w = time.time() - t
    t = time.time(); q = o3d.io.read_point_cloud(src + '/' + name, format=fmt); r = time.time() - t
    print(fmt, w, r, len(q.points))
)";
    const std::string out = path("open3d.txt");
    commandSeconds("/usr/bin/python3 '" + script + "' '" + folder + "' > '" + out + "'");
    std::map<std::string, std::pair<double, double>> open3d;
    {
        std::ifstream in(out);
        std::string fmt;
        double w, r;
        long long n;
        while (in >> fmt >> w >> r >> n)
            open3d[fmt] = {w, r};
    }
    for (const auto& [fmt, wr] : open3d)
        std::printf("Open3D %-4s write %7.2f s  read %7.2f s\n", fmt.c_str(), wr.first, wr.second);

    // A textured mesh of about T triangles: a subdivided sphere.
    int levels = 0;
    while (20LL << (2 * (levels + 1)) <= triangles)
        ++levels;
    const VeskTest::Shape s = VeskTest::icosphere(levels);
    VeskIO::MeshWriter mesh(true);
    mesh.setVertices(s.vertices.cast<double>());
    mesh.setFaces(Eigen::Map<const VeskIO::MeshWriter::IndexMatrix>(s.triangles.data(), s.triangles.size(), 1));
    mesh.setNormals(s.vertices.colwise().normalized());
    mesh.setTexCoords(s.vertices.topRows(2) * 0.5f + Eigen::MatrixXf::Constant(2, s.vertices.cols(), 0.5f));
    mesh.setTextureFile("atlas.png");
    const Step collada = timed([&] { return mesh.writeWithAssimp(path("m.dae")); }, "COLLADA");
    mesh.writeToPly(path("m.ply"), true);
    const double assimp = commandSeconds("assimp export '" + path("m.ply") + "' '" + path("a.dae") + "' -fcollada > /dev/null");
    std::printf("COLLADA of %ld triangles: ours %.2f s, assimp export %.2f s\n", long(s.triangles.cols()),
                collada.seconds, assimp);

    // The goals.
    auto both = [&](const std::string& f) { return write[f].seconds + read[f].seconds; };
    if (open3d.count("ply")) {
        const double ply = open3d["ply"].first + open3d["ply"].second;
        std::printf("goal LAS <= 1.0 x Open3D PLY: %.2f x\n", both("LAS") / ply);
        std::printf("goal E57 <= 1.5 x Open3D PLY: %.2f x\n", both("E57") / ply);
    }
    if (open3d.count("xyz"))
        std::printf("goal XYZ <= 1.0 x Open3D XYZ: %.2f x\n",
                    both("XYZ") / (open3d["xyz"].first + open3d["xyz"].second));
    std::printf("goal COLLADA <= 1.2 x assimp export: %.2f x\n", collada.seconds / assimp);
    double worst = 0;
    for (const auto& [f, step] : read)
        worst = std::max(worst, std::max(step.extraBytes, write[f].extraBytes) / container);
    std::printf("goal peak memory <= 1.5 x the container: %.2f x\n", worst);
    std::filesystem::remove_all(folder);
    return 0;
}
