#pragma once
// Multi-view stereo on a rendered scene with its true cameras: program
// cameras and a sparse cloud made from the truth, depth maps rendered from
// the true meshes, and the measures of a fused cloud (accuracy against the
// true surface, completeness of the surface two cameras see, nearest pair).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/VolumePoint.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"
#include "support/TestPaths.h"

namespace StereoTest {

struct SceneMesh {
    Eigen::MatrixXd vertices;
    Eigen::MatrixXi triangles;
};

inline SceneMesh readMesh(const std::string& path)
{
    PlyFileReader reader;
    SceneMesh mesh;
    if (reader.read(path)) {
        mesh.vertices = reader.getVertices();
        mesh.triangles = reader.getFaces();
    }
    return mesh;
}

// Depth of the nearest surface per depth-map pixel (row i, column j at the
// full-size pixel (j s, i s)); 0 where nothing is seen. `scale` is full-size
// pixels per depth-map pixel, as DepthData::imageScale: 4 gives a
// quarter-size map, 0.25 one four times finer than the photograph.
inline Eigen::MatrixXf renderDepth(const VeskTest::SceneCamera& camera, int fullWidth, int fullHeight, float scale,
                                   const SceneMesh& mesh)
{
    const int w = static_cast<int>(fullWidth / scale), h = static_cast<int>(fullHeight / scale);
    Eigen::MatrixXd depth = Eigen::MatrixXd::Constant(h, w, std::numeric_limits<double>::infinity());
    for (Eigen::Index f = 0; f < mesh.triangles.cols(); ++f) {
        Eigen::Vector2d p[3];
        double inverse[3];
        bool front = true;
        for (int k = 0; k < 3; ++k) {
            const Eigen::Vector3d X = mesh.vertices.col(mesh.triangles(k, f));
            const double z = camera.depth(X);
            front = front && z > 0.05;
            p[k] = camera.project(X, false) / scale;
            inverse[k] = 1.0 / z;
        }
        if (!front)
            continue;
        const double area = (p[1] - p[0]).x() * (p[2] - p[0]).y() - (p[1] - p[0]).y() * (p[2] - p[0]).x();
        if (std::abs(area) < 1e-12)
            continue;
        const int x0 = std::max(0, static_cast<int>(std::ceil(std::min({p[0].x(), p[1].x(), p[2].x()}))));
        const int x1 = std::min(w - 1, static_cast<int>(std::floor(std::max({p[0].x(), p[1].x(), p[2].x()}))));
        const int y0 = std::max(0, static_cast<int>(std::ceil(std::min({p[0].y(), p[1].y(), p[2].y()}))));
        const int y1 = std::min(h - 1, static_cast<int>(std::floor(std::max({p[0].y(), p[1].y(), p[2].y()}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Eigen::Vector2d q(x, y);
                double b[3];
                for (int k = 0; k < 3; ++k) {
                    const Eigen::Vector2d u = p[(k + 1) % 3] - q, v = p[(k + 2) % 3] - q;
                    b[k] = (u.x() * v.y() - u.y() * v.x()) / area;
                }
                if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                    continue;
                const double d = 1.0 / (b[0] * inverse[0] + b[1] * inverse[1] + b[2] * inverse[2]);
                depth(y, x) = std::min(depth(y, x), d);
            }
    }
    Eigen::MatrixXf out = Eigen::MatrixXf::Zero(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::isfinite(depth(y, x)))
                out(y, x) = static_cast<float>(depth(y, x));
    return out;
}

// Program cameras of the scene's true cameras (no lens distortion in the
// plain variant), each with its own calibration and a unique id.
inline std::vector<VeskCore::Pointer0<DozuViD::Camera>> makeCameras(const VeskTest::RenderedScene& scene)
{
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const VeskTest::SceneCamera& s : scene.cameras) {
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        calibration->setK(Eigen::MatrixXd(s.K));
        calibration->setWidth(scene.width);
        calibration->setHeight(scene.height);
        VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
        c->setName(s.name);
        c->setImagePath(s.imagePath, static_cast<std::uint32_t>(scene.width), static_cast<std::uint32_t>(scene.height));
        c->setCalibration(calibration);
        c->setRotation(Eigen::MatrixXd(s.R));
        c->setTranslation(Eigen::VectorXd(s.t));
        cameras.push_back(c);
    }
    return cameras;
}

// Visibility of a surface point in a depth map: within the relative
// tolerance of the rendered depth at its pixel.
inline bool seesPoint(const VeskTest::SceneCamera& camera, const Eigen::MatrixXf& depth, float scale,
                      const Eigen::Vector3d& X, double tolerance = 0.004)
{
    const double z = camera.depth(X);
    if (z <= 0)
        return false;
    const Eigen::Vector2d p = camera.project(X, false) / scale;
    const long x = std::lround(p.x()), y = std::lround(p.y());
    if (x < 0 || y < 0 || x >= depth.cols() || y >= depth.rows())
        return false;
    const float d = depth(y, x);
    return d > 0 && std::abs(z - d) <= tolerance * z;
}

// `count` points uniform over the triangles' area.
inline std::vector<Eigen::Vector3d> sampleSurface(const SceneMesh& mesh, int count, VeskTest::SyntheticRandom& random)
{
    const Eigen::MatrixXd& v = mesh.vertices;
    const Eigen::MatrixXi& t = mesh.triangles;
    std::vector<double> cumulative(static_cast<std::size_t>(t.cols()));
    double total = 0.0;
    for (Eigen::Index f = 0; f < t.cols(); ++f) {
        const Eigen::Vector3d a = v.col(t(0, f)), b = v.col(t(1, f)), c = v.col(t(2, f));
        total += 0.5 * (b - a).cross(c - a).norm();
        cumulative[static_cast<std::size_t>(f)] = total;
    }
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < count; ++i) {
        const Eigen::Index f = std::min<Eigen::Index>(
            std::lower_bound(cumulative.begin(), cumulative.end(), random.uniform() * total) - cumulative.begin(),
            t.cols() - 1);
        double a = random.uniform(), b = random.uniform();
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const Eigen::Vector3d A = v.col(t(0, f)), B = v.col(t(1, f)), C = v.col(t(2, f));
        points.push_back(A + a * (B - A) + b * (C - A));
    }
    return points;
}

// The stage's settings as the application starts it: the embedded default
// settings file (src/InterfaceSettings/DefaultSettings.xml), read into
// `settings`. The dense engine's own defaults (setDefaultDenseSettings) only
// seed projects imported from other programs. False when the file is missing.
inline bool loadApplicationDefaults(VeskCore::SettingsXml& settings)
{
    return settings.load(std::string(VESK_TEST_SOURCE_DIR) + "/../src/InterfaceSettings/DefaultSettings.xml");
}

// The box of a truth mesh widened on every side by `margin` times its
// largest side (`size`).
struct SceneBox {
    Eigen::Vector3d min = Eigen::Vector3d::Zero(), max = Eigen::Vector3d::Zero();
    double size = 0.0;
    bool contains(const Eigen::Vector3d& p) const
    {
        return (p.array() > min.array()).all() && (p.array() < max.array()).all();
    }
};

inline SceneBox sceneBox(const SceneMesh& object, double margin)
{
    SceneBox box;
    const Eigen::Vector3d lo = object.vertices.rowwise().minCoeff(), hi = object.vertices.rowwise().maxCoeff();
    box.size = (hi - lo).maxCoeff();
    box.min = lo - Eigen::Vector3d::Constant(margin * box.size);
    box.max = hi + Eigen::Vector3d::Constant(margin * box.size);
    return box;
}

// The true depth map of every view at `scale` (renderDepth).
inline std::vector<Eigen::MatrixXf> renderTruthDepths(const VeskTest::RenderedScene& scene, float scale,
                                                      const SceneMesh& mesh)
{
    std::vector<Eigen::MatrixXf> depths(scene.cameras.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (long i = 0; i < static_cast<long>(depths.size()); ++i)
        depths[static_cast<std::size_t>(i)] =
            renderDepth(scene.cameras[static_cast<std::size_t>(i)], scene.width, scene.height, scale, mesh);
    return depths;
}

// A depth-data record of a true depth map (d.imageScale = scale): `noise`
// times `size` of Gaussian noise along the ray with scores in [0.6, 0.95],
// and a share `outliers` of depths scaled by 0.7 to 1.3 with score 0.3.
inline VeskBramor::DepthData noisyDepthData(const Eigen::MatrixXf& truth, float scale, double size,
                                            VeskTest::SyntheticRandom& random, double noise = 0.001,
                                            double outliers = 0.02)
{
    VeskBramor::DepthData d;
    d.imageScale = scale;
    d.depths = truth;
    d.scores = Eigen::MatrixXf::Zero(d.depths.rows(), d.depths.cols());
    for (Eigen::Index y = 0; y < d.depths.rows(); ++y)
        for (Eigen::Index x = 0; x < d.depths.cols(); ++x) {
            float& depth = d.depths(y, x);
            if (!(depth > 0))
                continue;
            if (random.uniform() < outliers) {
                depth *= static_cast<float>(random.uniform(0.7, 1.3));
                d.scores(y, x) = 0.3f;
            } else {
                depth += static_cast<float>(random.gaussian(noise * size));
                d.scores(y, x) = static_cast<float>(random.uniform(0.6, 0.95));
            }
        }
    return d;
}

struct SparseSeedOptions {
    int surfaceSamples = 60000; // points drawn on the whole true mesh
    int maxPoints = 3000;       // sparse points kept
    bool allObservers = true;   // a sparse point lists every camera that sees it, else the first three
};

struct SparseSeed {
    std::vector<Eigen::Vector3d> surface; // true surface in the box that two or more cameras see
    VeskCore::Pointer0<DozuViD::PointCloud> cloud;
};

// The truth a fused cloud is measured against and the sparse cloud the stage
// starts from: surface points inside the box, kept as the surface when two
// cameras' true depth maps (at `scale`) show them and as sparse points (with
// their cameras and exact projections) when three do. The cloud's box is
// `box`.
inline SparseSeed makeSparseSeed(const VeskTest::RenderedScene& scene,
                                 const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras,
                                 const SceneMesh& mesh, const std::vector<Eigen::MatrixXf>& truthDepths, float scale,
                                 const SceneBox& box, const SparseSeedOptions& options,
                                 VeskTest::SyntheticRandom& random)
{
    SparseSeed seed;
    seed.cloud = VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud);
    int sparse = 0;
    for (const Eigen::Vector3d& X : sampleSurface(mesh, options.surfaceSamples, random)) {
        if (!box.contains(X))
            continue;
        std::vector<std::size_t> seen;
        for (std::size_t c = 0; c < cameras.size(); ++c)
            if (seesPoint(scene.cameras[c], truthDepths[c], scale, X))
                seen.push_back(c);
        if (seen.size() >= 2)
            seed.surface.push_back(X);
        if (seen.size() >= 3 && sparse < options.maxPoints) {
            DozuViD::Point* p = new DozuViD::Point;
            p->getPosition() = X;
            const std::size_t observers = options.allObservers ? seen.size() : 3;
            for (std::size_t k = 0; k < observers; ++k) {
                p->addCamera(cameras[seen[k]].get());
                cameras[seen[k]]->addPoint(p, scene.cameras[seen[k]].project(X, false));
            }
            seed.cloud->addPoint(p);
            ++sparse;
        }
    }
    seed.cloud->getBoundingBox().setCorners(box.min, box.max);
    return seed;
}

struct FusionMeasures {
    std::size_t points = 0;
    double accuracy = 0.0;     // fraction of points within the tolerance of the true surface
    double completeness = 0.0; // fraction of the surface two cameras see with a point within the tolerance
    double nearestPair = 0.0;  // smallest distance between two points
};

// The measures of fused points against the true mesh; `surface` is the
// true surface seen by two or more cameras.
inline FusionMeasures measure(const std::vector<VeskBramor::VolumePoint>& points, const SceneMesh& truth,
                              const std::vector<Eigen::Vector3d>& surface, double tolerance)
{
    FusionMeasures m;
    m.points = points.size();
    if (points.empty())
        return m;
    const VeskTest::SurfaceDistance toTruth(truth.vertices.cast<float>(), truth.triangles.cast<std::uint32_t>());
    Eigen::MatrixXf cloud(3, static_cast<Eigen::Index>(points.size()));
    std::size_t within = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d p(points[i].x, points[i].y, points[i].z);
        cloud.col(static_cast<Eigen::Index>(i)) = p.cast<float>();
        within += toTruth.within(p, tolerance);
    }
    m.accuracy = static_cast<double>(within) / static_cast<double>(points.size());
    VeskCore::NFKdTree<float, 3> tree(cloud, 10);
    std::vector<float> d2(2);
    std::vector<std::size_t> index(2);
    std::size_t covered = 0;
    for (const Eigen::Vector3d& s : surface) {
        const Eigen::Vector3f q = s.cast<float>();
        if (VeskCore::computeKNN(tree, q.data(), d2, index, 1, 0.0f, true) == 1 && d2[0] <= tolerance * tolerance)
            ++covered;
    }
    m.completeness = surface.empty() ? 0.0 : static_cast<double>(covered) / static_cast<double>(surface.size());
    double nearest = std::numeric_limits<double>::infinity();
    for (Eigen::Index i = 0; i < cloud.cols(); ++i) {
        const Eigen::Vector3f q = cloud.col(i);
        if (VeskCore::computeKNN(tree, q.data(), d2, index, 2, 0.0f, true) == 2) {
            const Eigen::Vector3d a = cloud.col(i).cast<double>(), b = cloud.col(static_cast<Eigen::Index>(index[1])).cast<double>();
            nearest = std::min(nearest, (a - b).norm());
        }
    }
    m.nearestPair = nearest;
    return m;
}

} // namespace StereoTest
