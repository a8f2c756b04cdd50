// The rendered scenes against their own ground truth: the masks against the
// projected meshes, marker spheres against their projected centres (with and
// without the lens), repeat renders, the cache, EXIF, and the camera file
// reader.
#define cimg_use_jpeg 1
// CImg reads these switches while it is being included, so they have to stand before it; set
// later, they would not bring in its libpng and libjpeg loaders.
#define cimg_use_png 1
#include <CImg.h>

#include <gtest/gtest.h>

#include "support/ExternalTools.h"
#include "support/RenderedScene.h"
#include "support/TempFolder.h"

#include "VeskCore/ExifReader.h"
#include "VeskCore/Utils/PlyFileReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using VeskTest::RenderedScene;
using VeskTest::SceneCamera;
namespace fs = std::filesystem;

// A JPEG or PNG file (the formats of the scenes); only their loaders are
// compiled in, not every format CImg knows.
cimg_library::CImg<unsigned char> loadImage(const std::string& path)
{
    // Mode 0 keeps CImg from printing its errors. It still throws them, so a file that cannot be
    // decoded fails the test through the exception.
    cimg_library::cimg::exception_mode(0);
    cimg_library::CImg<unsigned char> image;
    const std::size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    if (extension == ".png")
        image.load_png(path.c_str());
    else if (extension == ".jpg" || extension == ".jpeg")
        image.load_jpeg(path.c_str());
    else
        ADD_FAILURE() << "not a scene image: " << path;
    // ADD_FAILURE records a failure but does not return, so after an unknown extension the caller
    // gets an empty image. The comparison of extensions is case-sensitive: ".JPG" ends up here
    // too.
    return image;
}

struct SceneCase {
    const char* name;
    bool distorted;
};

// GoogleTest finds this overload by its name and argument type and uses it to show the parameter
// in its messages; without it the struct would be printed as raw bytes.
void PrintTo(const SceneCase& c, std::ostream* os)
{
    *os << c.name << (c.distorted ? " (distorted)" : "");
}

// Names within a suite have to be unique. object_ring runs with and without the lens, so the
// suffix is what keeps its two cases apart.
std::string caseName(const testing::TestParamInfo<SceneCase>& info)
{
    return std::string(info.param.name) + (info.param.distorted ? "_distorted" : "");
}

// --- silhouettes ----------------------------------------------------------

class SceneSilhouette : public testing::TestWithParam<SceneCase> {};

// Every object vertex in front of a camera and inside its frame must land on
// the object in that camera's mask (within one pixel, for the vertices on
// the outline). A flipped axis, transposed matrix or a wrong lens model puts
// most of them on the background.
TEST_P(SceneSilhouette, ProjectedObjectVerticesFallInsideTheMask)
{
    const RenderedScene scene = VeskTest::loadScene(GetParam().name, "test", GetParam().distorted);
    PlyFileReader ply;
    ASSERT_TRUE(ply.read(scene.objectMeshPath));
    const Eigen::MatrixXd& V = ply.getVertices();
    // With an empty or tiny mesh the share of hits tested at the end would mean nothing.
    ASSERT_GT(V.cols(), 1000);
    long inside = 0, seen = 0;
    for (const SceneCamera& camera : scene.cameras) {
        const cimg_library::CImg<unsigned char> mask = loadImage(camera.maskPath);
        ASSERT_EQ(mask.width(), scene.width);
        ASSERT_EQ(mask.height(), scene.height);
        long viewSeen = 0;
        for (Eigen::Index i = 0; i < V.cols(); ++i) {
            const Eigen::Vector3d X = V.col(i);
            // Points on or behind the camera's plane are left out before projecting, since
            // dividing by such a depth gives an infinite or mirrored pixel.
            if (camera.depth(X) <= 0)
                continue;
            const Eigen::Vector2d p = camera.project(X);
            // Whole numbers are pixel centres, so 10.4 belongs to pixel 10 and 10.6 to pixel 11.
            const long u = std::lround(p(0)), v = std::lround(p(1));
            if (u < 0 || v < 0 || u >= scene.width || v >= scene.height)
                continue;
            // Vertices on the far side of the object count as well: the object itself hides them,
            // but they still project into its silhouette.
            ++viewSeen;
            bool hit = false;
            // Searches the 3 by 3 pixels around the vertex and stops at the first hit. At the
            // frame's border the clamp repeats the edge pixels instead of reading outside: for u =
            // 0 the columns read are 0, 0 and 1.
            for (long dv = -1; dv <= 1 && !hit; ++dv)
                for (long du = -1; du <= 1 && !hit; ++du) {
                    const long x = std::clamp(u + du, 0L, static_cast<long>(scene.width - 1));
                    const long y = std::clamp(v + dv, 0L, static_cast<long>(scene.height - 1));
                    hit = mask(x, y) > 127;
                }
            inside += hit;
        }
        // Checked for each camera, because one that sees nothing adds nothing to the totals and
        // would go unnoticed there.
        EXPECT_GT(viewSeen, 0) << camera.name << " sees no object";
        seen += viewSeen;
    }
    ASSERT_GT(seen, 0);
    // One vertex in a hundred may miss: of 10,000 seen, at least 9,900 have to hit.
    EXPECT_GE(static_cast<double>(inside) / static_cast<double>(seen), 0.99) << inside << " of " << seen;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneSilhouette,
                         testing::Values(SceneCase{"object_ring", false}, SceneCase{"facade_walk", false},
                                         SceneCase{"aerial_grid", false}, SceneCase{"object_ring", true}),
                         caseName);

// --- markers --------------------------------------------------------------

struct Marker {
    Eigen::Vector3d centre;
    double radius;
};

// Blank lines and lines starting with # are skipped; the first line left holds the count, and each
// one after it a centre and a radius. If the number of markers differs from the count the result
// is empty, so a list cut short and a file that cannot be opened look the same to the caller.
std::vector<Marker> readMarkers(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::vector<Marker> markers;
    // -1 means that the count has not been read yet. It also never equals a number of markers, so
    // a file without a count line gives an empty list.
    long count = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        if (count < 0) {
            s >> count;
            continue;
        }
        Marker m;
        s >> m.centre(0) >> m.centre(1) >> m.centre(2) >> m.radius;
        markers.push_back(m);
    }
    return static_cast<long>(markers.size()) == count ? markers : std::vector<Marker>();
}

class SceneMarkers : public testing::TestWithParam<SceneCase> {};

// The brightness centroid of each isolated marker is its projected centre:
// this pins the pixel-centre convention (a half-pixel shift fails), the focal
// length, square pixels and, in the distorted variant, the lens warp.
TEST_P(SceneMarkers, CentroidsMatchProjectedCentres)
{
    const RenderedScene scene = VeskTest::loadScene("markers", "test", GetParam().distorted);
    const std::vector<Marker> markers = readMarkers(scene.markersPath);
    ASSERT_FALSE(markers.empty());
    std::vector<double> errors;
    for (const SceneCamera& camera : scene.cameras) {
        const cimg_library::CImg<float> photo = loadImage(camera.imagePath).get_channel(0);
        std::vector<Eigen::Vector2d> projected;
        for (const Marker& m : markers)
            projected.push_back(camera.project(m.centre));
        const int window = 5;
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const Eigen::Vector2d p = projected[i];
            // Keeps the whole window inside the photo, as CImg's pixel access does not check
            // bounds. With a width of 640, p(0) may run from 6 to 633, so the columns read stay
            // between 1 and 638.
            if (p(0) < window + 1 || p(1) < window + 1 || p(0) > scene.width - window - 2 ||
                p(1) > scene.height - window - 2)
                continue;
            // A second marker in the window would pull the centroid towards it. The window's
            // corners are about 7.1 pixels from its middle, so a neighbour more than 12.5 pixels
            // away keeps its centre well outside.
            bool isolated = true;
            for (std::size_t j = 0; j < markers.size() && isolated; ++j)
                isolated = j == i || (projected[j] - p).norm() > 2.5 * window;
            if (!isolated)
                continue;
            double sum = 0, sx = 0, sy = 0;
            const int u0 = static_cast<int>(std::lround(p(0))), v0 = static_cast<int>(std::lround(p(1)));
            for (int v = v0 - window; v <= v0 + window; ++v)
                for (int u = u0 - window; u <= u0 + window; ++u) {
                    // Taking off 8 levels removes the dark background and faint compression noise.
                    // Spread over the window's 121 pixels, even small weights would drag the
                    // centroid towards the window's middle and blur the comparison.
                    const double w = std::max(0.0, photo(u, v) - 8.0);
                    sum += w;
                    sx += w * u;
                    sy += w * v;
                }
            // A sum of zero means nothing bright near the expected place; stopping here also keeps
            // the division below from being by zero.
            ASSERT_GT(sum, 0.0) << camera.name << " marker " << i << " not rendered near " << p.transpose();
            errors.push_back((Eigen::Vector2d(sx / sum, sy / sum) - p).norm());
        }
    }
    // Skipped markers leave no trace in the errors, so without this minimum a run that skipped
    // nearly all of them could pass. It also keeps the indices below valid: for 200 errors they
    // are 100 and 190.
    ASSERT_GT(errors.size(), 100u);
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    const double p95 = errors[errors.size() * 95 / 100];
    std::printf("%zu markers: median %.3f, 95th percentile %.3f, max %.3f px\n", errors.size(), median, p95,
                errors.back());
    // A shift of half a pixel along one axis would put the median near 0.5, about six times this
    // bound. The 95th percentile leaves room for a few outliers.
    EXPECT_LT(median, 0.08);
    EXPECT_LT(p95, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneMarkers,
                         testing::Values(SceneCase{"markers", false}, SceneCase{"markers", true}), caseName);

// --- determinism and the cache -------------------------------------------

class SceneRepeat : public testing::TestWithParam<SceneCase> {};

// A second render of one view, outside the cache, has the same pixels.
TEST_P(SceneRepeat, RendersTheSamePixelsAgain)
{
    const std::string folder = VeskTest::sceneFolder(GetParam().name, "test", GetParam().distorted);
    const VeskTest::TempFolder temp("vesk_scene_repeat");
    const std::string again = temp.path("again");
    // The single quotes let the paths contain spaces. Only view_01 is rendered, into a temporary
    // folder, so the cached scene it is compared with stays untouched.
    const std::string command = std::string("'") + VESK_PYTHON + "' '" + VESK_RENDER_SCENE + "' " +
                                GetParam().name + (GetParam().distorted ? " --distorted" : "") +
                                " --jobs 2 --views view_01 --photos-tool '" + VESK_SCENE_PHOTOS_TOOL +
                                "' --out '" + again + "'";
    ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
    for (const char* file : {"images/view_01.jpg", "masks/view_01.png"}) {
        const cimg_library::CImg<unsigned char> a = loadImage(folder + "/" + file);
        const cimg_library::CImg<unsigned char> b = loadImage(again + "/" + file);
        // Guards the comparison below against two files that both loaded as nothing.
        ASSERT_FALSE(a.is_empty()) << file;
        EXPECT_TRUE(a == b) << file << " differs between two renders";
    }
    std::ifstream c1(folder + "/cameras.txt"), c2(again + "/cameras.txt");
    std::string l1, l2;
    // Both loops stop with the line of view_01 in their string; rfind with position 0 looks only
    // at the start of the line. When a file that ends in a newline has no such line, the last
    // getline leaves the string empty, which the check on l1 catches.
    while (std::getline(c2, l2))
        if (l2.rfind("view_01.jpg ", 0) == 0)
            break;
    while (std::getline(c1, l1))
        if (l1.rfind("view_01.jpg ", 0) == 0)
            break;
    EXPECT_FALSE(l1.empty());
    EXPECT_EQ(l1, l2);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneRepeat,
                         testing::Values(SceneCase{"object_ring", false}, SceneCase{"facade_walk", false},
                                         SceneCase{"aerial_grid", false}, SceneCase{"markers", true}),
                         caseName);

// Asking again for a cached scene renders nothing and names the same folder.
TEST(SceneCache, CachedSceneIsNotRenderedAgain)
{
    // This call makes sure that the scene is in the cache before its time stamp is taken.
    const std::string folder = VeskTest::sceneFolder("object_ring");
    // Resolves symbolic links, because the path printed by the tool is compared with the real
    // folder.
    const fs::path target = fs::canonical(folder);
    const auto stamp = fs::last_write_time(target / "scene.txt");
    int status = 0;
    const std::string printed = VeskTest::runCommand(std::string("'") + VESK_PYTHON + "' '" + VESK_RENDER_SCENE +
                                                         "' object_ring --photos-tool '" + VESK_SCENE_PHOTOS_TOOL + "'",
                                                     status);
    ASSERT_EQ(status, 0) << printed;
    // Cuts the newline off the printed path. If nothing was printed, find_last_not_of returns
    // npos, npos + 1 wraps to 0, and the empty path fails the comparison.
    EXPECT_EQ(fs::path(printed.substr(0, printed.find_last_not_of("\n") + 1)), target) << printed;
    EXPECT_EQ(fs::last_write_time(target / "scene.txt"), stamp);
}

// The cache key of a scene: the same for a checkout in another folder, and
// another one when a file of the generator's code changes (here a source of
// the photo tool's lens look-up table); the cache folder follows
// VESK_SCENE_CACHE.
TEST(SceneCache, KeyFollowsTheGeneratorsCodeNotTheCheckoutsFolder)
{
    // The environment text goes in front of the command, where the shell takes NAME='value' as a
    // setting for that command alone. The photo tool's path is the same in every call, so keys can
    // differ only through the script and the files around it.
    const auto keyOf = [](const std::string& script, const std::string& environment) {
        int status = 0;
        const std::string printed =
            VeskTest::runCommand(environment + " '" + std::string(VESK_PYTHON) + "' '" + script +
                                     "' object_ring --distorted --print-key --photos-tool '" + VESK_SCENE_PHOTOS_TOOL +
                                     "'",
                                 status);
        EXPECT_EQ(status, 0) << printed;
        return printed;
    };
    // Returns what follows the word on the first line that starts with it, or an empty string if
    // there is none.
    const auto line = [](const std::string& printed, const std::string& word) {
        std::istringstream in(printed);
        std::string l;
        while (std::getline(in, l))
            if (l.rfind(word + " ", 0) == 0)
                return l.substr(word.size() + 1);
        return std::string();
    };
    const std::string here = keyOf(VESK_RENDER_SCENE, "");
    const std::string key = line(here, "key");
    // Stops here if no key was printed; otherwise two empty keys would later pass as equal.
    ASSERT_EQ(key.size(), 16u) << here;

    // A copy of the generator's files in another folder.
    const VeskTest::TempFolder temp("vesk_scene_key");
    // Three steps up from tools/scenes/render-scene is the root that the listed code paths are
    // relative to.
    const fs::path root = fs::path(VESK_RENDER_SCENE).parent_path().parent_path().parent_path();
    std::istringstream in(here);
    std::string l;
    int files = 0;
    bool lensTable = false;
    // Copies just the files that the tool lists as its code. The script itself has to be among
    // them, or there would be nothing to run in the copy.
    while (std::getline(in, l)) {
        if (l.rfind("code ", 0) != 0)
            continue;
        const std::string rel = l.substr(5);
        fs::create_directories((fs::path(temp.path("copy")) / rel).parent_path());
        fs::copy_file(root / rel, fs::path(temp.path("copy")) / rel);
        ++files;
        lensTable = lensTable || rel == "src/VeskCore/Utils/LUTGenerator.cpp";
    }
    EXPECT_GE(files, 5);
    EXPECT_TRUE(lensTable) << "the photo tool's lens table is not part of the key";
    const std::string script = temp.path("copy") + "/tools/scenes/render-scene";
    EXPECT_EQ(line(keyOf(script, ""), "key"), key);

    // The temporary stream closes at the end of this statement, so the change is on disk before
    // the key is computed again. A comment is enough, as the key follows the file's text and not
    // its meaning.
    std::ofstream(temp.path("copy") + "/src/VeskCore/Utils/LUTGenerator.cpp", std::ios::app) << "// changed\n";
    EXPECT_NE(line(keyOf(script, ""), "key"), key);

    EXPECT_EQ(line(keyOf(VESK_RENDER_SCENE, "VESK_SCENE_CACHE='" + temp.path("cache") + "'"), "cache"),
              temp.path("cache"));
}

// --- EXIF -----------------------------------------------------------------

// The photos carry the camera's make and model and a focal length that
// agrees with K.
TEST(SceneExif, FocalLengthAgreesWithK)
{
    const RenderedScene scene = VeskTest::loadScene("object_ring");
    const SceneCamera& camera = scene.cameras.front();
    VeskCore::ExifReader exif;
    ASSERT_TRUE(exif.open(camera.imagePath));
    EXPECT_EQ(exif.getTagValue(0x010f), "Vesk");
    EXPECT_EQ(exif.getTagValue(0x0110), "Scene Renderer");
    const double fx = camera.K(0, 0);
    const double focal = std::stod(exif.getTagValue(0x920a));
    // fx is in pixels, so fx / width is the focal length as a share of the image width, and 23.5
    // turns it into millimetres. With fx = 700 and a width of 640 this gives 25.7. Rounding to one
    // decimal can cost 0.05, which the tolerance of 0.06 covers.
    EXPECT_NEAR(focal, fx * 23.5 / scene.width, 0.06); // shown to one decimal
    // The same share scaled to the 36 mm width of 35 mm film, stored as a whole number: 700 * 36 /
    // 640 = 39.375 becomes 39.
    EXPECT_EQ(std::stoi(exif.getTagValue(0xa405)), static_cast<int>(std::lround(fx * 36.0 / scene.width)));
}

// --- camera file reader ---------------------------------------------------

const char* const kPinhole = "700 0 319.5 0 700 239.5 0 0 1  0 1 0 1 0 0 0 0 -1  0.1 0.2 3";

TEST(SceneCameraFile, ReadsBothLineForms)
{
    const VeskTest::TempFolder temp("vesk_scene_cameras");
    // After the image name come 21 numbers: K and R row by row, then t. The second camera adds
    // five for the lens, which makes 26. The comment line and the \r\n line ends must not disturb
    // the reading.
    const std::string path = temp.write("cameras.txt", std::string("# comment\r\n2\r\na.png ") + kPinhole +
                                                           "\r\nb.jpg " + kPinhole + " -0.1 0.05 0.001 0 0\r\n");
    std::vector<SceneCamera> cameras;
    std::string error;
    ASSERT_TRUE(VeskTest::readCameraFile(path, "/photos", cameras, error)) << error;
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].imagePath, "/photos/a.png");
    EXPECT_EQ(cameras[0].K(0, 2), 319.5);
    EXPECT_EQ(cameras[0].R(0, 1), 1.0);
    EXPECT_EQ(cameras[0].R(2, 2), -1.0);
    EXPECT_EQ(cameras[0].t(2), 3.0);
    EXPECT_TRUE(cameras[0].distortion.isZero());
    EXPECT_EQ(cameras[1].distortion(0), -0.1);
    EXPECT_EQ(cameras[1].distortion(2), 0.001);
    // The lens moves a point off the axis, the pinhole projection does not.
    const Eigen::Vector3d X(0.5, 0.4, 0.0);
    // Both cameras share K, R and t, so with the lens switched off the second has to give exactly
    // the first one's pixel.
    EXPECT_EQ(cameras[0].project(X), cameras[1].project(X, false));
    EXPECT_GT((cameras[1].project(X) - cameras[1].project(X, false)).norm(), 0.5);
}

TEST(SceneCameraFile, RejectsMalformedFiles)
{
    const std::string line = std::string("a.png ") + kPinhole + "\n";
    // Each message is a fragment looked for anywhere in the error, so the wording around it may
    // change. The last row has the full 21 values, which takes it past the check of their number
    // to the one that rejects x3.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "camera count"},
        {"two\n", "camera count"},
        {"1 2\n", "camera count"},
        {"2\n", "says 2 cameras, the file holds 0"},
        {"1\na.png 1 2 3\n", "expected 21 or 26 values"},
        {"1\na.png 700 0 319.5 0 700 239.5 0 0 1 0 1 0 1 0 0 0 0 -1 0.1 0.2 x3\n", "not a number: x3"},
    };
    const VeskTest::TempFolder temp("vesk_scene_cameras");
    for (const auto& c : cases) {
        const std::string path = temp.write("cameras.txt", c.text);
        std::vector<SceneCamera> cameras;
        std::string error;
        EXPECT_FALSE(VeskTest::readCameraFile(path, "", cameras, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused file must not hand any cameras to the caller.
        EXPECT_TRUE(cameras.empty());
    }
    // The count says 1 but two valid lines follow: surplus cameras are an error, just as missing
    // ones are.
    const std::string path = temp.write("more.txt", "1\n" + line + line);
    std::vector<SceneCamera> cameras;
    std::string error;
    EXPECT_FALSE(VeskTest::readCameraFile(path, "", cameras, error));
    EXPECT_NE(error.find("holds more"), std::string::npos) << error;
}

} // namespace
