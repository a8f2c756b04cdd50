/*
 * Checks that ConstrainedBa adjusts a reconstruction and carries it into the frame of its control
 * points. Ground builds a synthetic scene whose cameras and points sit in a scaled, turned and
 * shifted frame, while the control coordinates stay in the frame of the truth, so a good result
 * can be compared with the truth without alignment. The adjuster works on a pointer to Ground's
 * point list, so the tests read its outcome from that same list and from the shared cameras.
 * Further tests cover option limits, too little data, cameras outside the list, outlier removal
 * and the saved record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ClusterScene.h"
#include "../SceneTestSupport.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "VeskCore/Math/CvUtils.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::ClusterScene;
using VeskCore::Pointer0;

namespace {

ClusterTest::SceneOptions groundOptions(double sigma)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 12;
    o.dataset.numPoints = 400;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    o.dataset.cameraHeightWave = 1.0;
    o.noise.pixelSigma = sigma;
    return o;
}

// The reconstruction of a scene in its own frame (the truth moved by a
// similarity and perturbed a little), with control points: truth points
// measured in the photographs that see them.
struct Ground {
    ClusterScene scene;
    std::vector<PointConstraint> constraints;
    ConstrainedBa::PointList points;

    // The seed is fixed, so the same arguments give the same scene. The perturbation is used whole
    // for camera positions, at a tenth for rotations and at 0.4 for points, which is also the
    // scale of S: 0.01 becomes 0.004 for a point.
    Ground(double sigma, int controlCount, double perturbation = 0.01) : scene(groundOptions(sigma))
    {
        VeskTest::SyntheticRandom draw(11);
        Eigen::Matrix4d S = Eigen::Matrix4d::Identity();
        S.block<3, 3>(0, 0) = 0.4 * draw.rotation(3.0);
        S.block<3, 1>(0, 3) = Eigen::Vector3d(5.0, -2.0, 30.0);
        for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
            Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
            moved.block<3, 3>(0, 0) = draw.smallRotation(perturbation * 0.1);
            moved.block<3, 1>(0, 3) = draw.gaussian3(perturbation);
            // S acts first and the small motion after it. Each camera draws its own motion, so no
            // single similarity can undo them all and the adjustment has to move cameras against
            // each other.
            scene.poseFromTruth(i, moved * S);
        }
        for (Point* t : scene.tracks) {
            if (!t)
                continue;
            const Eigen::Vector3d x = S.block<3, 3>(0, 0) * Eigen::Vector3d(t->getPosition().topRows(3)) +
                                      S.block<3, 1>(0, 3) + draw.gaussian3(perturbation * 0.4);
            t->setPosition(x(0), x(1), x(2));
            // Null tracks are left out, so once one has been met an index into this list no longer
            // equals the index into scene.tracks.
            points.push_back(t);
        }
        scene.linkCameraPoints();
        // Control points: every 37th seen point, measured where it is observed.
        for (std::size_t p = 0; p < scene.tracks.size() && static_cast<int>(constraints.size()) < controlCount;
             p += 37) {
            // A null track uses up its step without giving a control point. Five control points
            // with no nulls come from tracks 0, 37, 74, 111 and 148; if the tracks run out first,
            // there are fewer than asked for.
            if (!scene.tracks[p])
                continue;
            PointConstraint c;
            c.name = "gcp" + std::to_string(p);
            // Tracks and truth points share the index p. The coordinates must come from the truth,
            // because the track's own position has already been moved by S, and that gap between
            // the frames is what the run has to close.
            const Eigen::Vector3d& X = scene.truth.points[p];
            c.x = X.x();
            c.y = X.y();
            c.z = X.z();
            for (const auto& o : scene.observed.observations)
                if (o.point == static_cast<int>(p)) {
                    PointConstraintObservation m;
                    m.camera = scene.cameras[static_cast<std::size_t>(o.camera)];
                    m.x = o.uv(0);
                    m.y = o.uv(1);
                    c.observations.push_back(m);
                }
            constraints.push_back(c);
        }
    }

    // Root mean square pixel distance between the control measurements and
    // the projections of the control points through the written cameras.
    double controlResidual() const
    {
        double sum = 0.0;
        std::size_t count = 0;
        for (const PointConstraint& c : constraints)
            for (const PointConstraintObservation& o : c.observations) {
                const Camera& camera = *o.camera;
                // The control coordinates go in untransformed, so the residual is small only once
                // the cameras themselves are expressed in the control frame.
                const Eigen::Vector3d x =
                    camera.getProjectionMatrix() * Eigen::Vector4d(c.x, c.y, c.z, 1.0);
                double u = x(0) / x(2), v = x(1) / x(2);
                const CameraCalibration& k = *camera.getCalibration();
                // The measurements are pixels of the distorted image, so the ideal projection is
                // distorted too before the two are compared.
                VeskCore::CvUtils::distortPoint(u, v, k.getK(), k.getKInverse(), k.getDistortion());
                sum += (u - o.x) * (u - o.x) + (v - o.y) * (v - o.y);
                ++count;
            }
        // The mean is taken over measurements, not over single axes: offsets of (3, 4) and (0, 0)
        // give sqrt(25 / 2), about 3.54 px. There must be at least one measurement, as 0 / 0 would
        // give NaN.
        return std::sqrt(sum / static_cast<double>(count));
    }

    // Nothing is aligned first, so an error in the scale, rotation or position of the whole model
    // counts as well as errors between cameras.
    double maxCentreError() const
    {
        double worst = 0.0;
        for (std::size_t i = 0; i < scene.cameras.size(); ++i)
            worst = std::max(worst, (Eigen::Vector3d(scene.cameras[i]->getCenter()) - scene.trueCamera(i).center()).norm());
        return worst;
    }
};

} // namespace

TEST(ConstrainedBa, ControlPointsPullTheModelOntoTheirFrame)
{
    // Without noise the control points are met to rounding; tiny rotation
    // steps near the end must still turn the cameras.
    struct Case {
        double sigma;
        bool radial;
        double maxResidual;
        double maxCentre;
    };
    // The exact case holds radial distortion fixed and demands almost perfect agreement; the noisy
    // one frees it and gets limits that leave room for 0.5 px of noise.
    for (const Case& k : {Case{0.0, false, 1e-6, 1e-5}, Case{0.5, true, 0.8, 0.05}}) {
        SCOPED_TRACE(k.sigma);
        Ground g(k.sigma, 5);
        ConstrainedBa ba(g.scene.cameras, &g.points, g.constraints, nullptr);
        // The arguments are the minimum and maximum iterations and then the number of global
        // rounds.
        ba.setIterations(10, 200, 2);
        ba.setAdjustTangentialDistortion(false);
        ba.setAdjustRadialDistortion(k.radial);
        VeskTest::LogCapture log;
        const double mse = ba.run();
        ASSERT_TRUE(ba.isSuccessful());
        EXPECT_TRUE(log.contains("Transforming world using Control Points constraints"));
        EXPECT_FALSE(log.contains("Not enough valid point constraints"));
        EXPECT_LT(g.controlResidual(), k.maxResidual);
        // Tie points: two axes of noise, squared.
        EXPECT_LT(mse, 2.0 * k.sigma * k.sigma * 1.2 + 1e-9);
        EXPECT_LT(g.maxCentreError(), k.maxCentre);
        // Two rounds of at least the minimum iterations, counted in the summary.
        EXPECT_GE(ba.getIterations(), 20);
        EXPECT_NE(ba.summary().line().find(std::to_string(ba.getIterations()) + " iterations"), std::string::npos)
            << ba.summary().line();
        // Written back: the points in the control frame, the list in id order.
        EXPECT_TRUE(std::is_sorted(g.points.begin(), g.points.end(),
                                   [](const Point* a, const Point* b) { return a->getId() < b->getId(); }));
        EXPECT_EQ(g.points.size(), g.scene.cloud->size());
    }
}

TEST(ConstrainedBa, OptionsAndEarlyFailures)
{
    ConstrainedBa defaults;
    EXPECT_EQ(defaults.getGlobalIterations(), 5);
    EXPECT_DOUBLE_EQ(defaults.getThresholdSquared(), 9.0);
    // Zeros are raised to 1, so there is at least one round with one iteration.
    defaults.setIterations(0, 0, 0);
    EXPECT_EQ(defaults.getMinIterations(), 1);
    EXPECT_EQ(defaults.getMaxIterations(), 1);
    EXPECT_EQ(defaults.getGlobalIterations(), 1);
    // A maximum below the minimum is raised to it: 5 becomes 20.
    defaults.setIterations(20, 5, 3);
    EXPECT_EQ(defaults.getMaxIterations(), 20);
    // The threshold is set as a distance but kept squared, so the default of 9.0 stands for 3.
    defaults.setReprojectionThreshold(2.0);
    EXPECT_DOUBLE_EQ(defaults.getThresholdSquared(), 4.0);

    // Constraints only, and none: no camera has six measurements; nothing moves.
    {
        Ground g(0.0, 0);
        const Eigen::MatrixXd before = g.scene.cameras[3]->getProjectionMatrix();
        ConstrainedBa ba(g.scene.cameras, &g.points, {}, nullptr);
        ba.setConstraintsOnly(true);
        VeskTest::LogCapture log;
        // A mean of squares cannot be negative, so -1.0 is unmistakable as the failure value.
        EXPECT_EQ(ba.run(), -1.0);
        EXPECT_FALSE(ba.isSuccessful());
        EXPECT_TRUE(log.contains("Not enough tie points during minimization."));
        EXPECT_FALSE(log.contains("Transforming world"));
        EXPECT_EQ(g.scene.cameras[3]->getProjectionMatrix(), before);
    }
    // Two usable control points do not fix a similarity; the run goes on.
    {
        // A similarity has seven unknowns and two points give six equations: the rotation about
        // the line through them stays open. With no perturbation the model is already consistent,
        // so the run can succeed in its own frame.
        Ground g(0.0, 2, 0.0);
        ConstrainedBa ba(g.scene.cameras, &g.points, g.constraints, nullptr);
        ba.setIterations(1, 3, 1);
        VeskTest::LogCapture log;
        ba.run();
        EXPECT_TRUE(log.contains("Not enough valid point constraints"));
        EXPECT_TRUE(ba.isSuccessful());
    }
}

TEST(ConstrainedBa, MeasurementsOfUnlistedCamerasAreSkipped)
{
    Ground g(0.0, 5);
    // The model without its first camera: its measurements belong to no one.
    ConstrainedBa::CameraVector listed(g.scene.cameras.begin() + 1, g.scene.cameras.end());
    ConstrainedBa ba(listed, &g.points, g.constraints, nullptr);
    // Indices count within the listed cameras, not the scene: scene camera 1 must get index 0, and
    // the dropped camera 0 gets -1.
    for (const PointConstraint& c : ba.getConstraints())
        for (const PointConstraintObservation& o : c.observations) {
            if (o.camera == g.scene.cameras[0])
                EXPECT_EQ(o.cameraIndex, -1);
            else
                EXPECT_EQ(listed[static_cast<std::size_t>(o.cameraIndex)], o.camera);
        }
    ba.setIterations(2, 20, 1);
    ba.run();
    EXPECT_TRUE(ba.isSuccessful());
}

TEST(ConstrainedBa, OutliersAreDeletedAfterTheRun)
{
    Ground g(0.0, 5);
    // Three tracks with one observation moved by 40 px.
    std::vector<std::int32_t> bad;
    // Candidates are tracks 5, 55, 105 and so on. At least three observations are required so that
    // two good ones remain to hold the point while the moved one disagrees.
    for (std::size_t p = 5; bad.size() < 3 && p < g.scene.tracks.size(); p += 50) {
        Point* t = g.scene.tracks[p];
        if (!t || t->getObservations().size() < 3)
            continue;
        // The reference changes the observation stored in the track. Control measurements were
        // copied out of the scene earlier, so they stay exact.
        auto& o = *t->getObservations().begin();
        o.second(0) += 40.0;
        bad.push_back(t->getId());
    }
    // Taken before the run, which shortens this very list.
    const std::size_t count = g.points.size();
    ConstrainedBa ba(g.scene.cameras, &g.points, g.constraints, nullptr);
    ba.setIterations(5, 50, 1);
    ba.setDeleteOutliers(true);
    VeskTest::LogCapture log;
    ba.run();
    ASSERT_TRUE(ba.isSuccessful());
    EXPECT_TRUE(log.contains("Deleted 3 Points"));
    EXPECT_EQ(g.points.size(), count - 3);
    for (const Point* p : g.points)
        EXPECT_EQ(std::count(bad.begin(), bad.end(), p->getId()), 0);
    // The deleted tracks must leave the cloud too (it owned them).
    std::vector<Point*>& cloudPoints = g.scene.cloud->getPoints();
    cloudPoints = g.points;
    for (Point*& t : g.scene.tracks)
        if (t && std::count(bad.begin(), bad.end(), t->getId()))
            t = nullptr;
}

TEST(ConstrainedBa, RecordRoundTripsToIdenticalBytes)
{
    Ground g(0.0, 3);
    g.points.resize(20);
    // Its cameras travel with the record; its points belong to their owner,
    // which the stream carries too (here the caller, through top-level
    // records).
    for (auto& c : g.scene.cameras)
        c->clearPoints();
    ConstrainedBa ba(g.scene.cameras, &g.points, g.constraints, nullptr);
    VeskTest::LogCapture log;
    // The adjuster is saved first so that it can be fetched as object 0; with its 20 points the
    // stream holds 21 objects.
    std::vector<VeskCore::Object*> saved{&ba};
    saved.insert(saved.end(), g.points.begin(), g.points.end());
    const std::vector<char> first = SceneTest::saveObjects(saved);
    auto in = SceneTest::loadObjects(first);
    ASSERT_TRUE(in);
    ASSERT_EQ(in->getNumObjects(), 21);
    Pointer0<VeskCore::Object> loaded(in->getObjectAt(0));
    auto* copy = dynamic_cast<ConstrainedBa*>(loaded.get());
    ASSERT_TRUE(copy);
    std::vector<VeskCore::Object*> again{copy};
    again.insert(again.end(), copy->getPoints().begin(), copy->getPoints().end());
    // The copy is saved in the same order as the original, since another order would change the
    // bytes even with equal contents.
    EXPECT_EQ(SceneTest::saveObjects(again), first);
    EXPECT_FALSE(log.contains("Mismatched"));
    ASSERT_EQ(copy->getConstraints().size(), 3u);
    EXPECT_EQ(copy->getConstraints()[1].x, g.constraints[1].x);
    // The names of constraints are not part of the record, so they come back empty while
    // coordinates and observations survive.
    EXPECT_TRUE(copy->getConstraints()[1].name.empty());
    ASSERT_EQ(copy->getConstraints()[1].observations.size(), g.constraints[1].observations.size());
    EXPECT_EQ(copy->getConstraints()[1].observations[0].cameraIndex, ba.getConstraints()[1].observations[0].cameraIndex);
    ASSERT_EQ(copy->getCameras().size(), g.scene.cameras.size());
    EXPECT_EQ(copy->getCameras()[4]->getName(), g.scene.cameras[4]->getName());
    ASSERT_EQ(copy->getPoints().size(), 20u);
    EXPECT_EQ(copy->getPoints()[7]->getId(), g.points[7]->getId());
    // No cloud was loaded to own these points, so the test frees them itself.
    for (Point* p : copy->getPoints())
        delete p;

    // Counts that the record cannot hold fail the load.
    ConstrainedBa alone;
    // An adjuster without data ends its record with zero counts, which makes them easy to find
    // from the back.
    const std::vector<char> empty = SceneTest::saveObjects({&alone});
    for (std::size_t back : {std::size_t(4), std::size_t(8), std::size_t(12)}) {
        std::vector<char> bad = empty;
        const std::size_t at = bad.size() - back;
        std::int32_t stored = 0;
        std::memcpy(&stored, bad.data() + at, 4);
        // Guards the offsets: if the layout changes and something other than a zero lies here, the
        // test stops instead of corrupting an unrelated field.
        ASSERT_EQ(stored, 0) << back;
        const std::int32_t huge = 0x7FFFFFF0;
        std::memcpy(bad.data() + at, &huge, 4);
        EXPECT_FALSE(SceneTest::loadObjects(bad)) << back;
        const std::int32_t negative = -1;
        // Overwrites the huge value in the same buffer, so a count is tried both far too large and
        // below zero.
        std::memcpy(bad.data() + at, &negative, 4);
        EXPECT_FALSE(SceneTest::loadObjects(bad)) << back;
    }
}
