#pragma once
// Bundle-adjustment scenes with known truth from the shared scene generator:
// cameras on a ring looking at the points of a cylinder inside it, seen
// through the optimiser's lens model, with noisy and wrong observations and
// a perturbed start.
#include "VeskSBA/BundleOptimizer.h"

#include "support/SyntheticDataset.h"

#include <cmath>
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
    double noise = 0.5;           // pixels, per axis
    double wrongFraction = 0.005; // observations moved by 20 to 60 pixels
    double threshold = 1.0;       // robust threshold, pixels
    double positionError = 0.05;  // initial camera and point errors
    double rotationError = 0.005; // radians
    double focalError = 0.0;      // initial relative focal error
    double k1Error = 0.0;
    int groupCount = 1;
};

inline VeskSBA::BundleCamera toBundleCamera(const VeskTest::SyntheticCamera& c)
{
    VeskSBA::BundleCamera camera;
    camera.setK(c.K);
    camera.setRotation(c.R);
    camera.setTranslation(c.t);
    return camera;
}

// Camera c belongs to group c % groupCount, whose focal length is
// 1000 + 40 group; every camera has the distortion k1 -0.05, k2 0.01. The
// first camera starts at its true pose.
inline BundleScene makeRingScene(const SceneOptions& o)
{
    VeskSBA::LensDistortion distortion;
    distortion << -0.05, 0.01, 0.0, 0.0, 0.0;

    VeskTest::SyntheticDatasetOptions scene;
    scene.seed = o.seed;
    scene.numCameras = o.cameras;
    scene.numPoints = o.points;
    for (int g = 0; g < o.groupCount; ++g)
        scene.focalLengths.push_back(1000.0 + 40.0 * g);
    scene.cameraDistance = 10.0;
    scene.cameraHeightWave = 0.8;
    scene.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    scene.onlyInImage = true;
    scene.maxViewAngle = 70.0 * M_PI / 180.0;
    scene.minViews = 2;
    scene.project = [&distortion](const VeskTest::SyntheticCamera& c, int, const Eigen::Vector3d& X) {
        return VeskSBA::BundleOptimizer::project(toBundleCamera(c), distortion, X);
    };
    const VeskTest::SyntheticDataset truth = VeskTest::SynthesizeDataset(scene);

    VeskTest::SyntheticNoiseOptions noise;
    noise.seed = o.seed * 7919u + 13u;
    noise.pixelSigma = o.noise;
    noise.outlierFraction = o.wrongFraction;
    noise.pointSigma = o.positionError;
    noise.cameraTranslationSigma = o.positionError;
    noise.cameraRotationSigma = o.rotationError;
    noise.fixedCameras = 1;
    VeskTest::SyntheticDataset start = truth;
    VeskTest::SynthesizeNoise(noise, &start);

    BundleScene s;
    s.groupCount = o.groupCount;
    for (std::size_t c = 0; c < truth.cameras.size(); ++c) {
        s.trueCameras.push_back(toBundleCamera(truth.cameras[c]));
        VeskSBA::BundleCamera camera = toBundleCamera(start.cameras[c]);
        Eigen::Matrix3d K = camera.K;
        K(0, 0) *= 1.0 + o.focalError;
        K(1, 1) *= 1.0 + o.focalError;
        camera.setK(K);
        s.cameras.push_back(camera);
        VeskSBA::LensDistortion d = distortion;
        d[0] += o.k1Error;
        s.distortions.push_back(d);
        s.groups.push_back(static_cast<int>(c) % o.groupCount);
    }
    s.truePoints = truth.points;
    s.points = start.points;
    for (const VeskTest::SyntheticObservation& obs : start.observations) {
        s.observations.push_back(obs.uv);
        s.cameraIndex.push_back(obs.camera);
        s.pointIndex.push_back(obs.point);
        s.thresholds.push_back(o.threshold);
    }
    s.wrong = start.outliers;
    return s;
}
