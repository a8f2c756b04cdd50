// Contours of an elevation GeoTIFF as the program makes them, for the
// side-by-side script bench/contour-peers.py: the model read (DemFile), its
// cells with data as two triangles each through the pixel centres in map
// coordinates, cut at every multiple of the step (computeMeshSections), and
// written as a DXF with a layer per level (DxfWriter), each level as soon
// as it is cut. The time includes the read and the write, as gdal_contour's
// does.
//
//   dem_contour_tool DEM.tif STEP OUT.dxf
#include "InterfaceCore/Dem/DemFile.h"
#include "Output/DxfWriter.h"
#include "Output/MeshSection.h"
#include "Output/SectionPlane.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <CImg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: dem_contour_tool DEM.tif STEP OUT.dxf\n");
        return 2;
    }
    const double step = std::atof(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    cimg_library::CImg<float> dem;
    float lowest = 0, highest = 0;
    std::string error;
    WorldFileTerms geo;
    if (!DemFile::read(argv[1], std::uint64_t(1) << 34, dem, lowest, highest, error, &geo) || !geo.isSet()) {
        std::fprintf(stderr, "%s\n", error.empty() ? "no georeference" : error.c_str());
        return 1;
    }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int w = dem.width(), h = dem.height();
    // The mesh built on all threads, rows of triangles counted first so
    // that they keep the order of a serial build.
    std::vector<double> vertices(std::size_t(w) * h * 3);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double* v = &vertices[(std::size_t(y) * w + x) * 3];
            v[0] = geo.C + geo.A * x + geo.B * y;
            v[1] = geo.F + geo.D * x + geo.E * y;
            v[2] = dem(x, y, 0, 0);
        }
    const auto cellHasData = [&](int x, int y) {
        return dem(x, y, 0, 1) && dem(x + 1, y, 0, 1) && dem(x, y + 1, 0, 1) && dem(x + 1, y + 1, 0, 1);
    };
    std::vector<std::size_t> rowStart(std::size_t(std::max(h, 1)), 0);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h - 1; ++y)
        for (int x = 0; x + 1 < w; ++x)
            rowStart[std::size_t(y) + 1] += cellHasData(x, y) ? 6 : 0;
    for (std::size_t y = 1; y < rowStart.size(); ++y)
        rowStart[y] += rowStart[y - 1];
    std::vector<std::uint32_t> triangles(rowStart.back());
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h - 1; ++y) {
        std::uint32_t* out = triangles.data() + rowStart[std::size_t(y)];
        for (int x = 0; x + 1 < w; ++x) {
            if (!cellHasData(x, y))
                continue;
            const std::uint32_t a = std::uint32_t(y) * w + x, b = a + 1, c = a + w, d = c + 1;
            const std::uint32_t cell[6] = {a, b, d, a, d, c};
            out = std::copy(cell, cell + 6, out);
        }
    }
    std::vector<SectionPlane> planes;
    std::vector<std::string> layers;
    const double extent = std::abs(geo.A) * w + std::abs(geo.E) * h + std::abs(geo.B) * h + std::abs(geo.D) * w;
    for (double z = std::ceil(lowest / step) * step; z <= highest; z += step) {
        SectionPlane plane;
        plane.centre = Eigen::Vector3d(geo.C + geo.A * w / 2 + geo.B * h / 2, geo.F + geo.D * w / 2 + geo.E * h / 2, z);
        plane.width = plane.height = 2 * extent;
        planes.push_back(plane);
        layers.push_back(DxfWriter::levelLayerName(z));
    }
    // The levels are written in order as they are cut, on a thread of their
    // own, so that formatting and the disk overlap the cut.
    DxfWriter writer(argv[3], 2, "contours");
    DxfWriter::Layout layout;
    layout.layerNames = layers;
    layout.units = 6;
    if (!writer.begin(planes.size(), layout)) {
        std::fprintf(stderr, "%s\n", writer.errorMessage().c_str());
        return 1;
    }
    std::vector<std::vector<Polyline3>> levels(planes.size());
    std::vector<char> cut(planes.size(), 0);
    std::mutex lock;
    std::condition_variable levelCut;
    double lines = 0, points = 0, length = 0;
    std::thread writing([&] {
        for (std::size_t j = 0; j < levels.size(); ++j) {
            std::vector<Polyline3> level;
            {
                std::unique_lock<std::mutex> hold(lock);
                levelCut.wait(hold, [&] { return cut[j] != 0; });
                level = std::move(levels[j]);
            }
            writer.writeGroup(level);
            for (const auto& line : level) {
                ++lines;
                points += double(line.size());
                for (std::size_t i = 1; i < line.size(); ++i)
                    length += (line[i] - line[i - 1]).norm();
            }
        }
    });
    const auto cutStart = std::chrono::steady_clock::now();
    const double meshSeconds = std::chrono::duration<double>(cutStart - start).count() - readSeconds;
    computeMeshSections(planes, vertices, triangles, [&](std::size_t plane, std::vector<Polyline3>&& polylines) {
        std::lock_guard<std::mutex> hold(lock);
        levels[plane] = std::move(polylines);
        cut[plane] = 1;
        levelCut.notify_all();
    });
    const auto writeStart = std::chrono::steady_clock::now();
    writing.join();
    const auto closeStart = std::chrono::steady_clock::now();
    if (!writer.good() || !writer.close()) {
        std::fprintf(stderr, "%s\n", writer.errorMessage().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // cut: the cut, the writing of the levels cut so far beside it; write:
    // the levels left once the cut ended; close: the last bytes, the sync
    // and the rename.
    std::printf("read_seconds %.6f\nmesh_seconds %.6f\ncut_seconds %.6f\nwrite_seconds %.6f\nclose_seconds %.6f\n",
                readSeconds, meshSeconds, std::chrono::duration<double>(writeStart - cutStart).count(),
                std::chrono::duration<double>(closeStart - writeStart).count(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - closeStart).count());
    std::printf("seconds %.6f\nlevels %zu\npolylines %.0f\npoints %.0f\nlength %.3f\n", seconds, planes.size(), lines,
                points, length);
    return 0;
}
