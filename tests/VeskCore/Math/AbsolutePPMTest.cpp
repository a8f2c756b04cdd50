/*
 * Checks the estimate of the similarity that joins two camera clusters, together with the
 * reprojection errors computed per point. makeMerge builds a four-camera scene and re-expresses
 * cameras 2 and 3, with a copy of the points, in a second frame related to the first by a known S,
 * so an estimate can be compared with S directly. The fixed-camera count given to the constructor
 * splits the camera list in two. Refused input is recognised by its log message and by errors that
 * are NaN.
 */
#include "VeskCore/Math/AbsolutePPM.h"

#include "support/LogCapture.h"
#include "EstimationScenes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using VeskCore::AbsolutePPM;

namespace {

struct Merge {
    std::vector<Eigen::MatrixXd> cameras;
    std::vector<Eigen::MatrixXd> observations;
    Eigen::MatrixXd data; // fixed frame, then moved frame
    Eigen::Matrix4d S;    // moved -> fixed
};

Merge makeMerge(VeskTest::SyntheticRandom& draw, int n, double noise)
{
    const auto scene = EstimationTest::makeMultiViewScene(draw, 4, n, noise);
    Merge m;
    m.S.setIdentity();
    // The factor 0.5 makes S a true similarity, so an estimate that recovered just rotation and
    // translation could not match it.
    m.S.topLeftCorner<3, 3>() = 0.5 * draw.rotation(1.0);
    m.S.block<3, 1>(0, 3) = Eigen::Vector3d(1, -2, 0.5);
    m.cameras = scene.cameras;
    for (int j = 2; j < 4; ++j)
        m.cameras[j] = scene.cameras[j] * m.S; // moved cluster's own frame
    // The observations need no change: a moved camera P * S applied to a moved point S^-1 * X
    // gives P * X, the same pixel as before.
    m.observations = scene.observations;
    m.data.resize(6, n);
    const Eigen::Matrix4d Sinv = m.S.inverse();
    for (int i = 0; i < n; ++i)
        m.data.col(i) << scene.points.col(i), (Sinv * scene.points.col(i).homogeneous()).head<3>();
    return m;
}

} // namespace

TEST(AbsolutePPM, ExactDataGiveZeroErrors)
{
    VeskTest::SyntheticRandom draw(81);
    const Merge m = makeMerge(draw, 30, 0.0);
    AbsolutePPM model(m.cameras, 2, m.observations);
    EXPECT_TRUE(model.getMatrix().isIdentity(0.0));
    // Three columns fix the transform; the errors below are then taken over all 30 points, 27 of
    // which had no part in the estimate.
    model.compute(m.data.leftCols(3));
    EXPECT_LT((model.getMatrix() - m.S).norm(), 1e-9);
    Eigen::VectorXd e;
    model.computeErrors(m.data, e);
    ASSERT_EQ(e.size(), 30);
    EXPECT_LT(e.maxCoeff(), 1e-12);

    // Scaling a camera matrix changes no error.
    auto scaled = m.cameras;
    // Projection divides by the third homogeneous coordinate, so a common factor cancels, its
    // negative sign included.
    scaled[3] *= -7.0;
    AbsolutePPM other(scaled, 2, m.observations);
    other.compute(m.data);
    Eigen::VectorXd e2;
    other.computeErrors(m.data, e2);
    EXPECT_LT((e2 - e).cwiseAbs().maxCoeff(), 1e-12);

    Eigen::MatrixXd pts = m.data.bottomRows(3);
    model.transformPoints(pts);
    EXPECT_LT((pts - m.data.topRows(3)).norm(), 1e-9);
}

TEST(AbsolutePPM, FreshModelGivesPlainReprojectionErrors)
{
    VeskTest::SyntheticRandom draw(82);
    Merge m = makeMerge(draw, 6, 0.0);
    // Under the identity the moved cameras see rows 3-5 as they are.
    Eigen::MatrixXd data = m.data;
    data.bottomRows(3) = m.data.topRows(3);
    // Taking S out again (P * S * S^-1 = P) makes the identity the right transform, so the errors
    // come from the edits to obs alone.
    auto cams = m.cameras;
    for (int j = 2; j < 4; ++j)
        cams[j] = cams[j] * m.S.inverse();
    auto obs = m.observations;
    obs[0](0, 1) += 3.0; // 3 px off in camera 0, seen by all four: 9 / 4
    for (int j = 1; j < 4; ++j)
        obs[j].col(2).setConstant(NAN); // seen by camera 0 only, 2 px off
    // The error is the mean squared pixel distance over the cameras that see the point, here 2 * 2
    // / 1 = 4.
    obs[0](1, 2) += 2.0;
    for (int j = 0; j < 4; ++j)
        obs[j].col(3).setConstant(NAN); // seen by none
    AbsolutePPM model(cams, 0, obs);
    Eigen::VectorXd e;
    model.computeErrors(data, e);
    EXPECT_NEAR(e(0), 0.0, 1e-12);
    EXPECT_NEAR(e(1), 9.0 / 4.0, 1e-9);
    EXPECT_NEAR(e(2), 4.0, 1e-9);
    // With no observation there is nothing to average, and the result is NaN, not a zero that
    // would look like a perfect fit.
    EXPECT_TRUE(std::isnan(e(3)));
}

TEST(AbsolutePPM, InputChecksAndRefusals)
{
    VeskTest::SyntheticRandom draw(83);
    const Merge m = makeMerge(draw, 5, 0.0);
    {
        VeskTest::LogCapture log;
        // Four fixed cameras out of four would leave none in the moved cluster.
        AbsolutePPM model(m.cameras, 4, m.observations);
        EXPECT_TRUE(log.contains("Invalid nOfFixedCameras"));
    }
    {
        VeskTest::LogCapture log;
        auto cams = m.cameras;
        cams[2] = Eigen::MatrixXd::Identity(3, 3);
        AbsolutePPM model(cams, 1, m.observations);
        EXPECT_TRUE(log.contains("Invalid cameras input."));
        Eigen::VectorXd e;
        model.computeErrors(m.data, e);
        EXPECT_EQ(e.size(), 5);
    }
    const std::vector<Eigen::MatrixXd> none;
    struct Case {
        std::vector<Eigen::MatrixXd> cams, obs;
        int nFixed;
        const char* message;
    };
    const Case cases[] = {{none, none, 0, "Invalid input."},
                          {m.cameras, none, 0, "Invalid input."},
                          {m.cameras, m.observations, -2, "Invalid nOfFixedCameras"}};
    for (const Case& c : cases) {
        VeskTest::LogCapture log;
        AbsolutePPM model(c.cams, c.nFixed, c.obs);
        EXPECT_TRUE(log.contains(c.message));
        model.compute(m.data);
        Eigen::VectorXd e;
        model.computeErrors(m.data, e);
        ASSERT_EQ(e.size(), 5);
        EXPECT_TRUE(e.array().isNaN().all());
    }
    AbsolutePPM empty;
    Eigen::VectorXd e;
    // Zero columns give an empty error vector even on a default-constructed model.
    empty.computeErrors(Eigen::MatrixXd::Zero(6, 0), e);
    EXPECT_EQ(e.size(), 0);
}
