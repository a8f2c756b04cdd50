// Command-line run of the screened Poisson driver for the side-by-side
// benchmark: reads an oriented point set (ASCII "x y z nx ny nz" per line,
// or an ASCII/binary PLY with normals), or makes one ("sphere:N" gives N
// exact samples of the unit sphere), meshes it and writes an ASCII PLY.
//   poisson_mesher INPUT OUTPUT.ply [depth] [threads] [pointWeight]
// Prints one line: seconds, vertices, triangles and, for a sphere, the RMS
// and mean radial error of the vertices.
#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "VeskCore/Settings/SettingsXml.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both arrays hold flat x, y, z triples, three entries per point in the same point order, so entry
// 3 * i + a of p and of n belong to point i. main relies on that to view them as 3 x n matrices,
// and takes p.size() / 3 as the number of points.
struct Cloud {
    std::vector<double> p;
    std::vector<float> n;
};

// A linear congruential step: the state wraps modulo 2^32 and the result is its bits 16 to 30, so
// it lies in 0..32767.
unsigned next(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFFu;
}

Cloud makeSphere(int count)
{
    Cloud c;
    unsigned state = 7;
    for (int i = 0; i < count; ++i) {
        // Two 15-bit draws make one 30-bit fraction in [0, 1): a high part of 16384 and a low part
        // of 0 give 0.5.
        const double u = (next(state) * 32768.0 + next(state)) / (32768.0 * 32768.0);
        const double w = (next(state) * 32768.0 + next(state)) / (32768.0 * 32768.0);
        // An even z together with an even angle spreads the points evenly over the sphere's area.
        // For u = 0.75, z is 0.5 and the circle at that height has radius s = 0.866. The max keeps
        // the square root's argument from going below zero.
        const double z = 2 * u - 1, phi = 2 * M_PI * w, s = std::sqrt(std::max(0.0, 1 - z * z));
        const double d[3] = {s * std::cos(phi), s * std::sin(phi), z};
        for (int a = 0; a < 3; ++a) {
            // On the unit sphere a point is its own outward normal, so one triple fills both
            // arrays.
            c.p.push_back(d[a]);
            c.n.push_back(float(d[a]));
        }
    }
    return c;
}

// Reads the header first, finds the six wanted columns by name, then walks the vertex rows. A file
// that does not start with "ply", or lacks one of the columns, is refused before anything is added
// to c, so main can go on to readXyz with an empty cloud.
bool readPly(const std::string& path, Cloud& c)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (line.rfind("ply", 0) != 0)
        return false;
    bool binary = false;
    long count = 0;
    std::vector<std::pair<std::string, std::string>> props;
    bool inVertex = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream ls(line);
        std::string w;
        ls >> w;
        if (w == "format") {
            std::string f;
            ls >> f;
            // Binary values are later copied byte for byte into host variables, so that path
            // relies on a little-endian host.
            binary = f == "binary_little_endian";
        } else if (w == "element") {
            std::string e;
            ls >> e;
            // Any other element line switches this off again, which keeps a face list's properties
            // out of props. props is then exactly the layout of one vertex row. The rows are read
            // straight after the header, so the vertex element has to be the first one in the
            // body.
            inVertex = e == "vertex";
            if (inVertex)
                ls >> count;
        } else if (w == "property" && inVertex) {
            std::string type, name;
            ls >> type >> name;
            props.emplace_back(type, name);
        } else if (w == "end_header") {
            break;
        }
    }
    // ix[a] is the column of names[a] within a row, or -1 while it has not been found. Properties
    // x y z red nx ny nz give 0, 1, 2, 4, 5, 6.
    int ix[6] = {-1, -1, -1, -1, -1, -1};
    const char* names[6] = {"x", "y", "z", "nx", "ny", "nz"};
    for (std::size_t k = 0; k < props.size(); ++k)
        for (int a = 0; a < 6; ++a)
            if (props[k].second == names[a])
                ix[a] = int(k);
    for (int a = 0; a < 6; ++a)
        if (ix[a] < 0)
            return false;
    // Holds a whole row: columns nobody asked for must be read too, or the stream would not stand
    // at the start of the next row.
    std::vector<double> vals(props.size());
    for (long i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < props.size(); ++k) {
            if (binary) {
                const std::string& t = props[k].first;
                if (t == "float" || t == "float32") {
                    float f;
                    in.read(reinterpret_cast<char*>(&f), 4);
                    vals[k] = f;
                } else if (t == "double" || t == "float64") {
                    double f;
                    in.read(reinterpret_cast<char*>(&f), 8);
                    vals[k] = f;
                } else if (t == "uchar" || t == "uint8") {
                    unsigned char f;
                    in.read(reinterpret_cast<char*>(&f), 1);
                    vals[k] = f;
                } else {
                    int f;
                    in.read(reinterpret_cast<char*>(&f), 4);
                    vals[k] = f;
                }
            } else {
                in >> vals[k];
            }
        }
        for (int a = 0; a < 3; ++a) {
            c.p.push_back(vals[ix[a]]);
            c.n.push_back(float(vals[ix[3 + a]]));
        }
    }
    return bool(in) || in.eof();
}

// A line counts only if it starts with six numbers. Blank lines and headings are passed over and
// further columns ignored; the result is false when no line gave a point.
bool readXyz(const std::string& path, Cloud& c)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        double v[6];
        if (!(ls >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]))
            continue;
        for (int a = 0; a < 3; ++a) {
            c.p.push_back(v[a]);
            c.n.push_back(float(v[3 + a]));
        }
    }
    return !c.p.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT.ply [depth] [threads] [pointWeight]\n", argv[0]);
        return 2;
    }
    const std::string input = argv[1];
    const int depth = argc > 3 ? std::atoi(argv[3]) : 8;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 1;
    const double pointWeight = argc > 5 ? std::atof(argv[5]) : 4.0;
    Cloud cloud;
    // Searching backwards from position 0 can match only there, so this is a prefix test. The 7
    // used below is the length of "sphere:".
    const bool isSphere = input.rfind("sphere:", 0) == 0;
    if (isSphere)
        cloud = makeSphere(std::atoi(input.c_str() + 7));
    else if (!(readPly(input, cloud) || readXyz(input, cloud))) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 1;
    }
    const int n = int(cloud.p.size() / 3);
    // Eigen stores columns one after another, so each triple becomes one column. The assignment
    // copies the data out of the map, which is why the vectors may be emptied afterwards.
    Eigen::Matrix<double, 3, Eigen::Dynamic> positions = Eigen::Map<Eigen::Matrix<double, 3, Eigen::Dynamic>>(cloud.p.data(), 3, n);
    Eigen::Matrix<float, 3, Eigen::Dynamic> normals = Eigen::Map<Eigen::Matrix<float, 3, Eigen::Dynamic>>(cloud.n.data(), 3, n);
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. The run then does not carry a second copy of the cloud.
    std::vector<double>().swap(cloud.p);
    std::vector<float>().swap(cloud.n);
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", depth);
    settings.setValue("Surface", "PointWeight", pointWeight);
    settings.setValue("Surface", "SamplesPerNode", 1.0);
    settings.setValue("Surface", "ForceConnected", false);
    settings.setValue("Surface", "DepthTrim", 0.0);
    Poisson::PoissonContext ctx;
    // The context holds plain pointers, so settings, positions and normals have to live until the
    // run has returned.
    ctx.settings = &settings;
    ctx.positions = &positions;
    ctx.normals = &normals;
    ctx.threadCount = threads;
    Eigen::MatrixXd v;
    Eigen::VectorXi t;
    Poisson::PoissonRunSummary summary;
    // The clock starts after reading and copying the input and stops before any output, so the
    // figure covers the reconstruction alone.
    const auto start = std::chrono::steady_clock::now();
    if (!Poisson::runScreenedPoisson(ctx, v, t, nullptr, nullptr, nullptr, &summary)) {
        std::fprintf(stderr, "failed: %s\n", summary.message.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds %.3f vertices %d triangles %d", seconds, int(v.cols()), int(t.size() / 3));
    if (isSphere) {
        // e is signed: the mean shows whether the surface lies outside or inside the sphere, the
        // RMS how far vertices stray. Radii 1.01 and 0.99 give a mean of 0 and an RMS of 0.01.
        double rms = 0, mean = 0;
        for (int i = 0; i < v.cols(); ++i) {
            const double e = v.col(i).norm() - 1.0;
            rms += e * e;
            mean += e;
        }
        std::printf(" rms %.3e mean %.3e", std::sqrt(rms / v.cols()), mean / v.cols());
    }
    std::printf("\n");
    // k indexes these names and the summary's arrays alike, so the list must follow the stage
    // order and cover StageCount entries.
    const char* names[] = {"set-up", "constraints", "solve", "extraction", "trimming"};
    for (int k = 0; k < Poisson::PoissonRunSummary::StageCount; ++k)
        std::fprintf(stderr, "%-12s %8.3f s %9.1f MiB\n", names[k], summary.stageSeconds[k], summary.stageMemoryMiB[k]);
    std::fprintf(stderr, "nodes %d, peak %.1f MiB\n", summary.nodeCount, summary.peakMemoryMiB);
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f)
        return 1;
    std::fprintf(f, "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 int(v.cols()), int(t.size() / 3));
    for (int i = 0; i < v.cols(); ++i)
        std::fprintf(f, "%.7g %.7g %.7g\n", v(0, i), v(1, i), v(2, i));
    for (int i = 0; i < t.size(); i += 3)
        std::fprintf(f, "3 %d %d %d\n", t(i), t(i + 1), t(i + 2));
    // Closing flushes what is still buffered, so a disk that fills up at the end also shows in the
    // exit code.
    return std::fclose(f) == 0 ? 0 : 1;
}
