#pragma once
// Ground truth of the rendered scenes (tools/scenes) and of the real photo
// sets: cameras with K, R, t (x = K [R | t] X, pixel centres at integer
// coordinates, v down) and lens distortion (k1, k2, p1, p2, k3, the model of
// VeskCore::CvUtils), photo and mask paths, and the ground-truth meshes.
//
//   const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
//   for (const VeskTest::SceneCamera& c : scene.cameras) { c.imagePath; c.project(X); }
//
// A suite that reads a scene declares its fixture in suite.cmake
// (vesk_suite_uses_scenes, see tools/scenes/README.md).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <Eigen/Core>
#include "VeskCore/Math/DenseDecompositions.h"

#include "VeskCore/Math/CvUtils.h"
#include "support/TestPaths.h"

namespace VeskTest {

struct SceneCamera {
    std::string name;      // as listed in the file ("view_00.jpg")
    std::string imagePath; // the photo
    std::string maskPath;  // the object mask (white object), empty without
    Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    Eigen::Matrix<double, 5, 1> distortion = Eigen::Matrix<double, 5, 1>::Zero(); // k1 k2 p1 p2 k3

    Eigen::Matrix<double, 3, 4> projection() const
    {
        Eigen::Matrix<double, 3, 4> Rt;
        Rt << R, t;
        return K * Rt;
    }
    Eigen::Vector3d centre() const { return -R.transpose() * t; }
    // Distance of X in front of the camera (negative behind it).
    double depth(const Eigen::Vector3d& X) const { return R.row(2).dot(X) + t(2); }
    // The pixel of X; through the lens when distort, else the pinhole pixel.
    Eigen::Vector2d project(const Eigen::Vector3d& X, bool distort = true) const
    {
        const Eigen::Vector3d x = K * (R * X + t);
        double u = x(0) / x(2), v = x(1) / x(2);
        if (distort && distortion.any()) {
            const Eigen::MatrixXd Kd = K, Kinv = K.inverse();
            VeskCore::CvUtils::distortPoint(u, v, Kd, Kinv, Eigen::VectorXd(distortion));
        }
        return Eigen::Vector2d(u, v);
    }
};

struct RenderedScene {
    std::string folder;
    std::string name;
    std::string variant; // "plain" or "distorted"
    int width = 0;
    int height = 0;
    unsigned seed = 0;
    std::vector<SceneCamera> cameras;
    std::string meshPath;       // every surface (PLY, metres, z up)
    std::string objectMeshPath; // the surfaces the masks show
    std::string markersPath;    // marker spheres (x y z radius), markers scene only
    std::string buildingsPath;  // upright boxes (x0 y0 x1 y1 base top), aerial grid only
    // The scene seen straight down through an orthographic camera (aerial
    // grid only): orthoWidth x orthoHeight pixels over orthoExtent (x0 y0
    // x1 y1, pixel corners), the first row the north.
    std::string orthoPath;
    int orthoWidth = 0;
    int orthoHeight = 0;
    Eigen::Vector4d orthoExtent = Eigen::Vector4d::Zero();
};

// An upright box of a scene: footprint x0..x1, y0..y1, from base up to top.
struct SceneBox {
    double x0, y0, x1, y1, base, top;
};

namespace SceneDetail {

inline bool isFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.empty() || name[0] == '/')
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

inline bool nextDataLine(std::istream& in, std::string& line, int& number)
{
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] != '#')
            return true;
    }
    return false;
}

} // namespace SceneDetail

// Reads a camera file: a count line, then per photo its name and 21 values
// (K, R row by row, t: the real photo sets' *_par.txt) or 26 (the same and
// k1 k2 p1 p2 k3: the rendered scenes' cameras.txt). Lines starting with '#'
// are comments. Photo paths are the names under imageFolder. False, with the
// reason in error, on a malformed file.
inline bool readCameraFile(const std::string& path, const std::string& imageFolder, std::vector<SceneCamera>& cameras,
                           std::string& error)
{
    cameras.clear();
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    int number = 0;
    long count = -1;
    if (SceneDetail::nextDataLine(in, line, number)) {
        std::istringstream s(line);
        std::string extra;
        if (!(s >> count) || (s >> extra) || count < 0 || count > 1000000)
            count = -1;
    }
    if (count < 0) {
        error = path + ": the first line must hold the camera count";
        return false;
    }
    while (SceneDetail::nextDataLine(in, line, number)) {
        std::istringstream s(line);
        SceneCamera c;
        std::vector<double> v;
        std::string word;
        s >> c.name;
        while (s >> word) {
            char* end = nullptr;
            const double x = std::strtod(word.c_str(), &end);
            if (end == word.c_str() || *end != '\0') {
                error = path + ":" + std::to_string(number) + ": not a number: " + word;
                return false;
            }
            v.push_back(x);
        }
        if (v.size() != 21 && v.size() != 26) {
            error = path + ":" + std::to_string(number) + ": expected 21 or 26 values after the name, found " +
                    std::to_string(v.size());
            return false;
        }
        for (int i = 0; i < 9; ++i) {
            c.K(i / 3, i % 3) = v[i];
            c.R(i / 3, i % 3) = v[9 + i];
        }
        c.t << v[18], v[19], v[20];
        if (v.size() == 26)
            for (int i = 0; i < 5; ++i)
                c.distortion(i) = v[21 + i];
        c.imagePath = SceneDetail::join(imageFolder, c.name);
        cameras.push_back(c);
        if (static_cast<long>(cameras.size()) > count)
            break;
    }
    if (static_cast<long>(cameras.size()) != count) {
        error = path + ": the count line says " + std::to_string(count) + " cameras, the file holds " +
                (static_cast<long>(cameras.size()) > count ? "more" : std::to_string(cameras.size()));
        cameras.clear();
        return false;
    }
    return true;
}

// Reads a rendered scene's folder (its scene.txt names the other files).
inline bool readRenderedScene(const std::string& folder, RenderedScene& scene, std::string& error)
{
    scene = RenderedScene();
    scene.folder = folder;
    const std::string index = SceneDetail::join(folder, "scene.txt");
    std::ifstream in(index);
    if (!in) {
        error = "cannot open " + index + " (no rendered scene there)";
        return false;
    }
    std::string line, key, cameras = "cameras.txt", images = "images", masks = "masks";
    int number = 0;
    while (SceneDetail::nextDataLine(in, line, number)) {
        std::istringstream s(line);
        s >> key;
        if (key == "scene")
            s >> scene.name;
        else if (key == "size")
            s >> scene.width >> scene.height;
        else if (key == "seed")
            s >> scene.seed;
        else if (key == "variant")
            s >> scene.variant;
        else if (key == "cameras")
            s >> cameras;
        else if (key == "images")
            s >> images;
        else if (key == "masks")
            s >> masks;
        else if (key == "mesh")
            s >> scene.meshPath;
        else if (key == "object_mesh")
            s >> scene.objectMeshPath;
        else if (key == "markers")
            s >> scene.markersPath;
        else if (key == "buildings")
            s >> scene.buildingsPath;
        else if (key == "ortho") {
            double pixel = 0;
            s >> scene.orthoPath >> scene.orthoWidth >> scene.orthoHeight >> scene.orthoExtent(0) >>
                scene.orthoExtent(1) >> scene.orthoExtent(2) >> scene.orthoExtent(3) >> pixel;
        }
        if (s.fail()) {
            error = index + ":" + std::to_string(number) + ": bad value for " + key;
            return false;
        }
    }
    if (scene.name.empty() || scene.width <= 0 || scene.height <= 0) {
        error = index + ": scene name or size missing";
        return false;
    }
    if (!readCameraFile(SceneDetail::join(folder, cameras), SceneDetail::join(folder, images), scene.cameras, error))
        return false;
    for (SceneCamera& c : scene.cameras) {
        const std::string stem = c.name.substr(0, c.name.rfind('.'));
        c.maskPath = SceneDetail::join(SceneDetail::join(folder, masks), stem + ".png");
    }
    scene.meshPath = SceneDetail::join(folder, scene.meshPath);
    scene.objectMeshPath = SceneDetail::join(folder, scene.objectMeshPath);
    scene.markersPath = SceneDetail::join(folder, scene.markersPath);
    scene.buildingsPath = SceneDetail::join(folder, scene.buildingsPath);
    scene.orthoPath = SceneDetail::join(folder, scene.orthoPath);
    return true;
}

// Reads a boxes file (buildings.txt): a count line, then x0 y0 x1 y1 base
// top per box. False, with the reason in error, on a malformed file.
inline bool readSceneBoxes(const std::string& path, std::vector<SceneBox>& boxes, std::string& error)
{
    boxes.clear();
    std::ifstream in(path);
    std::string line;
    int number = 0;
    long count = -1;
    if (!in || !SceneDetail::nextDataLine(in, line, number) || !(std::istringstream(line) >> count) || count < 0) {
        error = path + ": no count line";
        return false;
    }
    while (static_cast<long>(boxes.size()) < count && SceneDetail::nextDataLine(in, line, number)) {
        std::istringstream s(line);
        SceneBox b;
        if (!(s >> b.x0 >> b.y0 >> b.x1 >> b.y1 >> b.base >> b.top)) {
            error = path + ":" + std::to_string(number) + ": expected x0 y0 x1 y1 base top";
            return false;
        }
        boxes.push_back(b);
    }
    if (static_cast<long>(boxes.size()) != count) {
        error = path + ": the count line says " + std::to_string(count) + " boxes, the file holds " +
                std::to_string(boxes.size());
        return false;
    }
    return true;
}

#if defined(VESK_SCENES_DIR) && defined(VESK_RENDER_SCENE) && defined(VESK_PYTHON) && defined(VESK_SCENE_PHOTOS_TOOL)
// The command that renders a scene (or finds it in the cache) and links it
// into the build's scene folder.
inline std::string renderSceneCommand(const std::string& name, const std::string& size, bool distorted)
{
    return std::string("'") + VESK_PYTHON + "' '" + VESK_RENDER_SCENE + "' '" + name + "' --size '" + size + "'" +
           (distorted ? " --distorted" : "") + " --photos-tool '" + VESK_SCENE_PHOTOS_TOOL + "' --link '" +
           VESK_SCENES_DIR + "' >/dev/null";
}

// The folder of a rendered scene ("object_ring", "facade_walk",
// "aerial_grid", "markers"; size "test", "medium" or "full"): the one its fixture
// linked into the build, rendered now when no fixture has. Throws
// std::runtime_error when it cannot be had.
inline std::string sceneFolder(const std::string& name, const std::string& size = "test", bool distorted = false)
{
    const std::string folder =
        std::string(VESK_SCENES_DIR) + "/" + name + "-" + size + (distorted ? "-distorted" : "");
    if (!SceneDetail::isFile(folder + "/scene.txt")) {
        const std::string command = renderSceneCommand(name, size, distorted);
        if (std::system(command.c_str()) != 0 || !SceneDetail::isFile(folder + "/scene.txt"))
            throw std::runtime_error("cannot render the scene: " + command);
    }
    return folder;
}

inline RenderedScene loadScene(const std::string& name, const std::string& size = "test", bool distorted = false)
{
    RenderedScene scene;
    std::string error;
    if (!readRenderedScene(sceneFolder(name, size, distorted), scene, error))
        throw std::runtime_error(error);
    return scene;
}
#endif

} // namespace VeskTest
