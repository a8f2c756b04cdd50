/*
 * Builds the input of the dense-cloud tests. Stream tests get their bytes either from saveObjects,
 * which writes live objects, or from Bytes and cameraRecord, which lay out a record by hand in the
 * form of a chosen version; both kinds can be read back with loadObjects. Geometry tests take
 * cameras from lookAt and points from spherePoints, which need no photographs on disk. The
 * functions are inline so that several test sources can include them.
 */
#pragma once
// Helpers of the dense-cloud tests: stream round trips, a little-endian
// record builder, small scenes of cameras around points.
#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace VeskQuillon {
// Sits in the entry's namespace so that argument-dependent lookup finds it when a standard
// container or a test macro compares entries.
inline bool operator==(const CloudVisibilityEntry& a, const CloudVisibilityEntry& b)
{
    return a.camera == b.camera && a.weight == b.weight;
}
} // namespace VeskQuillon

namespace CloudTest {

using VeskBramor::StereoPointCloud;
using VeskCore::Pointer0;

inline std::vector<char> saveObjects(const std::vector<VeskCore::Object*>& objects,
                                     const std::string& tag = "Pelvar_0430")
{
    VeskCore::OutStream out;
    for (VeskCore::Object* o : objects)
        out.insert(o);
    std::ostringstream s;
    EXPECT_TRUE(out.save(s, tag, 2));
    const std::string str = s.str();
    return std::vector<char>(str.begin(), str.end());
}

// Returns null when loading fails, so tests assert the result before they read objects from it.
inline std::unique_ptr<VeskCore::InStream> loadObjects(const std::vector<char>& bytes,
                                                       const std::string& newest = "Pelvar_0430")
{
    auto in = std::make_unique<VeskCore::InStream>();
    std::istringstream s(std::string(bytes.begin(), bytes.end()));
    if (!in->load(s, bytes.size(), newest, 1))
        return nullptr;
    return in;
}

class Bytes {
public:
    template <class T>
    Bytes& put(const T& v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        data.insert(data.end(), p, p + sizeof v);
        return *this;
    }
    Bytes& i32(std::int32_t v) { return put(v); }
    Bytes& u16(std::uint16_t v) { return put(v); }
    Bytes& u8(std::uint8_t v) { return put(v); }
    Bytes& f32(float v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    // Writes the length, the characters, then zeros up to a multiple of four: "Result" takes 4 + 6
    // + 2 = 12 bytes. The outer % 4 keeps a length that is already a multiple from getting four
    // extra zeros.
    Bytes& text(const std::string& s)
    {
        i32(static_cast<std::int32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
        data.insert(data.end(), (4 - s.size() % 4) % 4, 0);
        return *this;
    }
    Bytes& matrix(int rows, int cols, const std::vector<double>& values)
    {
        i32(rows).i32(cols);
        for (double v : values)
            f64(v);
        return *this;
    }
    std::vector<char> data;
};

// A camera record of the given tag with no calibration and no observations,
// placed at height tz, with (from "Pelvar_0430") the given neighbour ids.
inline void cameraRecord(Bytes& s, const std::string& tag, std::int32_t id, double tz = 10,
                         const std::vector<std::int32_t>& neighbours = {})
{
    s.text("DozuViD.Camera").i32(id).text("cam" + std::to_string(id));
    s.matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    s.i32(3).i32(1).f64(0).f64(0).f64(tz);
    // This is K [R | t] with R the identity, so the last column is K times (0, 0, tz): 3200, 2400
    // and 10 for tz = 10.
    s.matrix(3, 4, {500, 0, 320, 320 * tz, 0, 500, 240, 240 * tz, 0, 0, 1, tz});
    s.i32(0);
    s.text("/photos/a.jpg").text(tag >= "Pelvar_0411" ? "/photos/a.jpg" : "/a.jpg_thumbnail.png");
    s.i32(0).i32(0).i32(640).i32(480).f32(0.0f);
    s.i32(0);
    // Later versions append to the record, so these blocks must stay in ascending tag order.
    if (tag >= "Pelvar_0411")
        s.i32(0).i32(0).i32(1).i32(0);
    if (tag >= "Pelvar_0415")
        s.i32(0).i32(0).i32(1).i32(0);
    if (tag >= "Pelvar_0427")
        s.i32(id);
    if (tag >= "Pelvar_0430") {
        s.i32(static_cast<std::int32_t>(neighbours.size()));
        for (std::int32_t n : neighbours)
            s.i32(n);
    }
}

inline Eigen::Matrix3d intrinsics(double f, double w, double h)
{
    Eigen::Matrix3d K;
    K << f, 0, w / 2, 0, f, h / 2, 0, 0, 1;
    return K;
}

// A camera at `centre` looking at `target` (y of the image down), with its
// own calibration of the given size.
inline Pointer0<DozuViD::Camera> lookAt(const Eigen::Vector3d& centre, const Eigen::Vector3d& target, double f = 500,
                                        std::uint32_t w = 640, std::uint32_t h = 480)
{
    Pointer0<DozuViD::CameraCalibration> cal(new DozuViD::CameraCalibration);
    cal->setK(Eigen::MatrixXd(intrinsics(f, w, h)));
    cal->setWidth(w);
    cal->setHeight(h);
    Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
    c->setImagePath("/nonexistent/photo.jpg", w, h);
    c->setCalibration(cal);
    const Eigen::Vector3d z = (target - centre).normalized();
    // The cross product with up vanishes when the view runs along it, so views within about 26
    // degrees of the z axis use y instead. From (0, 0, 4) to the origin this gives x = (1, 0, 0)
    // and y = (0, -1, 0).
    Eigen::Vector3d up = std::abs(z.z()) < 0.9 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(0, 1, 0);
    const Eigen::Vector3d x = z.cross(up).normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    c->setRotation(Eigen::MatrixXd(R));
    c->setTranslation(Eigen::VectorXd(-R * centre));
    return c;
}

// n points on the unit sphere, spread by the golden-angle spiral.
inline Eigen::Matrix3Xd spherePoints(int n, double radius = 1.0)
{
    Eigen::Matrix3Xd p(3, n);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        // Takes the middle of n equal slices in z, so no point falls on a pole: for n = 200, z
        // runs from 0.995 to -0.995.
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double a = golden * i;
        p.col(i) << radius * r * std::cos(a), radius * r * std::sin(a), radius * z;
    }
    return p;
}

} // namespace CloudTest
