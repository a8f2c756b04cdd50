// Scores oriented cameras against true ones after a similarity alignment on
// the camera centres (Umeyama): how many were oriented, the centre errors
// (median, largest, largest as a share of the true centres' span), the
// rotation errors and the focal-length error.
//
//   score_cameras TRUTH MODEL
//
// TRUTH: a folder of Strecha "<photo>.camera" files (K, distortion, R camera
// to world, centre, size), or a rendered scene's cameras.txt (tools/scenes:
// count line, then name K R t with x = K [R | t] X). MODEL: the cameras.txt of vesk-orient, or a
// COLMAP text model folder (cameras.txt and images.txt).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

namespace fs = std::filesystem;

namespace {

// One camera in the common form all the readers produce, whatever their file's convention. Focal
// lengths of 0 mean unknown, and main then leaves the camera out of the focal statistics.
struct View {
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity(); // world to camera
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double fx = 0.0, fy = 0.0;
};

// The first line that is neither empty nor a comment is the count and is skipped. Each other line
// is a name and 21 numbers: K in 0..8 and R in 9..17, both row by row, then t in 18..20. A line
// with fewer numbers is passed over.
std::map<std::string, View> readScene(const fs::path& file)
{
    std::map<std::string, View> views;
    std::ifstream in(file);
    std::string line;
    bool count = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (count) {
            count = false;
            continue;
        }
        std::istringstream s(line);
        std::string name;
        double v[21];
        s >> name;
        for (double& x : v)
            s >> x;
        if (!s)
            continue;
        View view;
        view.fx = v[0];
        view.fy = v[4];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                view.R(i, j) = v[9 + 3 * i + j];
        // The centre is the point that x = R X + t sends to zero. With R the identity and t = (0,
        // 0, 5) it is (0, 0, -5).
        view.centre = -view.R.transpose() * Eigen::Vector3d(v[18], v[19], v[20]);
        // Keyed by the bare file name, since main looks the truth up without folders.
        views[fs::path(name).filename().string()] = view;
    }
    return views;
}

// A plain file goes to readScene. In a folder, each ".camera" file holds K in 0..8, three numbers
// at 9..11 that are not used, the rotation in 12..20 and the centre in 21..23; whatever follows is
// not read.
std::map<std::string, View> readTruth(const fs::path& folder)
{
    if (fs::is_regular_file(folder))
        return readScene(folder);
    std::map<std::string, View> views;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".camera")
            continue;
        std::ifstream in(e.path());
        double v[24];
        for (double& x : v)
            in >> x;
        if (!in)
            continue;
        View view;
        view.fx = v[0];
        view.fy = v[4];
        Eigen::Matrix3d cameraToWorld;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cameraToWorld(i, j) = v[12 + 3 * i + j];
        // These files store camera to world, while View holds the reverse; for a rotation the
        // transpose is the inverse.
        view.R = cameraToWorld.transpose();
        view.centre << v[21], v[22], v[23];
        // Drops only the last extension: "0001.jpg.camera" becomes "0001.jpg", the name the model
        // uses for the photo.
        views[e.path().stem().string()] = view;
    }
    return views;
}

// vesk-orient's cameras.txt: name oriented R (9, world to camera) centre (3)
// [fx fy cx cy k1 k2 p1 p2 k3].
std::map<std::string, View> readOurs(const fs::path& file)
{
    std::map<std::string, View> views;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string name;
        int oriented = 0;
        s >> name >> oriented;
        // Such a line carries no pose. Leaving it out makes the camera count as missing in the
        // "oriented" figure.
        if (!oriented)
            continue;
        View view;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s >> view.R(i, j);
        s >> view.centre(0) >> view.centre(1) >> view.centre(2);
        // The intrinsics are optional. If either number is missing both are reset, so that half a
        // pair is never scored.
        if (!(s >> view.fx >> view.fy))
            view.fx = view.fy = 0.0;
        views[name] = view;
    }
    return views;
}

// Reads cameras.txt first, since an image refers to its focal lengths by camera id.
std::map<std::string, View> readColmap(const fs::path& folder)
{
    std::map<int, std::pair<double, double>> focals;
    {
        std::ifstream in(folder / "cameras.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream s(line);
            int id = 0, w = 0, h = 0;
            std::string model;
            double a = 0, b = 0;
            s >> id >> model >> w >> h >> a >> b;
            // These models list fx and fy first. Others, such as SIMPLE_RADIAL, start with one f
            // followed by the principal point, so the second number must not be taken for fy and f
            // serves for both.
            const bool two = model == "PINHOLE" || model == "OPENCV" || model == "FULL_OPENCV";
            focals[id] = {a, two ? b : a};
        }
    }
    std::map<std::string, View> views;
    std::ifstream in(folder / "images.txt");
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // images.txt gives each image two lines, the pose and then its 2D points. header is true
        // when a pose line is due, so the points line is skipped here and the flag set again.
        if (!header) {
            header = true;
            continue;
        }
        header = false;
        std::istringstream s(line);
        int id = 0, camera = 0;
        double qw, qx, qy, qz, tx, ty, tz;
        std::string name;
        s >> id >> qw >> qx >> qy >> qz >> tx >> ty >> tz >> camera >> name;
        View view;
        // Eigen's constructor takes w first, the order COLMAP writes. Normalising removes the
        // rounding of the text, without which the matrix would not be quite a rotation.
        view.R = Eigen::Quaterniond(qw, qx, qy, qz).normalized().toRotationMatrix();
        view.centre = -view.R.transpose() * Eigen::Vector3d(tx, ty, tz);
        view.fx = focals[camera].first;
        view.fy = focals[camera].second;
        views[name] = view;
    }
    return views;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the two middle
// values: 1, 2, 4, 9 gives 3. An empty list gives NaN.
double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Strips folders but keeps the extension: "images/0001.jpg" becomes "0001.jpg", the form of the
// truth's keys.
std::string stem(const std::string& name)
{
    return fs::path(name).filename().string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: score_cameras TRUTH_FOLDER MODEL\n");
        return 2;
    }
    const std::map<std::string, View> truth = readTruth(argv[1]);
    const fs::path model(argv[2]);
    const std::map<std::string, View> est = fs::is_directory(model) ? readColmap(model) : readOurs(model);
    std::vector<std::string> names;
    for (const auto& e : est)
        if (truth.count(stem(e.first)))
            names.push_back(e.first);
    std::printf("oriented %zu of %zu\n", names.size(), truth.size());
    // A similarity in space is not fixed by fewer than three centres, so the run ends after the
    // count alone.
    if (names.size() < 3)
        return 1;
    const Eigen::Index n = static_cast<Eigen::Index>(names.size());
    Eigen::Matrix3Xd from(3, n), to(3, n);
    for (Eigen::Index k = 0; k < n; ++k) {
        from.col(k) = est.at(names[k]).centre;
        to.col(k) = truth.at(stem(names[k])).centre;
    }
    const Eigen::Matrix4d T = Eigen::umeyama(from, to, true);
    // The upper block is scale times rotation, and its determinant is the scale cubed: a
    // determinant of 8 means a scale of 2. Dividing by it leaves the pure rotation.
    const double scale = std::cbrt(T.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / scale;
    // The largest distance between any two true centres, including cameras the model did not
    // orient, so the share printed below has the same base for every model.
    double span = 0.0;
    for (const auto& a : truth)
        for (const auto& b : truth)
            span = std::max(span, (a.second.centre - b.second.centre).norm());
    std::vector<double> centres, rotations, focals;
    for (Eigen::Index k = 0; k < n; ++k) {
        const View& e = est.at(names[k]);
        const View& t = truth.at(stem(names[k]));
        const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * e.centre + T.block<3, 1>(0, 3);
        centres.push_back((aligned - t.centre).norm());
        // Read from the right: true camera to true world, to the model's world, to the estimated
        // camera. A perfect pose gives the identity.
        const Eigen::Matrix3d D = e.R * Rw.transpose() * t.R.transpose();
        // A rotation's trace is 1 + 2 cos(angle), so a trace of 3 is 0 degrees and 1 is 90. The
        // clamp matters for near-perfect poses, where rounding can push the cosine past 1 and acos
        // would return NaN.
        rotations.push_back(std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI);
        // A signed percentage on the mean of fx and fy: 1010 against 1000 gives +1.
        if (e.fx > 0.0)
            focals.push_back(100.0 * (0.5 * (e.fx + e.fy) / (0.5 * (t.fx + t.fy)) - 1.0));
    }
    // The printed millimetres take the truth to be in metres.
    const double largest = *std::max_element(centres.begin(), centres.end());
    std::printf("centre error median %.2f mm, largest %.2f mm (%.3f %% of the %.2f m span)\n",
                1000.0 * median(centres), 1000.0 * largest, 100.0 * largest / span, span);
    std::printf("rotation error median %.4f deg, largest %.4f deg\n", median(rotations),
                *std::max_element(rotations.begin(), rotations.end()));
    // Empty when the model gave no focal lengths. The largest is chosen by size but printed with
    // its sign, so -0.8 is preferred to +0.5.
    if (!focals.empty())
        std::printf("focal error median %+.3f %%, largest %+.3f %%\n", median(focals),
                    *std::max_element(focals.begin(), focals.end(),
                                      [](double a, double b) { return std::abs(a) < std::abs(b); }));
    return 0;
}
