#pragma once
// Synthetic bundle-adjustment scenes with known truth: cameras on a ring
// looking at the points of a cylinder inside it.
#include "VeskSBA/BundleOptimizer.h"

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <vector>

struct BundleScene {
    std::vector<VeskSBA::BundleCamera> cameras;
    std::vector<VeskSBA::LensDistortion> distortions;
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector2d> observations;
    std::vector<int> cameraIndex, pointIndex, groups;
    std::vector<double> thresholds;
    int groupCount = 1;
    std::vector<VeskSBA::BundleCamera> trueCameras;
    std::vector<Eigen::Vector3d> truePoints;
    std::vector<int> wrong;
};

struct SceneOptions {
    int cameras = 12;
    int points = 2000;
    unsigned seed = 1;
    double noise = 0.5;          // pixels, per axis
    double wrongFraction = 0.005; // observations moved by 20 to 60 pixels
    double threshold = 1.0;      // robust threshold, pixels
    double positionError = 0.05; // initial camera and point errors
    double rotationError = 0.005; // radians
    double focalError = 0.0;     // initial relative focal error
    double k1Error = 0.0;
    int groupCount = 1;
};

inline Eigen::Matrix3d smallRotation(std::mt19937& rng, double sigma)
{
    std::normal_distribution<double> n(0.0, 1.0);
    const Eigen::Vector3d w(n(rng) * sigma, n(rng) * sigma, n(rng) * sigma);
    if (w.norm() == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix();
}

// Gaussian samples from a fixed generator (Box-Muller), the same everywhere.
class Gauss {
public:
    explicit Gauss(unsigned seed) : mRng(seed) {}
    double operator()()
    {
        if (mHave) {
            mHave = false;
            return mSpare;
        }
        double u1 = 0.0;
        while (u1 <= 0.0)
            u1 = static_cast<double>(mRng()) / 4294967296.0;
        const double u2 = static_cast<double>(mRng()) / 4294967296.0;
        const double r = std::sqrt(-2.0 * std::log(u1));
        mSpare = r * std::sin(2.0 * M_PI * u2);
        mHave = true;
        return r * std::cos(2.0 * M_PI * u2);
    }
    double uniform() { return static_cast<double>(mRng()) / 4294967296.0; }

private:
    std::mt19937 mRng;
    double mSpare = 0.0;
    bool mHave = false;
};

inline BundleScene makeRingScene(const SceneOptions& o)
{
    using VeskSBA::BundleCamera;
    BundleScene s;
    Gauss g(o.seed);
    s.groupCount = o.groupCount;
    for (int c = 0; c < o.cameras; ++c) {
        const double a = 2.0 * M_PI * c / o.cameras;
        const Eigen::Vector3d centre(10.0 * std::cos(a), 10.0 * std::sin(a), 0.8 * std::sin(3.0 * a));
        const Eigen::Vector3d z = (-centre).normalized();
        const Eigen::Vector3d x = Eigen::Vector3d::UnitZ().cross(z).normalized();
        const Eigen::Vector3d y = z.cross(x);
        Eigen::Matrix3d R;
        R.row(0) = x.transpose();
        R.row(1) = y.transpose();
        R.row(2) = z.transpose();
        BundleCamera cam;
        Eigen::Matrix3d K;
        const double f = 1000.0 + 40.0 * (c % o.groupCount);
        K << f, 0.0, 640.0, 0.0, f, 480.0, 0.0, 0.0, 1.0;
        cam.setK(K);
        cam.setRotation(R);
        cam.setTranslation(-R * centre);
        s.trueCameras.push_back(cam);
        VeskSBA::LensDistortion d;
        d << -0.05, 0.01, 0.0, 0.0, 0.0;
        s.distortions.push_back(d);
        s.groups.push_back(c % o.groupCount);
    }
    for (int p = 0; p < o.points; ++p) {
        const double a = 2.0 * M_PI * g.uniform();
        const double h = -2.0 + 4.0 * g.uniform();
        const double r = 3.0 + 0.3 * g.uniform();
        const Eigen::Vector3d X(r * std::cos(a), r * std::sin(a), h);
        const Eigen::Vector3d normal(std::cos(a), std::sin(a), 0.0);
        std::vector<std::pair<int, Eigen::Vector2d>> seen;
        for (int c = 0; c < o.cameras; ++c) {
            const BundleCamera& cam = s.trueCameras[static_cast<std::size_t>(c)];
            const Eigen::Vector3d toCamera = (cam.center - X).normalized();
            if (toCamera.dot(normal) < std::cos(70.0 * M_PI / 180.0))
                continue;
            const Eigen::Vector2d uv =
                VeskSBA::BundleOptimizer::project(cam, s.distortions[static_cast<std::size_t>(c)], X);
            if (uv.x() < 0.0 || uv.x() > 1280.0 || uv.y() < 0.0 || uv.y() > 960.0)
                continue;
            seen.emplace_back(c, uv);
        }
        if (seen.size() < 2)
            continue;
        const int index = static_cast<int>(s.truePoints.size());
        s.truePoints.push_back(X);
        for (const auto& v : seen) {
            Eigen::Vector2d uv = v.second + o.noise * Eigen::Vector2d(g(), g());
            if (g.uniform() < o.wrongFraction) {
                const double len = 20.0 + 40.0 * g.uniform();
                const double dir = 2.0 * M_PI * g.uniform();
                uv += len * Eigen::Vector2d(std::cos(dir), std::sin(dir));
                s.wrong.push_back(static_cast<int>(s.observations.size()));
            }
            s.observations.push_back(uv);
            s.cameraIndex.push_back(v.first);
            s.pointIndex.push_back(index);
            s.thresholds.push_back(o.threshold);
        }
    }
    // Start: perturbed poses, points and intrinsics. Camera 0 keeps its truth.
    std::mt19937 rng(o.seed * 7919u + 13u);
    for (std::size_t c = 0; c < s.trueCameras.size(); ++c) {
        BundleCamera cam = s.trueCameras[c];
        if (c > 0) {
            cam.setRotation(smallRotation(rng, o.rotationError) * cam.R);
            cam.setTranslation(cam.t + o.positionError * Eigen::Vector3d(g(), g(), g()));
        }
        Eigen::Matrix3d K = cam.K;
        K(0, 0) *= 1.0 + o.focalError;
        K(1, 1) *= 1.0 + o.focalError;
        cam.setK(K);
        s.cameras.push_back(cam);
        s.distortions[c][0] += o.k1Error;
    }
    for (const auto& X : s.truePoints)
        s.points.push_back(X + o.positionError * Eigen::Vector3d(g(), g(), g()));
    return s;
}
