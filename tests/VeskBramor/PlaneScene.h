#pragma once
// The plane scene of the dense tests: a plane seen by pinhole cameras,
// exactly, so that the depth, the plane point and the texture of every pixel
// are known. The options choose the plane and the cameras; two presets give
// the scenes the tests use:
//
//   row(views, W, H, focal, baseline)   the reference at the origin looking
//       along +z at a tilted plane 10 away, the others beside it on the x
//       axis (stereo matching, the MRF data, depth ranges, the worker);
//   above(centres, focal, W, H)         cameras above the plane z = 0
//       looking at the origin (texturing; threeViewsAbove(): the fusion and
//       the engine's stereo stage).
//
// What the tests feed their stage:
//   cameras[v] (K, R, t), P(v), depth(v, x, y), point(v, x, y)   the truth
//   image(v)                   a grey photograph of the sinusoidal texture
//   engineCamera(v) / applyTo  the engine's camera of view v
//   denseInput(folder, scale, sparseHeight)  the engine's cameras with the
//                              plane's depth-data files and a sparse cloud
//   gridVertices(n), gridTriangles(n)  the plane's square as a mesh
//
//   const VeskTest::PlaneScene plane = VeskTest::PlaneScene::row(2, 96, 72, 100.0, 1.0);
//   const MobImage<float> photo = plane.image(1);
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "MobCuda/MobImage.h"
#include "VeskBramor/DepthDataFile.h"
#include "support/SyntheticDataset.h"

namespace VeskTest {

struct PlaneSceneOptions {
    // The plane through `planePoint` with the normal `planeNormal`
    // (normalised by the scene).
    Eigen::Vector3d planePoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d planeNormal = Eigen::Vector3d::UnitZ();
    // The part of the plane that exists: |x|, |y| <= halfSize (photographs
    // show nothing beyond it, the grid mesh covers it).
    double halfSize = 1.0;
    // One view per centre, every view looking at `target`. `up` is the
    // world direction that is up in the photographs (image y down); zero:
    // the z axis, or the y axis for a view that looks steeply along z.
    std::vector<Eigen::Vector3d> centres;
    Eigen::Vector3d target = Eigen::Vector3d::Zero();
    Eigen::Vector3d up = Eigen::Vector3d::Zero();
    int width = 640;
    int height = 480;
    double focal = 500.0;
    // The principal point at (W / 2, H / 2), or with centredOnPixels at
    // ((W - 1) / 2, (H - 1) / 2), the middle of the pixel grid.
    bool centredOnPixels = false;
    // Seed of the texture's sinusoids.
    std::uint32_t textureSeed = 7;
};

class PlaneScene {
public:
    using EngineCameras = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    Eigen::Vector3d planePoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d planeNormal = Eigen::Vector3d::UnitZ();
    double halfSize = 1.0;
    std::vector<SyntheticCamera> cameras;
    // Sinusoids of the texture: direction (2), frequency, phase, amplitude.
    std::vector<Eigen::Matrix<double, 5, 1>> waves;

    PlaneScene() = default;

    explicit PlaneScene(const PlaneSceneOptions& o)
        : planePoint(o.planePoint), planeNormal(o.planeNormal.normalized()), halfSize(o.halfSize)
    {
        SyntheticRandom random(o.textureSeed);
        for (int i = 0; i < 14; ++i) {
            const double angle = random.uniform(0.0, 2.0 * M_PI);
            Eigen::Matrix<double, 5, 1> w;
            w << std::cos(angle), std::sin(angle), random.uniform(2.0, 14.0), random.uniform(0.0, 2.0 * M_PI),
                random.uniform(0.03, 0.08);
            waves.push_back(w);
        }
        for (const Eigen::Vector3d& centre : o.centres) {
            SyntheticCamera c;
            c.K = o.centredOnPixels ? intrinsicMatrix(o.focal, 0.5 * (o.width - 1), 0.5 * (o.height - 1))
                                    : intrinsicMatrix(o.focal, o.width / 2.0, o.height / 2.0);
            c.width = o.width;
            c.height = o.height;
            const Eigen::Vector3d z = (o.target - centre).normalized();
            Eigen::Vector3d up = o.up;
            if (up.isZero())
                up = std::abs(z.z()) < 0.9 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(0, 1, 0);
            const Eigen::Vector3d x = z.cross(up).normalized();
            const Eigen::Vector3d y = z.cross(x);
            c.R.row(0) = x.transpose();
            c.R.row(1) = y.transpose();
            c.R.row(2) = z.transpose();
            c.t = -c.R * centre;
            cameras.push_back(c);
        }
    }

    // `views` views of W x H pixels, the first at the origin, view i at
    // x = baseline * ceil(i / 2) on alternating sides, all looking at the
    // plane through (0, 0, 10) with the normal (0.15, 0.1, -1).
    static PlaneScene row(int views, int width, int height, double focal, double baseline,
                          std::uint32_t textureSeed = 7)
    {
        PlaneSceneOptions o;
        o.planePoint = Eigen::Vector3d(0.0, 0.0, 10.0);
        o.planeNormal = Eigen::Vector3d(0.15, 0.1, -1.0);
        o.target = o.planePoint;
        o.up = Eigen::Vector3d(0.0, -1.0, 0.0);
        for (int v = 0; v < views; ++v) {
            const double side = v == 0 ? 0.0 : ((v % 2) ? 1.0 : -1.0) * baseline * ((v + 1) / 2);
            o.centres.emplace_back(side, 0.0, 0.0);
        }
        o.width = width;
        o.height = height;
        o.focal = focal;
        o.centredOnPixels = true;
        o.textureSeed = textureSeed;
        return PlaneScene(o);
    }

    // Views of W x H pixels at the centres above the plane z = 0 (its square
    // [-1, 1]^2), looking at the origin.
    static PlaneScene above(const std::vector<Eigen::Vector3d>& centres, double focal, int width, int height)
    {
        PlaneSceneOptions o;
        o.centres = centres;
        o.focal = focal;
        o.width = width;
        o.height = height;
        return PlaneScene(o);
    }

    // The fusion tests' scene: three views of 320 x 240 pixels side by side,
    // 2.5 above the plane z = 0.
    static PlaneScene threeViewsAbove()
    {
        return above({{-0.4, 0.0, 2.5}, {0.0, 0.1, 2.5}, {0.4, 0.2, 2.5}}, 400.0, 320, 240);
    }

    int views() const { return static_cast<int>(cameras.size()); }
    Eigen::Matrix<double, 3, 4> P(int view) const { return camera(view).projection(); }

    // Ray parameter t of pixel (x, y) of a view: X = C + t M^-1 (x, y, 1),
    // M = K R; the projective depth.
    double depth(int view, double x, double y) const
    {
        const SyntheticCamera& c = camera(view);
        const Eigen::Matrix3d M = c.K * c.R;
        const Eigen::Vector3d r = M.inverse() * Eigen::Vector3d(x, y, 1.0);
        const Eigen::Vector3d C = c.center();
        return planeNormal.dot(planePoint - C) / planeNormal.dot(r);
    }

    // The plane point that pixel (x, y) of a view sees.
    Eigen::Vector3d point(int view, double x, double y) const
    {
        const SyntheticCamera& c = camera(view);
        const Eigen::Matrix3d M = c.K * c.R;
        return c.center() + depth(view, x, y) * (M.inverse() * Eigen::Vector3d(x, y, 1.0));
    }

    // Whether a plane point lies on the part of the plane that exists.
    bool onSquare(const Eigen::Vector3d& X) const
    {
        return std::abs(X.x()) <= halfSize && std::abs(X.y()) <= halfSize;
    }

    // The plane's height z at (x, y).
    double heightAt(double x, double y) const
    {
        return planePoint.z() -
               (planeNormal.x() * (x - planePoint.x()) + planeNormal.y() * (y - planePoint.y())) / planeNormal.z();
    }

    // Texture value at a plane point, in (0, 1).
    double texture(const Eigen::Vector3d& X) const
    {
        const Eigen::Vector3d a = planeNormal.unitOrthogonal();
        const Eigen::Vector3d b = planeNormal.cross(a);
        const double u = a.dot(X - planePoint), v = b.dot(X - planePoint);
        double value = 0.5;
        for (const auto& w : waves)
            value += w(4) * std::sin(w(2) * (w(0) * u + w(1) * v) + w(3));
        return value;
    }

    // The view's grey photograph of the texture, 3 x 3 supersampled.
    MobImage<float> image(int view) const
    {
        const SyntheticCamera& c = camera(view);
        MobImage<float> img(static_cast<unsigned int>(c.width), static_cast<unsigned int>(c.height), 1, 1, -1.0f);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                double sum = 0.0;
                for (int i = -1; i <= 1; ++i)
                    for (int k = -1; k <= 1; ++k)
                        sum += texture(point(view, x + k / 3.0, y + i / 3.0));
                img(static_cast<unsigned int>(x), static_cast<unsigned int>(y)) = static_cast<float>(sum / 9.0);
            }
        return img;
    }

    // Box around the plane part the first view sees: two corners as columns.
    Eigen::Matrix<double, 3, 2> box(double margin) const
    {
        Eigen::Matrix<double, 3, 2> b;
        const SyntheticCamera& c = camera(0);
        Eigen::Vector3d lo = point(0, 0, 0), hi = lo;
        for (double y : {0.0, c.height - 1.0})
            for (double x : {0.0, c.width - 1.0}) {
                const Eigen::Vector3d X = point(0, x, y);
                lo = lo.cwiseMin(X);
                hi = hi.cwiseMax(X);
            }
        b.col(0) = lo - Eigen::Vector3d::Constant(margin);
        b.col(1) = hi + Eigen::Vector3d::Constant(margin);
        return b;
    }

    // Plane points the first view sees on a grid of pixels, as columns.
    Eigen::MatrixXd sparsePoints(int step) const
    {
        const SyntheticCamera& c = camera(0);
        std::vector<Eigen::Vector3d> pts;
        for (int y = step / 2; y < c.height; y += step)
            for (int x = step / 2; x < c.width; x += step)
                pts.push_back(point(0, x, y));
        Eigen::MatrixXd m(3, static_cast<Eigen::Index>(pts.size()));
        for (std::size_t i = 0; i < pts.size(); ++i)
            m.col(static_cast<Eigen::Index>(i)) = pts[i];
        return m;
    }

    // Gives the engine's camera the calibration and pose of view `view` and
    // the photograph at `imagePath`.
    void applyTo(DozuViD::Camera& engine, int view, const std::string& imagePath) const
    {
        const SyntheticCamera& c = camera(view);
        const std::uint32_t w = static_cast<std::uint32_t>(c.width), h = static_cast<std::uint32_t>(c.height);
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        calibration->setK(Eigen::MatrixXd(c.K));
        calibration->setWidth(w);
        calibration->setHeight(h);
        engine.setImagePath(imagePath, w, h);
        engine.setCalibration(calibration);
        engine.setRotation(Eigen::MatrixXd(c.R));
        engine.setTranslation(Eigen::VectorXd(c.t));
    }

    // The engine's camera of a view, with its own calibration; its
    // photograph is at `imagePath` (none by default).
    VeskCore::Pointer0<DozuViD::Camera> engineCamera(int view,
                                                     const std::string& imagePath = "/nonexistent/photo.jpg") const
    {
        VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
        applyTo(*engine, view, imagePath);
        return engine;
    }

    EngineCameras engineCameras() const
    {
        EngineCameras all;
        for (int v = 0; v < views(); ++v)
            all.push_back(engineCamera(v));
        return all;
    }

    // What the fusion and the engine's stereo stage read.
    struct DenseInput {
        EngineCameras cameras;
        VeskCore::Pointer0<DozuViD::PointCloud> cloud;
        bool depthFilesWritten = false;
    };

    // The engine's cameras with the depth-data file of every view in
    // `folder` (at `scale`: 1 / scale of the photograph's pixels across),
    // and a sparse cloud of 5 x 5 points `sparseHeight` above the plane,
    // each seen by every camera, in the box of the plane's square from 0.25
    // below z = 0 to 0.25 above.
    DenseInput denseInput(const std::string& folder, float scale, double sparseHeight) const
    {
        DenseInput in;
        in.cameras = engineCameras();
        in.cloud = new DozuViD::PointCloud;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                DozuViD::Point* p = new DozuViD::Point;
                const double x = -0.4 + 0.2 * i, y = -0.4 + 0.2 * j;
                const Eigen::Vector3d X(x, y, heightAt(x, y) + sparseHeight);
                p->getPosition() = X;
                for (auto& c : in.cameras) {
                    Eigen::Vector2d pixel;
                    c->projectPoint(X, pixel, false);
                    p->addCamera(c.get());
                    c->addPoint(p, pixel);
                }
                in.cloud->addPoint(p);
            }
        in.cloud->getBoundingBox().setCorners(Eigen::Vector3d(-halfSize, -halfSize, -0.25),
                                              Eigen::Vector3d(halfSize, halfSize, 0.25));
        in.depthFilesWritten = true;
        for (int v = 0; v < views(); ++v)
            in.depthFilesWritten = writeDepthData(folder, v, *in.cameras[static_cast<std::size_t>(v)], scale) &&
                                   in.depthFilesWritten;
        return in;
    }

    // The depth-data file of view `view` for the engine's camera `engine`:
    // the true depths at `scale`, every score 0.8.
    bool writeDepthData(const std::string& folder, int view, const DozuViD::Camera& engine, float scale) const
    {
        const SyntheticCamera& c = camera(view);
        const int w = static_cast<int>(c.width / scale), h = static_cast<int>(c.height / scale);
        VeskBramor::DepthData d;
        d.imageScale = scale;
        d.scores = Eigen::MatrixXf::Constant(h, w, 0.8f);
        d.depths.resize(h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d.depths(y, x) = static_cast<float>(depth(view, scale * x, scale * y));
        return VeskBramor::writeDepthData(
            VeskBramor::depthDataFileName(folder, static_cast<std::size_t>(view), engine), d);
    }

    // The plane's square as a grid of n x n quads, two triangles each:
    // vertex (i, j) is column j (n + 1) + i; the triangles as corner triples.
    Eigen::Matrix3Xd gridVertices(int n) const
    {
        Eigen::Matrix3Xd vertices(3, (n + 1) * (n + 1));
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double x = -halfSize + 2.0 * halfSize * i / n, y = -halfSize + 2.0 * halfSize * j / n;
                vertices.col(j * (n + 1) + i) << x, y, heightAt(x, y);
            }
        return vertices;
    }

    static std::vector<std::uint32_t> gridTriangles(int n)
    {
        std::vector<std::uint32_t> triangles;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1,
                                    c = a + static_cast<std::uint32_t>(n + 1), d = c + 1;
                triangles.insert(triangles.end(), {a, b, d, a, d, c});
            }
        return triangles;
    }

private:
    const SyntheticCamera& camera(int view) const { return cameras[static_cast<std::size_t>(view)]; }
};

} // namespace VeskTest
