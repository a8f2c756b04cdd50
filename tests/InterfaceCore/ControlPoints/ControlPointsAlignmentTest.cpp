// The similarity fitted to control constraints and the scale from known
// distances: the truth recovered with residuals on a small known scene, and
// each refused input leaving nothing to push.
#include <cmath>
#include <limits>
#include <memory>

#include <Eigen/Geometry>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"
#include "InterfaceCore/ControlPoints/DistanceScaling.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// NaN stands here for a coordinate or length that was not given. It compares unequal even to
// itself, so the tests ask std::isnan instead of comparing for equality.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Scales and rotates first and translates last, x = s R p + t. The tests compare a fit's scale,
// rotation and translation with these members one by one, which works because both follow this
// order.
struct Similarity {
    double s;
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    Eigen::Vector3d operator()(const Eigen::Vector3d& p) const { return s * R * p + t; }
};

const Similarity kTruth{2.5, Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix(),
                        Eigen::Vector3d(450000.0, 5100000.0, 320.0)};

// Pairs a point in the project's present coordinates with the place it should take. Both flags
// default to true, so a plain call makes a constraint that takes part in the fit.
ControlPointConstraint constraint(const char* name, const Eigen::Vector3d& current, const Eigen::Vector3d& target,
                                  bool align = true, bool control = true)
{
    ControlPointConstraint c;
    c.name = name;
    for (int k = 0; k < 3; ++k) {
        c.position[k] = current(k);
        c.target[k] = target(k);
    }
    c.useToAlign = align;
    c.useAsControl = control;
    return c;
}

TEST(ControlPointsAlignment, RecoversTheSimilarityAndReportsEachControlResidual)
{
    const Eigen::Vector3d points[] = {{0, 0, 0}, {1, 0, 0.1}, {0, 1, 0.2}, {1, 1, 0}, {0.5, 0.2, 0.8}, {0.1, 0.9, 0.5}};
    // The order matters: residuals come back by input index, so the six exact points take 0 to 5
    // and the three special ones below take 6 to 8.
    QVector<ControlPointConstraint> constraints;
    for (const Eigen::Vector3d& p : points)
        constraints << constraint("P", p, kTruth(p));
    // A check point 4 mm off its target, one without a target, one unused.
    const Eigen::Vector3d off(0.3, 0.3, 0.3);
    // With the align flag off, the 4 mm cannot pull the fit away from the truth; they have to show
    // up whole as the residual.
    constraints << constraint("check", off, kTruth(off) + Eigen::Vector3d(0, 0.004, 0), false, true);
    // Both flags are set, yet one NaN coordinate is enough to keep the point out of the fit and
    // out of both counts.
    constraints << constraint("no target", off, {nan, 1, 2}, true, true);
    // This target is complete, so the NaN residual expected for it below comes from the cleared
    // flags alone.
    constraints << constraint("unused", off, kTruth(off), false, false);

    const ControlPointsAlignmentResult r = ControlPointsAlignment::fit(constraints);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_NEAR(r.scale, 2.5, 1e-9);
    // If the two rotations agree, R times the transposed truth is the identity; the angle of what
    // remains is the error in radians.
    EXPECT_LT(Eigen::AngleAxisd(r.rotation * kTruth.R.transpose()).angle(), 1e-9);
    EXPECT_LT((r.translation - kTruth.t).norm(), 1e-6);
    EXPECT_EQ(r.alignCount, 6);
    // The six aligned points have the control flag too but do not count as controls: a point that
    // shaped the fit gives no independent check of it.
    EXPECT_EQ(r.controlCount, 1);
    // The residual is measured in target units, after the scaling. In the project's own units the
    // same gap would be 0.004 / 2.5 = 0.0016.
    EXPECT_NEAR(r.residuals[6], 0.004, 1e-7);
    // With one control the RMS is that control's residual, sqrt(0.004² / 1).
    EXPECT_NEAR(r.controlRms, 0.004, 1e-7);
    EXPECT_LT(r.alignRms, 1e-6);
    EXPECT_TRUE(std::isnan(r.residuals[7]));
    EXPECT_TRUE(std::isnan(r.residuals[8]));
    EXPECT_TRUE(r.report.contains("check"));
    // The report prints lengths with six decimals, hence the trailing zeros.
    EXPECT_TRUE(r.report.contains("0.004000"));
    EXPECT_FALSE(r.report.contains("unused"));
    // This command is not pushed onto an undo stack, so the test owns it and frees it.
    std::unique_ptr<UndoCommand> command(ControlPointsAlignment::makeCommand(r, constraints));
    EXPECT_NE(command, nullptr);
}

// Residuals carry the project's unit; without controls there is no RMS of
// the controls to give.
TEST(ControlPointsAlignment, ResidualsCarryTheUnitAndNoControlsGiveNoControlRms)
{
    const Eigen::Vector3d points[] = {{0, 0, 0}, {1, 0, 0.1}, {0, 1, 0.2}, {1, 1, 0}};
    QVector<ControlPointConstraint> constraints;
    // The control flag is off for all four points, which makes the control count zero and leaves
    // no residual to average.
    for (const Eigen::Vector3d& p : points)
        constraints << constraint("P", p, kTruth(p), true, false);
    const ControlPointsAlignmentResult r = ControlPointsAlignment::fit(constraints, "m");
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.controlCount, 0);
    EXPECT_TRUE(r.report.contains("Residual (m)")) << r.report.toStdString();
    EXPECT_FALSE(r.report.contains("RMS of the controls (0)")) << r.report.toStdString();
    // The list has a fixed order, constraints first and controls second, and keeps both lines even
    // when there are no controls.
    const QStringList lines = ControlPointsAlignment::rmsLines(r, "m");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("RMS of the constraints (4): ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" m")) << lines[0].toStdString();
    // Without controls the line carries words in place of a number, and so no unit either.
    EXPECT_EQ(lines[1], "RMS of the controls: no controls");
    const Eigen::Vector3d check(0.3, 0.3, 0.3);
    constraints << constraint("check", check, kTruth(check), false, true);
    // The unit is only a label: the same coordinates are fitted again under another one. The
    // check's target is exact, so the test looks at the count and the unit and leaves the tiny RMS
    // alone.
    const QStringList withControl = ControlPointsAlignment::rmsLines(ControlPointsAlignment::fit(constraints, "ft"), "ft");
    ASSERT_EQ(withControl.size(), 2);
    EXPECT_TRUE(withControl[1].startsWith("RMS of the controls (1): ")) << withControl[1].toStdString();
    EXPECT_TRUE(withControl[1].endsWith(" ft")) << withControl[1].toStdString();
}

TEST(ControlPointsAlignment, UndoRestoresKnownCoordinatesThatMoveWithTheWorld)
{
    // A second alignment: the points already have known coordinates, which
    // the world's move carries along before the new ones are set.
    WorkspaceDocument document;
    // An empty cloud is enough: the points are related to it, and the alignment leaves its
    // AlignmentInfo property on it.
    const WorkspacePointCloudPtr sparse(
        new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {}));
    addPointCloud(document, sparse);
    const Eigen::Vector3d points[] = {{0, 0, 0}, {1, 0, 0.1}, {0, 1, 0.2}, {1, 1, 0}};
    for (const Eigen::Vector3d& p : points) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName("P");
        point->setPosition(p);
        // The known coordinates are set half a unit off the position on purpose, so that the undo
        // must bring back this value and cannot pass by copying the position. Point 1 has (1, 0,
        // 0.1) and (1.5, 0, 0.1).
        point->setKnownCoordinates(Eigen::Vector3d(p + Eigen::Vector3d(0.5, 0, 0)));
        point->setRelatedObject(WorkspaceObject(sparse));
        addControlPoint(document, point);
    }
    // The loop below takes constraint i for points[i], so it relies on constraintsOf keeping the
    // order in which the points were added.
    QVector<ControlPointConstraint> constraints = ControlPointsAlignment::constraintsOf(document);
    for (int i = 0; i < constraints.size(); ++i) {
        const Eigen::Vector3d target = kTruth(points[i]);
        for (int k = 0; k < 3; ++k)
            constraints[i].target[k] = target(k);
    }
    const ControlPointsAlignmentResult r = ControlPointsAlignment::fit(constraints);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // Pushing also carries the command out; the checks that follow read the moved document without
    // a separate redo.
    document.pushCommand(ControlPointsAlignment::makeCommand(r, constraints));
    for (int i = 0; i < 4; ++i) {
        const WorkspaceControlPointPtr point = document.controlPoints()[i];
        EXPECT_LT((Eigen::Vector3d(point->position()) - kTruth(points[i])).norm(), 1e-6) << i;
        // Had the old known coordinates merely moved with the world, they would lie 2.5 * 0.5 =
        // 1.25 from the target. The tight bound shows that the target itself was set.
        EXPECT_LT((Eigen::Vector3d(point->knownCoordinates()) - kTruth(points[i])).norm(), 1e-9) << i;
    }
    EXPECT_FALSE(sparse->getProperty("AlignmentInfo").empty());
    document.undoStack()->undo();
    for (int i = 0; i < 4; ++i) {
        const WorkspaceControlPointPtr point = document.controlPoints()[i];
        EXPECT_LT((Eigen::Vector3d(point->position()) - points[i]).norm(), 1e-6) << i;
        // Undo has to reverse both steps, the new value and the world's move, and end at the old
        // offset of 0.5. The bound is looser than before to leave room for rounding at the large
        // coordinates.
        EXPECT_LT((Eigen::Vector3d(point->knownCoordinates()) - points[i] - Eigen::Vector3d(0.5, 0, 0)).norm(), 1e-6)
            << i;
    }
    EXPECT_TRUE(sparse->getProperty("AlignmentInfo").empty());
    // The redo must set the targets again as well as move the world, so it is held to the same
    // 1e-9 as the first run.
    document.undoStack()->redo();
    EXPECT_LT((Eigen::Vector3d(document.controlPoints()[3]->knownCoordinates()) - kTruth(points[3])).norm(), 1e-9);
    document.cleanup();
}

// Six cameras on a ring 10 m out and 5 m up, looking at the origin.
WorkspaceCameraPtr alignmentRingCamera(int index)
{
    // The cameras stand 60 degrees apart; index 1, for example, has its centre at about (5, 8.66,
    // 5).
    const double a = 2 * M_PI * index / 6;
    const Eigen::Vector3d centre(10 * std::cos(a), 10 * std::sin(a), 5);
    // The viewing axis points from the centre to the origin. Its cross product with the world's Z
    // gives a level x axis, and y then points down in the image. The product would vanish for a
    // camera straight above the origin, which a ring 10 m out rules out.
    const Eigen::Vector3d z = (-centre).normalized();
    const Eigen::Vector3d x = z.cross(Eigen::Vector3d::UnitZ()).normalized();
    const Eigen::Vector3d y = z.cross(x);
    Eigen::Matrix3d R;
    // The axes go in as rows, so R turns world directions into camera directions.
    R << x.transpose(), y.transpose(), z.transpose();
    Eigen::Matrix3d K;
    // The principal point is the middle of the 640 by 480 image, which is where the origin
    // projects.
    K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    calibration->setK(Eigen::MatrixXd(K));
    calibration->setDistortion(0, 0, 0, 0, 0);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName("view_0" + std::to_string(index));
    camera->setImagePath(camera->getName(), 640, 480);
    camera->setCalibration(calibration);
    camera->setRotation(Eigen::MatrixXd(R));
    // From R * centre + t = 0: the camera's own centre must map to zero. For these cameras t is
    // about (0, 0, 11.18), the distance to the origin.
    camera->setTranslation(Eigen::VectorXd(-R * centre));
    // Comes after calibration, rotation and translation, so that the refreshed projection takes in
    // all three.
    camera->refreshProjection();
    // Grey pixels, 16 by 2 with three bytes each. The vector is static so that the pointer handed
    // to the camera stays valid after this function returns.
    static const std::vector<unsigned char> strip(16 * 2 * 3, 128);
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, strip.data(), 16, 2, std::string()));
}

// A project of six cameras and eight markers measured in every photo with
// some pixels of noise, as marker detection makes them (no related
// object); the markers' true world positions are kTruth of the truth.
class AlignmentTwice : public ::testing::Test {
protected:
    // The cameras go in before the markers, because each marker is projected into the document's
    // cameras to get its measurements. ASSERT_TRUE can be used here since SetUp returns void.
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(
                                    VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {})));
        for (int v = 0; v < 6; ++v)
            addCamera(document, alignmentRingCamera(v));
        // A fixed seed repeats the same noise in every run, so the tolerances below cannot fail by
        // chance.
        std::uint32_t seed = 11;
        const auto noise = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits of the state divided by 2^24 lie in [0, 1); shifted by 0.5 and
            // scaled by 0.6 they give -0.3 up to 0.3 pixels. The state itself wraps at 32 bits,
            // which is well defined for unsigned numbers.
            return 0.6 * ((seed >> 8) / double(1u << 24) - 0.5);
        };
        for (int i = 0; i < 8; ++i) {
            // Spreads the markers around the origin, in view of the whole ring and on three
            // heights. Marker 0 is at (1.5, 0, 0), marker 1 near (0.81, 1.09, 0.3).
            truth.emplace_back(1.5 * std::cos(i), 1.2 * std::sin(2.0 * i), 0.3 * (i % 3));
            WorkspaceControlPointPtr point(new WorkspaceControlPoint);
            point->setName("Marker " + std::to_string(i));
            for (const WorkspaceCameraPtr& camera : document.getCameras(true)) {
                Eigen::Vector2d uv;
                ASSERT_TRUE(camera->getCamera()->projectPoint(truth.back(), uv, false));
                point->addMeasurement(*camera, Eigen::Vector2d(uv.x() + noise(), uv.y() + noise()));
            }
            // Needs the measurements of all cameras first. The position it yields carries the
            // noise and so differs a little from truth[i].
            point->triangulate();
            addControlPoint(document, point);
        }
    }
    // The destructor's body runs before the members are destroyed, so the document is still whole
    // when it is cleaned up.
    ~AlignmentTwice() override { document.cleanup(); }

    // The dialog's run: the document's constraints, the true world
    // positions typed in for a first run, the last two markers as checks.
    ControlPointsAlignmentResult alignOnce(bool typeTargets)
    {
        // With typeTargets false nothing is changed here: targets and flags are what the document
        // kept from the run before.
        QVector<ControlPointConstraint> constraints = ControlPointsAlignment::constraintsOf(document);
        if (typeTargets)
            for (int i = 0; i < 8; ++i) {
                // The target comes from the noiseless truth and not from the triangulated
                // position; otherwise the fit would be exact and leave no residuals to compare.
                const Eigen::Vector3d target = kTruth(truth[i]);
                for (int k = 0; k < 3; ++k)
                    constraints[i].target[k] = target(k);
                // Markers 6 and 7 lose the align flag but keep their control flag, which turns
                // them into the two checks that the second run counts.
                constraints[i].useToAlign = i < 6;
            }
        const ControlPointsAlignmentResult r = ControlPointsAlignment::fit(constraints);
        // A fatal assertion needs a function returning void, so a failure is only recorded here.
        // The tests assert ok on the returned result themselves.
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        if (r.ok)
            document.pushCommand(ControlPointsAlignment::makeCommand(r, constraints));
        return r;
    }
    // Returns copies, so a list taken before a command can be compared with one taken after it.
    std::vector<Eigen::Vector3d> centres() const
    {
        std::vector<Eigen::Vector3d> list;
        for (const WorkspaceCameraPtr& camera : document.getCameras(true))
            list.push_back(camera->getCamera()->getCenter().head<3>());
        return list;
    }
    // Each marker where a fresh triangulation in the moved cameras puts it,
    // with the same reprojection error (what the Control Points dock shows).
    void expectFreshTriangulations() const
    {
        for (const WorkspaceControlPointPtr& point : document.controlPoints()) {
            WorkspaceControlPoint fresh;
            // The same pixels in the same cameras: any difference from the stored point can only
            // come from how the alignment moved the cameras and the point.
            fresh.setMeasurements(point->measurementCameras(), point->measurementPoints());
            fresh.triangulate();
            EXPECT_LT((Eigen::Vector3d(point->position()) - Eigen::Vector3d(fresh.position())).norm(), 1e-6)
                << point->getName();
            EXPECT_NEAR(point->meanReprojectionError(), fresh.meanReprojectionError(), 1e-4) << point->getName();
            // Each measurement is off by at most 0.3 pixels per axis, about 0.42 in all, so a mean
            // of one pixel or more would mean that point and cameras no longer fit together.
            EXPECT_LT(point->meanReprojectionError(), 1.0) << point->getName();
        }
    }

    WorkspaceDocument document;
    // Entry i belongs to marker i, in the document's control points as well as in the first eight
    // constraints.
    std::vector<Eigen::Vector3d> truth;
};

TEST_F(AlignmentTwice, MarkersMoveWithTheProjectAndKeepTheirTriangulationErrors)
{
    const ControlPointsAlignmentResult r = alignOnce(true);
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.alignRms, 1e-5); // the noise leaves residuals
    // A ray 0.3 pixels off misses by about 0.3 / 800 * 11.2 = 0.004 at the markers, or 0.01 after
    // scaling by 2.5, so 0.05 leaves room for the noise but not for a wrong transform.
    for (int i = 0; i < 8; ++i)
        EXPECT_LT((Eigen::Vector3d(document.controlPoints()[i]->position()) - kTruth(truth[i])).norm(), 0.05) << i;
    expectFreshTriangulations();
}

TEST_F(AlignmentTwice, ASecondRunWithTheSameConstraintsMovesNothing)
{
    const ControlPointsAlignmentResult first = alignOnce(true);
    ASSERT_TRUE(first.ok);
    EXPECT_FALSE(first.unchanged);
    // Taken after the first run, so it holds the aligned centres and not those of the ring.
    const std::vector<Eigen::Vector3d> before = centres();
    const ControlPointsAlignmentResult again = alignOnce(false);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.unchanged);
    // The first run's residuals were already in target units and the second fit scales by 1, so
    // the RMS must stay the same.
    EXPECT_NEAR(again.alignRms, first.alignRms, 1e-9);
    EXPECT_EQ(again.alignCount, 6);
    EXPECT_EQ(again.controlCount, 2);
    const std::vector<Eigen::Vector3d> second = centres();
    for (std::size_t v = 0; v < before.size(); ++v)
        EXPECT_LT((second[v] - before[v]).norm(), 1e-9) << v;
    // Nor does its undo.
    document.undoStack()->undo();
    // One undo takes back the second command alone. The cameras must stay where the first run put
    // them and not return to the ring.
    for (std::size_t v = 0; v < before.size(); ++v)
        EXPECT_LT((centres()[v] - before[v]).norm(), 1e-9) << v;
}

TEST_F(AlignmentTwice, FlagsAndErrorsAreThoseOfTheAlignmentAfterAReopen)
{
    ASSERT_TRUE(alignOnce(true).ok);
    QTemporaryDir dir;
    const QString project = dir.path() + "/aligned.cvn";
    ASSERT_TRUE(document.save(project, false, false).ok);
    ASSERT_TRUE(document.load(project, false));
    const QVector<ControlPointConstraint> constraints = ControlPointsAlignment::constraintsOf(document);
    // At least and not exactly eight, since a constraint can also belong to a camera. The loop
    // counts on the markers coming first.
    ASSERT_GE(constraints.size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The split into six aligned points and two checks was made in alignOnce, so it can only
        // be here if the file carried it.
        EXPECT_EQ(constraints[i].useToAlign, i < 6) << i;
        EXPECT_TRUE(constraints[i].useAsControl) << i;
    }
    expectFreshTriangulations();
}

TEST(ControlPointsAlignment, RefusesTooFewFullOrCollinearConstraints)
{
    const auto at = [](const Eigen::Vector3d& p) { return constraint("P", p, kTruth(p)); };
    // Three entries are not enough if one lacks a coordinate or is only a control, because just
    // two then take part. Points on one line, or all in one place, leave a rotation free. In the
    // last case the current points form a triangle and only the targets are in line, so both sides
    // have to be tested.
    struct Case {
        const char* name;
        QVector<ControlPointConstraint> constraints;
        const char* message;
    } cases[] = {
        {"none", {}, "At least 3"},
        {"two", {at({0, 0, 0}), at({1, 0, 0})}, "At least 3"},
        {"third lacks Z",
         {at({0, 0, 0}), at({1, 0, 0}), constraint("P", {0, 1, 0}, {1, 2, nan})},
         "At least 3"},
        {"third only a control",
         {at({0, 0, 0}), at({1, 0, 0}), constraint("P", {0, 1, 0}, kTruth({0, 1, 0}), false, true)},
         "At least 3"},
        {"collinear", {at({0, 0, 0}), at({1, 1, 1}), at({2, 2, 2}), at({-3, -3, -3})}, "one line"},
        {"coincident", {at({1, 2, 3}), at({1, 2, 3}), at({1, 2, 3})}, "one line"},
        {"targets collinear",
         {constraint("P", {0, 0, 0}, {0, 0, 0}), constraint("P", {1, 0, 0}, {1, 0, 0}),
          constraint("P", {0, 1, 0}, {2, 0, 0})},
         "one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlPointsAlignmentResult r = ControlPointsAlignment::fit(c.constraints);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
    }
}

// Writes small text files into a temporary folder and supplies constraints to import them into. A
// test can make as many files as it likes, since each gets a new name.
class ConstraintFiles : public ::testing::Test {
protected:
    QString file(const char* text)
    {
        const QString path = dir.filePath(QStringLiteral("c%1.txt").arg(++count));
        // Opened without the text flag, so the line ends arrive in the file just as the test
        // spells them. The file closes when this function returns, before the import opens it.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }
    // Two points and one camera, none with a target yet. The camera starts with both flags off, so
    // a test can see an import turn them on.
    static QVector<ControlPointConstraint> threeConstraints()
    {
        QVector<ControlPointConstraint> constraints(3);
        constraints[0].name = "GCP 1";
        constraints[1].name = "B";
        constraints[2].name = "IMG_7.jpg";
        constraints[2].camera = WorkspaceCameraPtr(new WorkspaceCamera);
        constraints[2].useToAlign = constraints[2].useAsControl = false;
        return constraints;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(ConstraintFiles, EveryLineIsCheckedBeforeAnyCoordinateIsSet)
{
    QVector<ControlPointConstraint> constraints = threeConstraints();
    // One file mixes what must be accepted: a quoted name with a blank, tabs, commas, semicolons,
    // an exponent, both kinds of line end and blank lines. An empty string means success.
    EXPECT_EQ(ControlPointsAlignment::importTargets(
                  file("\"GCP 1\"\t1.5\t-2\t3e2\r\n\n  \nIMG_7.jpg, 452310.25; 5101820.5 312\n"), constraints),
              QString());
    EXPECT_EQ(constraints[0].target[0], 1.5);
    EXPECT_EQ(constraints[0].target[2], 300.0);
    // A constraint that the file does not name keeps its missing target.
    EXPECT_TRUE(std::isnan(constraints[1].target[0]));
    EXPECT_EQ(constraints[2].target[1], 5101820.5);
    // Naming the camera in the file is enough to switch on both of its flags.
    EXPECT_TRUE(constraints[2].useToAlign && constraints[2].useAsControl);

    // Blank lines count in the line numbers. A comma separates fields, so "2,5" makes two of them
    // and a decimal comma is refused by the field count. 1e999 exceeds the range of a double and
    // is refused like a written inf.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"B 1 2 3\nB 1 2\n", "line 2, fields: 3 instead of 4 (name X Y Z)"},
        {"B 1 2 3 4\n", "line 1, fields: 5 instead of 4 (name X Y Z)"},
        {" 1 2 3\n", "line 1, name: missing"},
        {"B 1 2,5 3\n", "line 1, fields: 5 instead of 4 (name X Y Z)"},
        {"\n\nB 1 2x 3\n", "line 3, Y: \"2x\" is not a number"},
        {"B nan 2 3\n", "line 1, X: \"nan\" is not a number"},
        {"B 1 2 inf\n", "line 1, Z: \"inf\" is not a number"},
        {"B 1 2 1e999\n", "line 1, Z: \"1e999\" is not a number"},
        {"B 1 2 3\nNobody 1 2 3\n", "line 2, name: no control point or camera is named \"Nobody\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVector<ControlPointConstraint> untouched = threeConstraints();
        EXPECT_EQ(ControlPointsAlignment::importTargets(file(c.text), untouched).toStdString(), c.message);
        // The first and the last case have a good line for B before the bad one, so B would hold a
        // number if lines were applied as they are read.
        for (const ControlPointConstraint& constraint : untouched)
            EXPECT_TRUE(std::isnan(constraint.target[0]));
    }
    QVector<ControlPointConstraint> none = threeConstraints();
    EXPECT_TRUE(ControlPointsAlignment::importTargets(dir.filePath("missing.txt"), none).startsWith("cannot open"));
}

// The measured length is in project units and the known one in real units; the two flags work as
// they do for the point constraints.
DistanceScaleEntry entry(const char* name, double measured, double known, bool align, bool control)
{
    DistanceScaleEntry e;
    e.name = name;
    e.measured = measured;
    e.known = known;
    e.useToAlign = align;
    e.useAsControl = control;
    return e;
}

TEST(DistanceScaling, TheMeanRatioOfTheDistancesUsedToAlign)
{
    // The project at 0.4 of its size: two known distances, a check 1 cm off.
    const DistanceScalingResult r = DistanceScaling::fit({entry("a", 0.4 * 2.0, 2.0, true, true),
                                                          entry("b", 0.4 * 5.0, 5.0, true, true),
                                                          entry("check", 0.4 * 3.0, 3.01, false, true),
                                                          entry("unknown", 1.0, nan, false, true)});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The factor is measured over known: 0.8 / 2.0 and 2.0 / 5.0 both give 0.4. Its inverse, 2.5,
    // is what enlarges the project to its real size.
    EXPECT_NEAR(1.0 / r.factor, 2.5, 1e-12);
    EXPECT_EQ(r.alignCount, 2);
    EXPECT_EQ(r.controlCount, 1);
    // The check measures 1.2, which becomes 1.2 / 0.4 = 3.0 against a known 3.01. The entry
    // without a known length is flagged as a control but adds nothing to the count or the RMS.
    EXPECT_NEAR(r.controlRms, 0.01, 1e-9);
    EXPECT_TRUE(std::isnan(r.residuals[3]));
    EXPECT_TRUE(r.report.contains("check"));
}

TEST(DistanceScaling, RefusesLengthsThatMakeTheScaleInfinite)
{
    // A known length of 0 would divide by zero, and a measured length of 0 gives a factor whose
    // inverse is infinite. A missing known length is refused here because the entry is used to
    // align; the test above accepts one in a check.
    struct Case {
        const char* name;
        std::vector<DistanceScaleEntry> entries;
        const char* message;
    } cases[] = {
        {"no distance", {}, "No distance"},
        {"none used", {entry("a", 1, 2, false, true)}, "No distance"},
        {"zero", {entry("a", 1, 2, true, true), entry("zero", 1, 0, true, true)}, "zero must be greater than 0"},
        {"negative", {entry("minus", 1, -2, true, false)}, "greater than 0"},
        {"unknown", {entry("empty", 1, nan, true, false)}, "greater than 0"},
        {"coinciding ends", {entry("flat", 0, 2, true, false)}, "measured length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DistanceScalingResult r = DistanceScaling::fit(c.entries);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
    }
}

} // namespace
