/*
 * Builds a camera list from a folder of photographs and fills it from parameter and mask files.
 * loadImages comes first and names each camera after its file; loadProjections and loadMasks find
 * their files by that name, while loadCameraFile goes by the order of the list. Masks are best
 * loaded after the parameters, because a missing undistorted mask is computed from the camera's
 * matrix and distortion. Files that cannot be used are skipped, and the loaders that return a
 * number count the cameras they served.
 */
#include "DozuViD/MultiMatch/CamerasLoader.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

namespace DozuViD {

namespace fs = std::filesystem;

namespace {

// A projection a camera can take: finite, with an invertible left 3 x 3
// block (its decomposition needs one).
bool isUsableProjection(const Eigen::MatrixXd& P)
{
    if (P.rows() != 3 || P.cols() != 4 || !P.allFinite())
        return false;
    // Dividing by the largest entry makes the test independent of the overall scale of P, which
    // carries no meaning in a projection. A block of 0.00001 times the identity has determinant
    // 1e-15 and would fail the limit unscaled; scaled, it gives 1.
    const Eigen::Matrix3d M = P.leftCols(3);
    const double scale = M.cwiseAbs().maxCoeff();
    return scale > 0 && std::abs((M / scale).determinant()) > 1e-12;
}

bool readMask(const std::string& path, VeskCore::BitArray2d& mask)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // A damaged mask file is treated like a missing one, so one bad file does not end the whole
    // loop in loadMasks.
    try {
        mask.load(in);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool CamerasLoader::isImageExtension(const std::string& e)
{
    return e == ".PNG" || e == ".JPG" || e == ".JPEG" || e == ".BMP" || e == ".GIF" || e == ".PGM" || e == ".TIF" ||
           e == ".TIFF";
}

bool CamerasLoader::readImageSize(const std::string& path, std::int32_t& width, std::int32_t& height)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // If the size cannot be found, tellg gives -1, which the minimum of 24 bytes rejects as well.
    // 24 bytes reach just to the end of the height in a PNG header.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 24)
        return false;
    unsigned char b[24];
    if (!in.read(reinterpret_cast<char*>(b), 24))
        return false;
    auto be16 = [](const unsigned char* p) { return (p[0] << 8) | p[1]; };
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        // Walk the segments from the first one, whatever it is, to the
        // start-of-frame marker.
        auto isFrame = [](unsigned char m) {
            return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC3 || m == 0xC9 || m == 0xCA || m == 0xCB;
        };
        // b[3] holds the marker and b[4], b[5] the segment length, which counts its own two bytes
        // but not the marker's two. A first segment of length 16 moves offset from 2 to 20. Each
        // step advances by at least 2, so the walk ends even on broken lengths.
        std::streamoff offset = 2;
        while (!isFrame(b[3])) {
            offset += be16(b + 4) + 2;
            if (offset + 12 > size)
                return false;
            // Reading to b + 2 puts every segment at the same place as the first, so the marker
            // test and the size offsets below hold for all of them.
            in.seekg(offset);
            if (!in.read(reinterpret_cast<char*>(b + 2), 12) || b[2] != 0xFF)
                return false;
        }
        height = be16(b + 7);
        width = be16(b + 9);
        return true;
    }
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        // GIF stores its numbers low byte first, unlike the other two formats: bytes 0x80 0x02
        // give 128 + 2 * 256 = 640.
        width = b[6] | (b[7] << 8);
        height = b[8] | (b[9] << 8);
        return true;
    }
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::equal(png, png + 8, b) && b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R') {
        auto be32 = [](const unsigned char* p) {
            return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                   static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        };
        // The sides are unsigned in the file but signed in the result, so values above 0x7FFFFFFF
        // are refused before the cast.
        const std::uint32_t w = be32(b + 16), h = be32(b + 20);
        if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
            return false;
        width = static_cast<std::int32_t>(w);
        height = static_cast<std::int32_t>(h);
        return true;
    }
    return false;
}

void CamerasLoader::loadImages(const std::string& folder, Cameras& cameras, bool readAllHeaders)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        std::string extension = entry.path().extension().string();
        // Upper case is what isImageExtension compares with, so "photo.jpg" and "photo.JPG" are
        // both taken. The cast to unsigned char matters, as toupper is undefined for negative
        // values.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!isImageExtension(extension))
            continue;
        const std::string path = entry.path().string();
        VeskCore::Pointer0<Camera> camera(new Camera);
        bool ok = false;
        std::int32_t w = 0, h = 0;
        // The short way through the header is open to ".PNG" and ".JPG" only; other endings,
        // ".JPEG" among them, go to loadImage.
        if (readAllHeaders || (extension != ".PNG" && extension != ".JPG"))
            ok = camera->loadImage(path);
        else if (readImageSize(path, w, h))
            ok = camera->setImagePath(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        else
            ok = camera->loadImage(path); // a header that does not parse: the decoder decides
        if (!ok)
            continue;
        camera->setName(entry.path().filename().string());
        cameras.push_back(camera);
        ++mCounter;
    }
}

std::int32_t CamerasLoader::loadProjections(const std::string& folder, Cameras& cameras)
{
    std::int32_t count = 0;
    for (auto it = cameras.begin(); it != cameras.end();) {
        // The photo's own extension stays in the name: "a.jpg" looks for "a.jpg.ppm". Erasing
        // returns the next camera, so the iterator moves on only after a success.
        std::ifstream in(fs::path(folder) / ((*it)->getName() + ".ppm"));
        if (!in) {
            it = cameras.erase(it);
            continue;
        }
        // The classic locale keeps the decimal point a point whatever the program's global locale
        // is; loadCameraFile does the same.
        in.imbue(std::locale::classic());
        // Twelve finite numbers whose left 3 x 3 block is invertible, then
        // up to five finite distortion terms; any other file is skipped.
        Eigen::MatrixXd P(3, 4);
        bool valid = true;
        for (int r = 0; r < 3 && valid; ++r)
            for (int c = 0; c < 4 && valid; ++c)
                valid = static_cast<bool>(in >> P(r, c)) && std::isfinite(P(r, c));
        valid = valid && isUsableProjection(P);
        double d[5] = {0, 0, 0, 0, 0};
        // The first term that cannot be read ends the list, and the rest stay zero: "0.1 -0.05"
        // gives 0.1, -0.05, 0, 0, 0. Too few terms therefore do not make the file invalid.
        for (double& v : d)
            if (valid && !(in >> v)) {
                v = 0.0;
                break;
            } else if (!std::isfinite(v)) {
                valid = false;
            }
        if (!valid) {
            VeskCore::logLine("CamerasLoader: skipping ", (*it)->getName(), ": its .ppm file holds no valid projection");
            it = cameras.erase(it);
            continue;
        }
        Camera& camera = **it;
        if (!camera.getCalibration())
            camera.setCalibration(VeskCore::Pointer0<CameraCalibration>(new CameraCalibration));
        camera.setProjectionMatrix(P);
        camera.getCalibration()->setDistortion(d[0], d[1], d[2], d[3], d[4]);
        ++count;
        ++it;
    }
    return count;
}

std::int32_t CamerasLoader::loadMasks(const std::string& folder, Cameras& cameras)
{
    std::int32_t count = 0;
    for (const VeskCore::Pointer0<Camera>& camera : cameras) {
        const fs::path base = fs::path(folder) / camera->getName();
        VeskCore::BitArray2d mask;
        if (!readMask(base.string() + ".bim", mask))
            continue;
        camera->setMask(mask);
        ++count;
        // An undistorted mask from disk counts only if it has the camera's size; one of another
        // size is passed over and the next ending tried.
        bool found = false;
        for (const char* ending : {"_und.bim", "_undist.bim"}) {
            VeskCore::BitArray2d undistorted;
            if (readMask(base.string() + ending, undistorted) && undistorted.getWidth() == camera->getWidth() &&
                undistorted.getHeight() == camera->getHeight()) {
                camera->setUndistortedMask(undistorted);
                found = true;
                break;
            }
        }
        if (!found && camera->getCalibration()) {
            const VeskCore::BitArray2d undistorted =
                mask.undistort(camera->getK(), camera->getCalibration()->getDistortion());
            camera->setUndistortedMask(undistorted);
            // Beside the masks: replaced whole or left as it was.
            VeskCore::AtomicOutputFile out(base.string() + "_und.bim");
            if (!undistorted.save(out.stream()) && !out.failed())
                out.fail("the mask could not be written");
            if (!out.commit())
                VeskCore::logLine("CamerasLoader: ", out.error());
        }
    }
    return count;
}

std::int32_t CamerasLoader::loadCameraFile(const std::string& folder, Cameras& cameras, const std::string& fileName)
{
    // The strings are joined without a separator, so folder has to end with one.
    std::ifstream in(folder + fileName);
    if (!in)
        return 0;
    in.imbue(std::locale::classic());
    long long n = 0;
    // Entries are matched to cameras by position, and the name in the file is not compared. The
    // count must therefore equal the list's size, and the list must be in the file's order.
    if (!(in >> n) || n != static_cast<long long>(cameras.size()))
        return 0;
    std::int32_t count = 0;
    for (const VeskCore::Pointer0<Camera>& camera : cameras) {
        std::string name;
        Eigen::MatrixXd K(3, 3), R(3, 3), P(3, 4);
        Eigen::Vector3d t;
        in >> name;
        for (int i = 0; i < 9; ++i)
            in >> K(i / 3, i % 3);
        for (int i = 0; i < 9; ++i)
            in >> R(i / 3, i % 3);
        in >> t(0) >> t(1) >> t(2);
        // A file that breaks off ends the loop, but cameras served before keep their new matrices
        // and are counted.
        if (!in)
            break;
        // Joins rotation and translation to [R | t] and multiplies by K from the left, giving the
        // same 3 x 4 form as the .ppm files. An unusable result leaves the camera in the list
        // unchanged, whereas loadProjections would remove it.
        P << R, t;
        P = K * P;
        if (!isUsableProjection(P)) {
            VeskCore::logLine("CamerasLoader: skipping ", camera->getName(), ": ", fileName,
                              " gives it no valid projection");
            continue;
        }
        if (!camera->getCalibration())
            camera->setCalibration(VeskCore::Pointer0<CameraCalibration>(new CameraCalibration));
        camera->setProjectionMatrix(P);
        ++count;
    }
    return count;
}

} // namespace DozuViD
