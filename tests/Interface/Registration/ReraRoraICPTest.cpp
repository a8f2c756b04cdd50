// The two-object ICP wizard's computations without a window: the choices
// of the pairings page, the samples, the distance estimate, the
// registration's failures with their reasons, a known similarity recovered
// and applied as one undo step, and the residuals histogram's bins.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Commands/BatchCommand.h"
#include "Interface/Registration/IcpScene.h"
#include "Interface/Registration/ReraRoraICPPairings.h"
#include "Interface/Registration/ReraRoraICPRegistration.h"
#include "Interface/Common/ResidualsHistogram.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

using Registration = ReraRoraICPRegistration;

// The group's label doubles as an object name: the pairings lists, sideObjects and the shared
// data's movingObjectName take this same string, so the tests compare against it and never spell
// it out.
QString structuredGroup() { return ReraRoraICPPairings::allStructuredObjects(); }

// A document for each test, plus the camera that makes a cloud structured: a cloud added with it
// belongs to the group, one added without it counts as imported and is listed by its own name.
class IcpRegistration_ : public ::testing::Test {
protected:
    // The destructor's body runs before the members are destroyed, so the cleanup still finds both
    // the document and the camera alive.
    ~IcpRegistration_() override { document.cleanup(); }
    // Declared before the document and so destroyed after it.
    VeskCore::Pointer0<DozuViD::Camera> camera{new DozuViD::Camera};
    WorkspaceDocument document;
};

TEST_F(IcpRegistration_, TheChoicesKeepTheStructuredObjectsTogether)
{
    // Only names and kinds matter here, so random coordinates will do.
    const Eigen::Matrix3Xd points = Eigen::Matrix3Xd::Random(3, 5);
    // Without structured objects the group is offered nowhere.
    IcpTest::addCloud(document, "U1", points);
    IcpTest::addMesh(document, "M", points);
    const ReraRoraICPPairings pairings(document);
    EXPECT_FALSE(pairings.hasStructuredObjects());
    EXPECT_EQ(pairings.movingCandidates(), QStringList({"U1", "M"}));
    EXPECT_EQ(pairings.referenceCandidates("U1"), QStringList({"M"}));
    EXPECT_EQ(pairings.followingCandidates("U1", "M"), QStringList());

    // S never shows up by name in the lists below; the group's entry stands for it and comes
    // first. U2 is added after M yet is listed before it, because clouds precede meshes.
    IcpTest::addCloud(document, "S", points, camera);
    IcpTest::addCloud(document, "U2", points);
    EXPECT_TRUE(pairings.hasStructuredObjects());
    // An empty name means that side is not chosen yet, which lets followingCandidates answer for
    // all three lists.
    struct Case {
        QString moving, reference;
        QStringList expected;
    };
    const Case cases[] = {
        {"", "", {structuredGroup(), "U1", "U2", "M"}}, // the moving list
        {structuredGroup(), "", {"U1", "U2", "M"}},      // the reference list after the group
        {"U2", "", {structuredGroup(), "U1", "M"}},
        {structuredGroup(), "U1", {"U2", "M"}}, // the following list
        {"U1", "U2", {structuredGroup(), "M"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pairings.followingCandidates(c.moving, c.reference), c.expected)
            << c.moving.toStdString() << " / " << c.reference.toStdString();
    // These two calls must agree with the first two rows above, so the order of the cases matters.
    EXPECT_EQ(pairings.movingCandidates(), cases[0].expected);
    EXPECT_EQ(pairings.referenceCandidates(structuredGroup()), cases[1].expected);
}

TEST_F(IcpRegistration_, SidesAreTheGroupOrTheNamedCloudOrMesh)
{
    // The sizes 40, 30 and 7 all differ, so a column count tells which objects were sampled.
    const Eigen::Matrix3Xd a = Eigen::Matrix3Xd::Random(3, 40), b = Eigen::Matrix3Xd::Random(3, 30);
    IcpTest::addCloud(document, "S", a, camera);
    IcpTest::addCloud(document, "U", b);
    IcpTest::addMesh(document, "M", b.leftCols(7));

    const QVector<WorkspaceObject> all = Registration::sideObjects(document, structuredGroup());
    ASSERT_EQ(all.size(), 1) << "imported objects stay out of the group";
    EXPECT_EQ(all[0].displayName(), "S");
    EXPECT_EQ(Registration::sideObjects(document, "M").size(), 1);
    EXPECT_TRUE(Registration::sideObjects(document, "nothing").isEmpty());

    // All points when they are few, else about the count.
    EXPECT_EQ(Registration::samplePoints(Registration::sideObjects(document, "M"), 100).cols(), 7);
    // The points of several objects are pooled: 30 from U and 7 from M make 37, below the limit of
    // 1000, so none is dropped.
    const QVector<WorkspaceObject> two{Registration::sideObjects(document, "U")[0],
                                       Registration::sideObjects(document, "M")[0]};
    EXPECT_EQ(Registration::samplePoints(two, 1000).cols(), 37);
    const Eigen::MatrixXd thinned = Registration::samplePoints(all, 10);
    EXPECT_EQ(thinned.rows(), 3);
    EXPECT_EQ(thinned.cols(), 10);
    EXPECT_EQ(Registration::samplePoints({}, 10).cols(), 0);
}

TEST_F(IcpRegistration_, TheDistanceEstimateIsTheRootOfTheMedianSquaredDistance)
{
    // Squared distances 1, 4, 9 and 16: median 6.5.
    const Eigen::MatrixXd reference = Eigen::MatrixXd::Zero(3, 1);
    Eigen::MatrixXd moving(3, 4);
    // Eigen fills row by row, so the columns are the points (1,0,0), (0,2,0), (0,0,3) and (4,0,0).
    // The median lies halfway between 4 and 9, and its root is about 2.55; the median of the plain
    // distances would be 2.5, which the tolerance tells apart.
    moving << 1, 0, 0, 4, 0, 2, 0, 0, 0, 0, 3, 0;
    EXPECT_NEAR(Registration::estimateMaxDistance(moving, reference), std::sqrt(6.5), 1e-12);
    // With no reference point there is no distance to take, and the estimate is 0 instead of an
    // error.
    EXPECT_EQ(Registration::estimateMaxDistance(moving, Eigen::MatrixXd(3, 0)), 0.0);
}

TEST_F(IcpRegistration_, AFailedRegistrationSaysWhyAndKeepsTheIdentity)
{
    const Eigen::Matrix3Xd points = IcpTest::surface(20, 10.0);
    ReraRoraICPWizardSharedData distant;
    distant.maxDistance = 0.01;
    struct Case {
        const char* what;
        Eigen::MatrixXd moving, reference;
        ReraRoraICPWizardSharedData parameters;
        QString reason;
    };
    // Two points are one short of the minimum, and the reason names the side that lacks them. The
    // last case has enough points but shifts them by 5 against a limit of 0.01, so it fails only
    // once pairs are dropped.
    const Case cases[] = {
        {"two moving points", points.leftCols(2), points, {}, "The moving object has fewer than 3 points."},
        {"two reference points", points, points.leftCols(2), {}, "The reference object has fewer than 3 points."},
        {"no pair within the limit", IcpTest::moved(IcpTest::similarity({0, 0, 1}, 0, {0, 0, 5}), points), points,
         distant,
         "An iteration kept fewer than 3 point pairs: the objects are too far apart or the maximum distance is "
         "too small."},
    };
    for (const Case& c : cases) {
        const Registration::Outcome outcome = Registration::registerPoints(c.moving, c.reference, c.parameters);
        EXPECT_FALSE(outcome.succeeded) << c.what;
        EXPECT_EQ(outcome.failureReason, c.reason) << c.what;
        // The matrix stays the identity, so a failed outcome holds no half-finished motion.
        EXPECT_TRUE(outcome.transformation.isIdentity()) << c.what;
    }
}

TEST_F(IcpRegistration_, AKnownSimilarityIsRecoveredAndAppliedAsOneStep)
{
    // The project's structured cloud is the truth scaled, turned and moved;
    // the imported cloud and mesh are the truth itself.
    const Eigen::Matrix3Xd truth = IcpTest::surface(60, 10.0);
    const Eigen::Matrix4d M = IcpTest::similarity({1, 2, 3}, 2.0, {0.1, -0.05, 0.08}, 1.02);
    const WorkspaceStereoPointCloudPtr structured = IcpTest::addCloud(document, "S", IcpTest::moved(M, truth), camera);
    IcpTest::addCloud(document, "Scan", truth);
    // The mesh starts under the same M as the structured cloud but is outside the group; it moves
    // only because followingObjects names it.
    const WorkspaceStereoMeshPtr follower = IcpTest::addMesh(document, "Model", IcpTest::moved(M, truth));

    ReraRoraICPWizardSharedData data;
    data.movingObjectName = structuredGroup();
    data.referenceObjectName = "Scan";
    data.followingObjects = QStringList{"Model"};
    // M scales by 1.02, which a rigid fit could not undo to within the tolerances below.
    data.scaleAdjustment = true;
    data.maxDistance = 0; // the automatic removal
    const Registration::Outcome outcome = Registration::registerPoints(
        Registration::samplePoints(Registration::sideObjects(document, structuredGroup()), 100000),
        Registration::samplePoints(Registration::sideObjects(document, "Scan"), 100000), data);
    ASSERT_TRUE(outcome.succeeded) << outcome.failureReason.toStdString();
    // M took the truth to the project's place and the registration brings it back, so the result
    // is compared with the inverse, whose scale is 1 / 1.02, about 0.98.
    const Eigen::Matrix4d inverse = M.inverse();
    EXPECT_LT(IcpTest::rotationDifferenceDegrees(outcome.transformation.topLeftCorner<3, 3>(),
                                                 inverse.topLeftCorner<3, 3>()),
              0.01);
    // The registration's scale is the moving side's size relative to the
    // reference, the reciprocal of the matrix's.
    EXPECT_NEAR(outcome.scale, 1.02, 1e-6);
    EXPECT_LT((outcome.transformation.topRightCorner<3, 1>() - inverse.topRightCorner<3, 1>()).norm(), 1e-4);

    // makeCommand gets only the document and this data, so the outcome has to be copied in first.
    data.transformation = outcome.transformation;
    data.scale = outcome.scale;
    document.pushCommand(Registration::makeCommand(document, data));
    ASSERT_EQ(document.undoStack()->count(), 1);
    const auto* step = dynamic_cast<const BatchCommand*>(document.undoStack()->command(0));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->text(), "Apply ICP transformations");
    // One child for the structured cloud and one for the following mesh; the reference stays where
    // it is.
    EXPECT_EQ(step->childCount(), 2);
    // Both moved onto the truth, the scale included.
    EXPECT_LT((structured->getStereoPointCloud()->positions() - truth).cwiseAbs().maxCoeff(), 1e-4);
    EXPECT_LT((follower->getStereoMesh()->vertices() - truth).cwiseAbs().maxCoeff(), 1e-4);

    // A single undo must return both objects to their start. The tolerance is tighter than above
    // because this does not depend on how well the registration fitted.
    document.undoStack()->undo();
    EXPECT_LT((structured->getStereoPointCloud()->positions() - IcpTest::moved(M, truth)).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((follower->getStereoMesh()->vertices() - IcpTest::moved(M, truth)).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(ResidualsHistogram_, ResidualsCountInTheBinOfTheNearestLowerBound)
{
    // Largest 127 with 128 bins: width 1.
    Eigen::VectorXd residuals(5);
    // The width is the largest residual over one less than the bin count, 127 / 127 = 1, and a
    // residual goes to the bin numbered by its rounded quotient. So 126.6 lands in bin 127
    // although that interval starts at 127.
    residuals << 0, 0.5, 0.49, 126.6, 127;
    const QVector<QwtIntervalSample> bins = ResidualsHistogram::bins(residuals, 128);
    ASSERT_EQ(bins.size(), 128);
    EXPECT_EQ(bins[0].value, 2) << "0 and 0.49";
    EXPECT_EQ(bins[1].value, 1) << "a half rounds up";
    EXPECT_EQ(bins[127].value, 2) << "126.6 and the largest";
    EXPECT_DOUBLE_EQ(bins[127].interval.minValue(), 127);
    EXPECT_DOUBLE_EQ(bins[127].interval.maxValue(), 128);

    EXPECT_TRUE(ResidualsHistogram::bins(Eigen::VectorXd(), 128).isEmpty());
    // All residuals zero make the width zero as well, so the quotient would be 0 / 0; they must
    // still be counted.
    const QVector<QwtIntervalSample> zeros = ResidualsHistogram::bins(Eigen::VectorXd::Zero(3), 128);
    EXPECT_EQ(zeros[0].value, 3) << "all zero: the first bin";

    const ResidualsHistogram item(residuals, 128);
    EXPECT_EQ(item.dataSize(), 128u);
    EXPECT_FLOAT_EQ(item.colourReference(), 127.0f);
    // Red grows with the value's share of the reference and blue shrinks: 255 * 0.5 / 127 is about
    // 1, leaving 254 for blue. The last bin's middle, 127.5, exceeds the reference, and red must
    // stop at 255.
    EXPECT_EQ(ResidualsHistogram::columnColor(0.5, 127), QColor(1, 0, 254)) << "the first bin is nearly blue";
    EXPECT_EQ(ResidualsHistogram::columnColor(127.5, 127), QColor(255, 0, 0)) << "the last one red";
    EXPECT_EQ(ResidualsHistogram::columnColor(0, 0), QColor(0, 0, 255)) << "0 / 0";
}

} // namespace
