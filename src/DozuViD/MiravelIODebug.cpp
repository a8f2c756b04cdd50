/*
 * Turns the engine's matching state into files that can be looked at: annotated PNG and JPEG
 * pictures, a PLY cloud and plain-text camera matrices. Each picture routine decodes the
 * photographs afresh into three-plane images, paints red marks straight into the pixels and writes
 * the result under a name built from the camera names. A photograph that can't be read, or a file
 * that can't be written, costs only that one output, and the picture routines return how many
 * files were really written. The routines only read the engine, so what they draw depends on the
 * phase that calls them.
 */
#include "DozuViD/MiravelIODebug.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "DozuViD/internal/MiravelKeys.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

namespace DozuViD {


namespace {

using Picture = MobImage<unsigned char>;

// Three planes; single-channel photographs are repeated into all three.
bool readPicture(const Camera& camera, Picture& picture)
{
    try {
        Picture photo = PhotoFile::decodePlanar(camera.getImagePath());
        // An image without pixels counts as unreadable. Testing the depth here also keeps depth()
        // - 1 below from wrapping round to a huge unsigned number.
        if (photo.width() == 0 || photo.height() == 0 || photo.depth() == 0)
            return false;
        picture = Picture(photo.width(), photo.height(), 3, 1, 0);
        for (unsigned c = 0; c < 3; ++c) {
            // Missing planes repeat the last one present: depth 1 gives sources 0, 0, 0 and depth
            // 2 gives 0, 1, 1. Of four planes the last is dropped.
            const unsigned source = std::min(c, photo.depth() - 1);
            for (unsigned y = 0; y < photo.height(); ++y)
                for (unsigned x = 0; x < photo.width(); ++x)
                    picture(x, y, c) = photo(x, y, source);
        }
        return true;
    } catch (const std::exception& e) {
        // A decoding error ends here as a warning and false, so the callers go on with the next
        // camera or pair.
        VeskCore::logLine("Warning: cannot read ", camera.getImagePath(), ": ", e.what());
        return false;
    }
}

// Pixels outside the picture are dropped here, so discs and lines may run over the border without
// any clipping of their own.
void putRed(Picture& picture, long x, long y)
{
    if (x < 0 || y < 0 || x >= static_cast<long>(picture.width()) || y >= static_cast<long>(picture.height()))
        return;
    picture(static_cast<unsigned>(x), static_cast<unsigned>(y), 0) = 255;
    picture(static_cast<unsigned>(x), static_cast<unsigned>(y), 1) = 0;
    picture(static_cast<unsigned>(x), static_cast<unsigned>(y), 2) = 0;
}

// Tests each pixel of the surrounding square against the circle; radius 10 walks 21 by 21 pixels
// around the centre.
void disc(Picture& picture, long cx, long cy, long radius)
{
    for (long dy = -radius; dy <= radius; ++dy)
        for (long dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                putRed(picture, cx + dx, cy + dy);
}

// Bresenham's line in integers, for any direction. From (0,0) to (3,1) err starts at 3 - 1 = 2 and
// the pixels are (0,0), (1,0), (2,1), (3,1).
void line(Picture& picture, long x0, long y0, long x1, long y1)
{
    const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
    const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    long err = dx + dy;
    for (;;) {
        putRed(picture, x0, y0);
        // Tested after drawing and before stepping, so both ends are painted and a line of zero
        // length still gives one pixel.
        if (x0 == x1 && y0 == y1)
            break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// On success widthA is the column where the second photograph starts; callers add it to every x of
// that photograph. On failure canvas and widthA stay as they were.
bool sideBySide(const Camera& a, const Camera& b, Picture& canvas, unsigned& widthA)
{
    Picture pa, pb;
    if (!readPicture(a, pa) || !readPicture(b, pb))
        return false;
    widthA = pa.width();
    // The canvas takes the larger height, and the area below the shorter photograph stays black:
    // 400x300 beside 200x500 gives 600x500.
    canvas = Picture(pa.width() + pb.width(), std::max(pa.height(), pb.height()), 3, 1, 0);
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned y = 0; y < canvas.height(); ++y)
            for (unsigned x = 0; x < canvas.width(); ++x)
                canvas(x, y, c) = 0;
        for (unsigned y = 0; y < pa.height(); ++y)
            for (unsigned x = 0; x < pa.width(); ++x)
                canvas(x, y, c) = pa(x, y, c);
        for (unsigned y = 0; y < pb.height(); ++y)
            for (unsigned x = 0; x < pb.width(); ++x)
                canvas(widthA + x, y, c) = pb(x, y, c);
    }
    return true;
}

bool save(const Picture& picture, const std::string& path)
{
    // pathIn gives an empty path when no folder is set, so without a temporary folder every
    // picture ends in this warning and isn't counted.
    if (path.empty() || !PhotoFile::savePlanar(picture, path)) {
        VeskCore::logLine("Warning: cannot write ", path);
        return false;
    }
    return true;
}

std::string tempFolder(const Miravel& engine)
{
    return MiravelKeys::text(engine.settings(), "Workspace", "TempPath", std::string());
}

} // namespace

std::string MiravelIODebug::safeComponent(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    // The unsigned type matters: with a signed char the bytes of UTF-8 letters would be negative,
    // pass the test for control characters and be replaced.
    for (unsigned char ch : name)
        out += (ch < 32 || ch == '/' || ch == '\\' || ch == ':' || ch == 127) ? '_' : static_cast<char>(ch);
    // The prefix turns ".." into "_..", an ordinary name. Inner characters are replaced one for
    // one, as in "a/b:c" to "a_b_c".
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

std::string MiravelIODebug::pathIn(const std::string& folder, const std::string& fileName)
{
    if (folder.empty())
        return std::string();
    // The cleaned name holds no separator or drive colon. That matters because the path operator /
    // drops the folder when its right side is an absolute path.
    return (std::filesystem::path(folder) / safeComponent(fileName)).string();
}

int MiravelIODebug::saveKeypointImages(const Miravel& engine)
{
    const std::string folder = tempFolder(engine);
    int written = 0;
    for (const VeskCore::Pointer0<Camera>& camera : engine.getCameras()) {
        Picture picture;
        if (!readPicture(*camera, picture))
            continue;
        // Adding 0.5 before the truncating cast rounds to the nearest pixel: 12.6 becomes 13.
        for (const FeaturePointFrame* k : camera->getFeaturePoints())
            disc(picture, static_cast<long>(k->getX() + 0.5f), static_cast<long>(k->getY() + 0.5f), 10);
        written += save(picture, pathIn(folder, camera->getName() + "_keypoints.png")) ? 1 : 0;
    }
    return written;
}

int MiravelIODebug::saveMatchImages(const Miravel& engine)
{
    const std::string folder = tempFolder(engine);
    int written = 0;
    for (const VeskCore::Pointer0<ViewMatch>& match : engine.getViewMatches()) {
        Camera* a = match->firstCamera();
        Camera* b = match->secondCamera();
        Picture canvas;
        unsigned wA = 0;
        if (!a || !b || !sideBySide(*a, *b, canvas, wA))
            continue;
        // Links are followed from the first camera's keypoints only, so each is drawn once. The
        // camera test is needed because a keypoint may be linked into several other photographs.
        for (const FeaturePointFrame* k : a->getFeaturePoints())
            for (const FeaturePointFrame* c : k->getConjugates())
                if (c->getCamera() == b)
                    line(canvas, static_cast<long>(k->getX()), static_cast<long>(k->getY()),
                         static_cast<long>(wA + c->getX()), static_cast<long>(c->getY()));
        written += save(canvas, pathIn(folder, a->getName() + b->getName() + "_matches.jpg")) ? 1 : 0;
    }
    return written;
}

int MiravelIODebug::saveFinalMatchImages(const Miravel& engine)
{
    const std::string folder = tempFolder(engine);
    int written = 0;
    for (const VeskCore::Pointer0<ViewMatch>& match : engine.getViewMatches()) {
        Camera* a = match->firstCamera();
        Camera* b = match->secondCamera();
        Picture canvas;
        unsigned wA = 0;
        if (!a || !b || !sideBySide(*a, *b, canvas, wA))
            continue;
        // Here the lines come from the points given to the pair, not from direct links, so the two
        // keypoints joined may be linked only through a third photograph.
        for (const Point* point : match->getPoints()) {
            const FeaturePointFrame* inA = nullptr;
            const FeaturePointFrame* inB = nullptr;
            for (const FeaturePointFrame* k : point->getFeaturePoints()) {
                if (k->getCamera() == a)
                    inA = k;
                if (k->getCamera() == b)
                    inB = k;
            }
            if (inA && inB)
                line(canvas, static_cast<long>(inA->getX()), static_cast<long>(inA->getY()),
                     static_cast<long>(wA + inB->getX()), static_cast<long>(inB->getY()));
        }
        written += save(canvas, pathIn(folder, a->getName() + b->getName() + "_matches_final.jpg")) ? 1 : 0;
    }
    return written;
}

void MiravelIODebug::exportSparseCloud(const Miravel& engine, const ViewCluster* cluster)
{
    const std::string path = pathIn(tempFolder(engine), "zuz.ply");
    VeskCore::logLine("Saving: ", path);
    // The cloud and the matrices are independent: a missing cloud or temporary folder doesn't stop
    // the camera export below.
    if (engine.getPointCloud() && !path.empty())
        engine.getPointCloud()->exportPly(path);
    VeskCore::logLine("Exporting Cameras Matrixes ");
    if (!cluster)
        return;
    const std::string exportFolder = MiravelKeys::text(engine.settings(), "Workspace", "ExportPath", std::string());
    for (const VeskCore::Pointer0<Camera>& camera : cluster->getCameras()) {
        const std::string file = pathIn(exportFolder, camera->getName() + ".txt");
        if (file.empty())
            continue;
        VeskCore::AtomicOutputFile target(file);
        std::FILE* out = target.file();
        if (!out) {
            VeskCore::logLine(target.error());
            continue;
        }
        const Eigen::MatrixXd& P = camera->getProjectionMatrix();
        // The bounds on rows and columns keep a matrix smaller than 3x4 from being read past its
        // end; it just gives a shorter file.
        for (Eigen::Index r = 0; r < 3 && r < P.rows(); ++r) {
            for (Eigen::Index c = 0; c < 4 && c < P.cols(); ++c) {
                char number[64];
                std::snprintf(number, sizeof number, "%f ", P(r, c));
                // The C locale's decimal point whatever the process locale.
                for (char* p = number; *p; ++p)
                    if (*p == ',')
                        *p = '.';
                std::fputs(number, out);
            }
            std::fputs("\n", out);
        }
        // The commit comes after the last row, and a failure is logged without stopping the
        // remaining cameras.
        if (!target.commit())
            VeskCore::logLine(target.error());
    }
}

} // namespace DozuViD
