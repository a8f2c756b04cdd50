// An orthophoto of the aerial grid (80 x 60 m, about 100 MP by default) from
// its true cameras and mesh with mean blending, beside gdalwarp warping the
// same photographs into the same grid through geolocation arrays of the true
// mesh (bilinear, the same threads; one warp per photograph over its
// footprint, no blending). Reports both times, their ratio and both peak
// memories. The scene is placed at E 500000, N 5000000 of WGS 84 / UTM 33N
// for gdalwarp. Then the orthophoto's GeoTIFF (LZW) as the wizard writes it,
// beside gdal_translate -co COMPRESS=LZW of the same pixels from an
// uncompressed GeoTIFF.
//
//   ortho_bench [--size test|full] [--width W] [--height H] [--threads N]
//               [--per-pixel K] [--out DIR] [--no-gdal]
#include "ProcessMemory.h"
#include "TextureSceneRender.h"

#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"
#include "Output/WktParser.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/JobResult.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "support/SceneRender.h"


#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Offset from the scene's local metres to UTM. It is added only where coordinates leave for GDAL:
// the geolocation arrays, the GeoTIFF's pixelToWorld and gdalwarp's -te. The mesh, the cameras and
// the footprint bounds stay local. All of these places must use the same offset, or the warps and
// the orthophoto no longer cover the same ground.
const double kEast = 500000.0, kNorth = 5000000.0;

// A peak never falls during the process's life, so a later figure includes everything before it.
// That is why main also prints the value from before the orthophoto.
double peakMegabytes() { return peakResidentBytes() / (1024.0 * 1024.0); }

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The photograph's geolocation arrays (easting, northing of the surface seen
// by every pixel, raw float64) and a VRT that gives them to the photograph.
// Returns the footprint's bounds (local metres); false when nothing is seen.
bool writeGeolocation(const VeskTest::SceneCamera& camera, int w, int h, const Eigen::MatrixXd& vertices,
                      const std::vector<std::uint32_t>& triangles, const std::string& folder, const std::string& name,
                      double bounds[4])
{
    // For each pixel, face holds the index of the triangle seen there, negative for none, and
    // weights holds the shares of its three corners.
    const VeskTest::SceneRender render(camera, w, h, vertices, triangles);
    // The cast comes before the product so that w * h is computed in size_t rather than int.
    std::vector<double> xs(static_cast<std::size_t>(w) * h), ys(xs.size());
    // The bounds start inverted, so the first pixel that hits the mesh sets all four. If no pixel
    // hits it they stay inverted, and main's x1 > x0 test then skips the photograph.
    bounds[0] = bounds[1] = 1e300;
    bounds[2] = bounds[3] = -1e300;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const int f = render.face[i];
        if (f < 0) {
            // NaN marks a pixel without a ground position. Skipping the rest of the loop also
            // keeps it out of the bounds.
            xs[i] = ys[i] = std::nan("");
            continue;
        }
        // The surface point is the weighted sum of the triangle's corners. The index list is flat
        // with three entries per face, so face 5 uses entries 15, 16 and 17, each naming a column
        // of vertices.
        Eigen::Vector3d X = Eigen::Vector3d::Zero();
        for (int k = 0; k < 3; ++k)
            X += render.weights[i](k) * vertices.col(triangles[3 * static_cast<std::size_t>(f) + k]);
        xs[i] = X(0) + kEast;
        ys[i] = X(1) + kNorth;
        // The bounds are taken before the offset, as min x, min y, max x, max y, because main
        // compares them with the local extent.
        bounds[0] = std::min(bounds[0], X(0));
        bounds[1] = std::min(bounds[1], X(1));
        bounds[2] = std::max(bounds[2], X(0));
        bounds[3] = std::max(bounds[3], X(1));
    }
    // Each array goes out as bare 8-byte doubles, row after row, with no header. The bytes are in
    // the machine's own order, which has to match the LSB declared in the VRT below.
    for (const auto& [suffix, values] : {std::make_pair("_x.bin", &xs), std::make_pair("_y.bin", &ys)}) {
        std::ofstream out(folder + "/" + name + suffix, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values->data()), static_cast<std::streamsize>(values->size() * 8));
        if (!out)
            return false;
    }
    std::ofstream geo(folder + "/" + name + "_geo.vrt");
    geo << "<VRTDataset rasterXSize=\"" << w << "\" rasterYSize=\"" << h << "\">\n";
    // Band 1 is the easting and band 2 the northing, by the order of the suffixes in the loop.
    // X_BAND and Y_BAND further down rely on it.
    int band = 1;
    for (const char* suffix : {"_x.bin", "_y.bin"}) {
        // The offsets describe the raw layout: 8 bytes from pixel to pixel and 8 * w from row to
        // row, so 8000 for a photograph 1000 pixels wide.
        geo << "  <VRTRasterBand dataType=\"Float64\" band=\"" << band++ << "\" subClass=\"VRTRawRasterBand\">\n"
            << "    <SourceFilename relativetoVRT=\"1\">" << name << suffix << "</SourceFilename>\n"
            << "    <ImageOffset>0</ImageOffset><PixelOffset>8</PixelOffset><LineOffset>" << 8 * w
            << "</LineOffset><ByteOrder>LSB</ByteOrder>\n  </VRTRasterBand>\n";
    }
    geo << "</VRTDataset>\n";
    // The photograph itself is not copied, only referred to. Offset 0 and step 1 say that the
    // arrays hold one position for every pixel. The SRS equals gdalwarp's -t_srs, so the warp
    // needs no change of projection.
    std::ofstream photo(folder + "/" + name + ".vrt");
    photo << "<VRTDataset rasterXSize=\"" << w << "\" rasterYSize=\"" << h << "\">\n"
          << "  <Metadata domain=\"GEOLOCATION\">\n"
          << "    <MDI key=\"SRS\">EPSG:32633</MDI>\n"
          << "    <MDI key=\"X_DATASET\">" << folder << "/" << name << "_geo.vrt</MDI><MDI key=\"X_BAND\">1</MDI>\n"
          << "    <MDI key=\"Y_DATASET\">" << folder << "/" << name << "_geo.vrt</MDI><MDI key=\"Y_BAND\">2</MDI>\n"
          << "    <MDI key=\"PIXEL_OFFSET\">0</MDI><MDI key=\"LINE_OFFSET\">0</MDI>\n"
          << "    <MDI key=\"PIXEL_STEP\">1</MDI><MDI key=\"LINE_STEP\">1</MDI>\n"
          << "  </Metadata>\n";
    const char* colours[3] = {"Red", "Green", "Blue"};
    for (int b = 1; b <= 3; ++b)
        photo << "  <VRTRasterBand dataType=\"Byte\" band=\"" << b << "\"><ColorInterp>" << colours[b - 1]
              << "</ColorInterp>\n    <SimpleSource><SourceFilename>" << camera.imagePath
              << "</SourceFilename><SourceBand>" << b << "</SourceBand></SimpleSource>\n  </VRTRasterBand>\n";
    photo << "</VRTDataset>\n";
    // The result reflects only the state of the two VRT streams. Whether the photograph sees any
    // surface shows in the bounds.
    return static_cast<bool>(photo) && static_cast<bool>(geo);
}

} // namespace

int main(int argc, char** argv)
{
    std::string size = "test", out = "ortho-bench";
    // 11548 x 8660 is 100,005,680 pixels, with a ground step of about 6.9 mm both ways.
    int W = 11548, H = 8660, threads = 8, perPixel = 1;
    bool gdal = true;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last matches no branch, so it ends in the usage
        // message and exit code 2.
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--size") && more)
            size = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && more)
            W = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--height") && more)
            H = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && more)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--per-pixel") && more)
            perPixel = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--out") && more)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--no-gdal"))
            gdal = false;
        else {
            std::fprintf(stderr, "usage: %s [--size test|full] [--width W] [--height H] [--threads N] "
                                 "[--per-pixel K] [--out DIR] [--no-gdal]\n", argv[0]);
            return 2;
        }
    }
    VeskCore::Threads::setNumThreads(threads);
    // The path is made absolute because the shell commands change into this folder and the
    // photographs' VRTs name their geolocation files by it.
    const std::string folder = std::filesystem::absolute(out).string();
    std::filesystem::create_directories(folder + "/temp");

    const VeskTest::RenderedScene scene = VeskTest::loadScene("aerial_grid", size);
    PlyFileReader ply;
    if (!ply.read(scene.meshPath)) {
        std::fprintf(stderr, "%s: %s\n", scene.meshPath.c_str(), ply.getError().c_str());
        return 1;
    }
    const Eigen::MatrixXd vertices = ply.getVertices();
    std::vector<std::uint32_t> triangles;
    for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
        for (int k = 0; k < 3; ++k)
            triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
    std::vector<int> views;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        views.push_back(static_cast<int>(i));
    TextureTest::SceneVisibility visibility = TextureTest::sceneVisibility(scene, views, vertices, triangles);
    VeskBramor::StereoMesh::IndexVector t(static_cast<Eigen::Index>(triangles.size()));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        t(static_cast<Eigen::Index>(i)) = triangles[i];
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(vertices, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
    mesh->vertexGroups() = visibility.groups;
    mesh->visibilityGroups() = visibility.lists;
    mesh->cameraList() = visibility.cameras;
    // Borrowed pointers: visibility.cameras holds the objects and has to outlive the builder.
    std::vector<DozuViD::Camera*> cameras;
    for (const auto& c : visibility.cameras)
        cameras.push_back(c.get());

    // The view straight down on x in [-40, 40], y in [-30, 30]; pixel centres
    // on the borders.
    const double hw = 40, hh = 30;
    OrthoPhotoOptions options;
    options.outputWidth = W;
    options.outputHeight = H;
    options.viewportWidth = W;
    options.viewportHeight = H;
    options.referencePlane = VeskCore::Plane(Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ());
    // Takes view coordinates in [-1, 1] to local metres: (1, 1) becomes (40, 30) and (-1, -1)
    // becomes (-40, -30), with z reversed for looking down. The half sizes here must be those used
    // in pixelToWorld below.
    options.inverseViewProjection << hw, 0, 0, 0, 0, hh, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1;
    options.blending = OrthoPhotoOptions::Blending::Mean;
    options.maxCamerasPerPixel = perPixel;
    options.composeImage = true;
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", folder + "/temp/");

    const double before = peakMegabytes();
    const auto start = std::chrono::steady_clock::now();
    // Declared outside the block because the ratios are printed after the builder has been
    // destroyed.
    double orthoSeconds = 0, writeSeconds = 0;
    {
        OrthoPhotoBuilder builder(options, VeskCore::Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(mesh)),
                                  cameras, &settings);
        // A context with nothing installed: its display shows nothing.
        const ApplicationContext quiet(nullptr);
        // The job's own result is dropped; success is read from builder.isCompleted() below, after
        // the summary has been printed, so an unfinished run still shows its figures.
        VeskCore::JobControl control(quiet.progress());
        (void)VeskCore::runJob("Orthophoto", control, [&builder](VeskCore::JobControl& c) { return builder.run(c); });
        orthoSeconds = seconds(start);
        std::printf("orthophoto %d x %d (%.1f MP), %d cameras per pixel, %d threads, %s photos: %.2f s, peak %.0f MB "
                    "(%.0f MB before)\n  %s\n",
                    W, H, W * double(H) / 1e6, perPixel, threads, size.c_str(), orthoSeconds, peakMegabytes(), before,
                    builder.summary().line().c_str());
        if (!builder.isCompleted())
            return 1;
        OrthoPhotoOutputFiles::Request request;
        request.fileName = QString::fromStdString(folder + "/ortho.tif");
        // Centres lie on the borders, so W pixels span W - 1 steps: column 0 is at easting 499960
        // and column W - 1 at 500040, while row 0 is at northing 5000030 and rows run south. W and
        // H must be at least 2, since the steps divide by W - 1 and H - 1.
        request.pixelToWorld = {2 * hw / (W - 1), 0, -hw + kEast, 0, -2 * hh / (H - 1), hh + kNorth};
        // Latitude 45, longitude 15 lies in zone 33 north, the same system as EPSG:32633 in the
        // warps.
        request.coordinateSystem = QString::fromStdString(findUtmProjection(45, 15).wkt());
        const auto writeStart = std::chrono::steady_clock::now();
        const OrthoPhotoOutputFiles::Outcome written = OrthoPhotoOutputFiles::write(builder, request);
        writeSeconds = seconds(writeStart);
        if (!written.succeeded()) {
            std::fprintf(stderr, "%s\n", written.errors.join("\n").toStdString().c_str());
            return 1;
        }
        std::printf("GeoTIFF (LZW) written as the wizard writes it: %.2f s, %.0f MB, peak %.0f MB\n", writeSeconds,
                    std::filesystem::file_size(folder + "/ortho.tif") / 1e6, peakMegabytes());
    }
    if (!gdal)
        return 0;

    // gdal_translate: the same pixels from an uncompressed GeoTIFF to LZW.
    const std::string translate = "cd '" + folder + "' && gdal_translate -q ";
    // The uncompressed copy is made outside the timing, so the timed run below does not include
    // decoding LZW input.
    if (std::system((translate + "-co COMPRESS=NONE ortho.tif ortho_raw.tif").c_str()) != 0) {
        std::fprintf(stderr, "gdal_translate failed\n");
        return 1;
    }
    const auto translateStart = std::chrono::steady_clock::now();
    const int translated = std::system((translate + "-co COMPRESS=LZW ortho_raw.tif ortho_gdal_lzw.tif").c_str());
    const double translateSeconds = seconds(translateStart);
    if (translated != 0) {
        std::fprintf(stderr, "gdal_translate -co COMPRESS=LZW failed\n");
        return 1;
    }
    std::printf("gdal_translate -co COMPRESS=LZW: %.2f s, %.0f MB\nratio GeoTIFF writing / gdal_translate: %.2f\n",
                translateSeconds, std::filesystem::file_size(folder + "/ortho_gdal_lzw.tif") / 1e6,
                writeSeconds / translateSeconds);
    // For reference, GDAL's own compression on the same threads.
    const auto threadedStart = std::chrono::steady_clock::now();
    // This run overwrites the file of the single-threaded one, whose size is already printed. A
    // failure here only leaves out the line.
    if (std::system((translate + "-co COMPRESS=LZW -co NUM_THREADS=" + std::to_string(threads) +
                     " ortho_raw.tif ortho_gdal_lzw.tif").c_str()) == 0)
        std::printf("gdal_translate -co COMPRESS=LZW -co NUM_THREADS=%d: %.2f s\n", threads, seconds(threadedStart));
    std::filesystem::remove(folder + "/ortho_raw.tif");

    // gdalwarp: each photograph over its footprint, on the same grid.
    const double sx = 2 * hw / (W - 1), sy = 2 * hh / (H - 1);
    std::ofstream script(folder + "/gdalwarp.sh");
    // set -e stops at the first failing warp, so its status reaches main. The memory file is
    // emptied first because time -a appends, and figures of an earlier run would otherwise count.
    script << "#!/bin/sh\nset -e\ncd '" << folder << "'\n: > gdal-memory.txt\n";
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const std::string name = "photo_" + std::to_string(i);
        double b[4];
        if (!writeGeolocation(scene.cameras[i], scene.width, scene.height, vertices, triangles, folder, name, b))
            return 1;
        // Snapped to the orthophoto's pixel corners, within its extent.
        const double x0 = std::max(-hw - sx / 2, -hw - sx / 2 + std::floor((b[0] + hw + sx / 2) / sx) * sx);
        const double x1 = std::min(hw + sx / 2, -hw - sx / 2 + std::ceil((b[2] + hw + sx / 2) / sx) * sx);
        const double y0 = std::max(-hh - sy / 2, -hh - sy / 2 + std::floor((b[1] + hh + sy / 2) / sy) * sy);
        const double y1 = std::min(hh + sy / 2, -hh - sy / 2 + std::ceil((b[3] + hh + sy / 2) / sy) * sy);
        // Written as a negation so that a NaN edge is skipped too, along with empty or inverted
        // footprints.
        if (!(x1 > x0 && y1 > y0))
            continue;
        char line[1024];
        // time's %M, escaped as %%M, appends the peak of each gdalwarp in kilobytes. -te takes min
        // x, min y, max x, max y; -tr has more decimals because an error in the step adds up over
        // thousands of pixels.
        std::snprintf(line, sizeof line,
                      "/usr/bin/time -f %%M -a -o gdal-memory.txt gdalwarp -q -overwrite -geoloc -r bilinear -multi "
                      "-wo NUM_THREADS=%d --config GDAL_NUM_THREADS %d -wm 512 -t_srs EPSG:32633 -te %.6f %.6f %.6f "
                      "%.6f -tr %.9f %.9f -of GTiff %s.vrt %s_warped.tif\n",
                      threads, threads, x0 + kEast, y0 + kNorth, x1 + kEast, y1 + kNorth, sx, sy, name.c_str(),
                      name.c_str());
        script << line;
    }
    // Closing flushes the script to disk before the shell reads it.
    script.close();
    // Only the warps are timed; rendering the geolocation arrays and writing them came before.
    const auto gdalStart = std::chrono::steady_clock::now();
    const int status = std::system(("sh '" + folder + "/gdalwarp.sh'").c_str());
    const double gdalSeconds = seconds(gdalStart);
    if (status != 0) {
        std::fprintf(stderr, "gdalwarp failed (%d); see %s/gdalwarp.sh\n", status, folder.c_str());
        return 1;
    }
    // The warps run one after another, so their joint peak is the largest single value, not the
    // sum.
    double gdalPeak = 0;
    std::ifstream memory(folder + "/gdal-memory.txt");
    for (double kb; memory >> kb;)
        gdalPeak = std::max(gdalPeak, kb / 1024.0);
    std::printf("gdalwarp, %zu photographs over their footprints: %.2f s, peak %.0f MB\n", scene.cameras.size(),
                gdalSeconds, gdalPeak);
    // Below 1 the orthophoto took less time than all the warps together.
    std::printf("ratio orthophoto / gdalwarp: %.2f\n", orthoSeconds / gdalSeconds);
    return 0;
}
