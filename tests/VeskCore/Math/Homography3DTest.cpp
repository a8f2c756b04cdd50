/*
 * Checks the 4 x 4 homography between two sets of 3D points, and a variant that measures its
 * errors through camera observations. A correspondence is one column with the source point in rows
 * 0-2 and the target in rows 3-5; an eight-row form carries homogeneous coordinates. The plain
 * model is computed from the columns and then asked for squared distances. The camera variant
 * takes projection matrices, a count of fixed cameras and per-camera observations at construction,
 * and reports NaN for a point it cannot measure.
 */
#include "VeskCore/Math/Homography3D.h"
#include "VeskCore/Math/Homography3DPPM.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <gtest/gtest.h>

using VeskCore::Homography3D;
using VeskCore::Homography3DPPM;

namespace {

Eigen::Matrix4d trueH3()
{
    Eigen::Matrix4d H;
    // With coordinates in [-2, 2] the last row gives a fourth coordinate of 1 plus or minus 0.04 +
    // 0.02 + 0.06 = 0.12, so dividing by it is well conditioned for the points from randomPoints.
    H << 1.2, 0.1, -0.2, 0.5, 0.05, 0.9, 0.1, -0.3, -0.1, 0.2, 1.1, 0.8, 0.02, -0.01, 0.03, 1.0;
    return H;
}

// The source stays exact; noise goes onto the target after division by the fourth coordinate.
Eigen::MatrixXd correspondences(const Eigen::Matrix4d& H, const Eigen::MatrixXd& X, double noise,
                                VeskTest::SyntheticRandom& draw)
{
    Eigen::MatrixXd d(6, X.cols());
    for (int i = 0; i < X.cols(); ++i) {
        const Eigen::Vector4d y = H * X.col(i).homogeneous();
        d.col(i) << X.col(i), y.head<3>() / y(3) + Eigen::Vector3d(draw.gaussian(noise), draw.gaussian(noise), draw.gaussian(noise));
    }
    return d;
}

Eigen::MatrixXd randomPoints(VeskTest::SyntheticRandom& draw, int n)
{
    Eigen::MatrixXd X(3, n);
    for (int i = 0; i < n; ++i)
        X.col(i) << draw.uniform(-2, 2), draw.uniform(-2, 2), draw.uniform(-2, 2);
    return X;
}

} // namespace

TEST(Homography3D, ExactOnMinimalNoiselessSamples)
{
    VeskTest::SyntheticRandom draw(71);
    const Eigen::Matrix4d H0 = trueH3();
    // Five points are the minimum: each gives 3 equations, and 5 x 3 = 15 matches the 16 entries
    // of H less the free scale. Thirty points test the overdetermined case.
    for (int n : {5, 30}) {
        const Eigen::MatrixXd d = correspondences(H0, randomPoints(draw, n), 0.0, draw);
        Homography3D h;
        EXPECT_TRUE(h.getMatrix().isIdentity(0.0));
        if (n == 5) {
            EXPECT_FALSE(h.isDegenerate(d));
        }
        h.compute(d);
        EXPECT_EQ(h.getMatrix()(3, 3), 1.0);
        EXPECT_LT((h.getMatrix() - H0).norm(), 1e-8) << n;
        Eigen::VectorXd e;
        h.computeErrors(d, e);
        // Errors are squared distances, so this bound means 1e-8 in length.
        EXPECT_LT(e.maxCoeff(), 1e-16);

        // The homogeneous form gives the same errors.
        Eigen::MatrixXd d8(8, n);
        // The target is stored as (2y, 2), which is the same point as y. computeErrors has to
        // divide by the fourth coordinate, or the error would be as large as the point's own
        // length.
        d8 << d.topRows(3), Eigen::RowVectorXd::Ones(n), 2.0 * d.bottomRows(3), Eigen::RowVectorXd::Constant(n, 2.0);
        Eigen::VectorXd e8;
        h.computeErrors(d8, e8);
        EXPECT_LT(e8.maxCoeff(), 1e-16);
    }
}

TEST(Homography3D, DegenerateSamplesAndShapes)
{
    VeskTest::SyntheticRandom draw(72);
    const Eigen::MatrixXd d = correspondences(trueH3(), randomPoints(draw, 5), 0.0, draw);
    Homography3D h;
    // Puts source points 0 to 3 on the plane z = 0.3x - 0.2y + 1. Four coplanar points out of five
    // already leave H undetermined.
    Eigen::MatrixXd srcPlane = d;
    for (int i = 0; i < 4; ++i)
        srcPlane(2, i) = 0.3 * srcPlane(0, i) - 0.2 * srcPlane(1, i) + 1.0;
    EXPECT_TRUE(h.isDegenerate(srcPlane));
    Eigen::MatrixXd dstPlane = d;
    // Here point 1 is the one left off the plane z = 0.5, so a check that looks at the first four
    // points alone would miss it.
    for (int i : {0, 2, 3, 4})
        dstPlane(5, i) = 0.5;
    EXPECT_TRUE(h.isDegenerate(dstPlane));

    VeskTest::LogCapture log;
    // Too few columns give false plus a log message, while a wrong row count below gives true. A
    // false result therefore does not prove that the sample can be used.
    EXPECT_FALSE(h.isDegenerate(d.leftCols(4)));
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(h.isDegenerate(Eigen::MatrixXd::Random(7, 5)));

    // Without clearing, the message from the four-column call above would satisfy the next check.
    log.clear();
    h.compute(d.leftCols(4));
    EXPECT_TRUE(log.contains("Invalid input."));

    // A transferred point 2 units off its target: error 4. A 7-row matrix
    // leaves the output alone.
    Eigen::MatrixXd off(6, 1);
    // (1, 2, 3) against (3, 2, 1) differs by (2, 0, -2): 4 + 0 + 4 = 8.
    off << 1, 2, 3, 3, 2, 1;
    Eigen::VectorXd e;
    Homography3D::computeErrors(Eigen::MatrixXd::Identity(4, 4), off, e);
    EXPECT_NEAR(e(0), 8.0, 1e-12);
    off << 1, 2, 3, 1, 2, 5;
    Homography3D::computeErrors(Eigen::MatrixXd::Identity(4, 4), off, e);
    EXPECT_NEAR(e(0), 4.0, 1e-12);
    Eigen::VectorXd keep = Eigen::VectorXd::Constant(3, 7.0);
    h.computeErrors(Eigen::MatrixXd::Zero(7, 3), keep);
    EXPECT_EQ(keep, Eigen::VectorXd::Constant(3, 7.0));
}

TEST(Homography3D, Refinement)
{
    VeskTest::SyntheticRandom draw(73);
    const Eigen::Matrix4d H0 = trueH3();
    // Fifteen columns: the minimiser refuses, H is only rescaled.
    {
        // Fifteen is one less than the 16 entries of H.
        const Eigen::MatrixXd d = correspondences(H0, randomPoints(draw, 15), 0.01, draw);
        Homography3D h;
        h.compute(d);
        const Eigen::MatrixXd before = h.getMatrix();
        VeskTest::LogCapture log;
        h.refine(d);
        EXPECT_TRUE(log.contains("Levenberg Marquardt: invalid input"));
        // compute already left entry (3, 3) at 1, so rescaling by it changes nothing.
        EXPECT_LT((h.getMatrix() - before).norm(), 1e-12);
    }
    const Eigen::MatrixXd d = correspondences(H0, randomPoints(draw, 80), 0.01, draw);
    Homography3D lin, ref;
    lin.compute(d);
    // Both models get the same linear estimate, so a difference in the error sums comes from
    // refine alone.
    ref.compute(d);
    ref.refine(d);
    Eigen::VectorXd a, b;
    lin.computeErrors(d, a);
    ref.computeErrors(d, b);
    EXPECT_LE(b.sum(), a.sum() * (1 + 1e-9));
    EXPECT_EQ(ref.getMatrix()(3, 3), 1.0);
    EXPECT_LT((ref.getMatrix() - H0).norm(), 0.05);
}

TEST(Homography3DPPM, ErrorsAfterRetriangulation)
{
    VeskTest::SyntheticRandom draw(74);
    // Point i of the scene is column i in the observations of each camera and in d below, so the
    // NaN column and the error entries refer to the same point.
    const auto scene = EstimationTest::makeMultiViewScene(draw, 4, 40, 0.0);
    const Eigen::Matrix4d H0 = trueH3();
    // Cameras 0-1 in the fixed frame; 2-3 expressed in the moved frame.
    std::vector<Eigen::MatrixXd> cams = scene.cameras;
    for (int j = 2; j < 4; ++j)
        cams[j] = scene.cameras[j] * H0.inverse();
    std::vector<Eigen::MatrixXd> obs = scene.observations;
    // Point 0 is seen by camera 3 only.
    for (int j = 0; j < 3; ++j)
        obs[j].col(0).setConstant(NAN);
    // The target column is H0 X. A moved camera P H0^-1 projects it to P H0^-1 H0 X = P X, so the
    // recorded image points stay valid although the camera matrices changed.
    const Eigen::MatrixXd d = correspondences(H0, scene.points, 0.0, draw);

    Homography3DPPM model(cams, 2, obs);
    EXPECT_EQ(Homography3DPPM::getSampleSize(), 5);
    // Takes points 1 to 5, a minimal sample that leaves out the unusable point 0.
    model.compute(d.middleCols(1, 5));
    Eigen::VectorXd e;
    model.computeErrors(d, e);
    ASSERT_EQ(e.size(), 40);
    // One view cannot fix a 3D point, so no distance exists for point 0 and NaN is expected in
    // place of a number.
    EXPECT_TRUE(std::isnan(e(0)));
    EXPECT_LT(e.tail(39).maxCoeff(), 1e-10);

    // Every camera moved when nOfFixedCameras is 0; one more column is
    // reported and the errors still cover the points.
    Homography3DPPM all(cams, 0, obs);
    // 41 columns against 40 observed points. The surplus must be reported, and the result keeps 40
    // entries.
    Eigen::MatrixXd wide(6, 41);
    wide << d, d.col(0);
    VeskTest::LogCapture log;
    all.computeErrors(wide, e);
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_EQ(e.size(), 40);
}

TEST(Homography3DPPM, InputChecksAndRefusals)
{
    VeskTest::SyntheticRandom draw(75);
    const auto scene = EstimationTest::makeMultiViewScene(draw, 3, 10, 0.0);
    const Eigen::MatrixXd d = correspondences(Eigen::Matrix4d::Identity(), scene.points, 0.0, draw);
    {
        // The capture has to exist before the model, because the constructor itself logs.
        VeskTest::LogCapture log;
        // Three fixed cameras out of three leave none in the moved frame. The count is reported,
        // yet the object stays usable and returns one error per column.
        Homography3DPPM m(scene.cameras, 3, scene.observations);
        EXPECT_TRUE(log.contains("Invalid nOfFixedCameras"));
        Eigen::VectorXd e;
        m.computeErrors(d, e);
        EXPECT_EQ(e.size(), 10);
    }
    {
        VeskTest::LogCapture log;
        auto obs = scene.observations;
        // Gives camera 1 three rows of observations in place of image coordinates, which has its
        // own message.
        obs[1] = Eigen::MatrixXd::Zero(3, 10);
        Homography3DPPM m(scene.cameras, 1, obs);
        EXPECT_TRUE(log.contains("Invalid points input."));
    }
    // Refused inputs: empty lists and a negative count; every error is NaN.
    for (int nFixed : {0, -1}) {
        VeskTest::LogCapture log;
        const std::vector<Eigen::MatrixXd> none;
        // nFixed selects the case: 0 goes with empty lists, -1 with valid lists and a bad count.
        Homography3DPPM m = nFixed == 0 ? Homography3DPPM(none, 0, none) : Homography3DPPM(scene.cameras, -1, scene.observations);
        EXPECT_TRUE(log.contains(nFixed == 0 ? "Invalid input." : "Invalid nOfFixedCameras"));
        Eigen::VectorXd e;
        m.computeErrors(d, e);
        // Checked first because "all entries are NaN" would also hold for an empty vector.
        ASSERT_EQ(e.size(), 10);
        EXPECT_TRUE(e.array().isNaN().all());
    }
}
