// Multi-ICP on the sample job's dense cloud (the PLY export of the project
// kept by the CTest entry tools.BatchRunsTheSampleScene, named by
// VESK_SAMPLE_BATCH_PROJECT): the cloud cut three ways into a 3 x 3 grid of
// overlapping pieces, every piece but the centre one turned by 2 to 5
// degrees about its centroid and moved by 1 to 1.5 % of the diagonal, then
// the wizard's default run (its sampling, the automatic pairing onto the
// centre piece and its distance).
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <QStringList>
#include <gtest/gtest.h>
#include <omp.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/SampleDenseExport.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpPairing.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "VeskBramor/StereoPointCloud.h"

namespace {

struct Cut {
    std::vector<Eigen::MatrixXd> samples;
    std::vector<Eigen::Matrix4d> truths; // the motion of each piece
};

// Each cell of the grid over x and y grown by 30 % of a cell on every side.
Cut cut(const Eigen::Matrix3Xd& cloud, unsigned seed, double diagonal)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    const Eigen::Vector3d low = cloud.rowwise().minCoeff(), high = cloud.rowwise().maxCoeff();
    const Eigen::Vector3d cell = (high - low) / 3;
    Cut out;
    for (int k = 0; k < 9; ++k) {
        const double x0 = low.x() + cell.x() * (k % 3 - 0.3), y0 = low.y() + cell.y() * (k / 3 - 0.3);
        std::vector<Eigen::Index> kept;
        for (Eigen::Index i = 0; i < cloud.cols(); ++i)
            if (cloud(0, i) >= x0 && cloud(0, i) <= x0 + 1.6 * cell.x() && cloud(1, i) >= y0 &&
                cloud(1, i) <= y0 + 1.6 * cell.y())
                kept.push_back(i);
        Eigen::MatrixXd piece(3, static_cast<Eigen::Index>(kept.size()));
        for (std::size_t j = 0; j < kept.size(); ++j)
            piece.col(static_cast<Eigen::Index>(j)) = cloud.col(kept[j]);
        Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
        if (k != 4) {
            const Eigen::Vector3d axis = Eigen::Vector3d(normal(random), normal(random), normal(random)).normalized();
            const double degrees = 2.0 + 3.0 * uniform(random);
            const Eigen::Vector3d direction =
                Eigen::Vector3d(normal(random), normal(random), normal(random)).normalized();
            const double share = 0.01 + 0.005 * uniform(random);
            const Eigen::Matrix3d R = Eigen::AngleAxisd(degrees * M_PI / 180, axis).toRotationMatrix();
            const Eigen::Vector3d centre = piece.rowwise().mean();
            M.topLeftCorner<3, 3>() = R;
            M.topRightCorner<3, 1>() = centre - R * centre + share * diagonal * direction;
        }
        const Eigen::MatrixXd moved = (M.topLeftCorner<3, 3>() * piece).colwise() + M.topRightCorner<3, 1>();
        out.samples.push_back(IcpPointSets::samplePoints(moved, 100000));
        out.truths.push_back(M);
    }
    return out;
}

// The same run at 2 and 4 threads.
std::vector<MultiIcpRegistration::Summary> atTwoAndFourThreads(
    const std::vector<Eigen::MatrixXd>& samples, const std::vector<MultiIcpRegistration::IndexPair>& pairs,
    const MultiIcpRegistration::Parameters& parameters)
{
    const int threads = omp_get_max_threads();
    std::vector<MultiIcpRegistration::Summary> runs;
    for (int t : {2, 4}) {
        omp_set_num_threads(t);
        runs.push_back(MultiIcpRegistration::solve(samples, pairs, parameters, nullptr));
    }
    omp_set_num_threads(threads);
    return runs;
}

} // namespace

class MultiIcpOnTheSampleCloud : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString project = qEnvironmentVariable("VESK_SAMPLE_BATCH_PROJECT");
        if (project.isEmpty())
            GTEST_SKIP() << "VESK_SAMPLE_BATCH_PROJECT names no project: run it through ctest, after "
                            "tools.BatchRunsTheSampleScene";
        InterfaceTest::ensureApplication();
        ModelScan scan;
        ASSERT_TRUE(readSampleDenseExport(project, scan));
        cloud = scan.cloud()->getAllPositions();
        ASSERT_GT(cloud.cols(), 300000);
        diagonal = (cloud.rowwise().maxCoeff() - cloud.rowwise().minCoeff()).norm();
    }
    Eigen::Matrix3Xd cloud;
    double diagonal = 0;
};

// Every piece is registered, none in another minimum (each within 0.1 % of
// the diagonal and 0.02 degrees of its truth), and the run decides the same
// on the same poses at 2 and 4 threads.
TEST_F(MultiIcpOnTheSampleCloud, ThreeCutsRegisterEveryPieceNearItsTruthAtAnyThreadCount)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const Cut c = cut(cloud, seed, diagonal);
        const MultiIcpPairing::Result pairing = MultiIcpPairing::compute(c.samples, 4, -1);
        MultiIcpRegistration::Parameters parameters;
        parameters.distance = pairing.distance;
        const std::vector<MultiIcpRegistration::Summary> runs =
            atTwoAndFourThreads(c.samples, pairing.pairs, parameters);
        const MultiIcpRegistration::Summary& s = runs.front();
        ASSERT_TRUE(s.succeeded) << "cut " << seed << ": " << s.message.toStdString();
        EXPECT_EQ(runs[1].message, s.message) << "cut " << seed;
        for (int k = 0; k < 9; ++k) {
            const auto i = static_cast<std::size_t>(k);
            EXPECT_TRUE(runs[1].transformations[i] == s.transformations[i]) << "cut " << seed << " piece " << k;
            if (k == 4)
                continue;
            const MultiIcpRegistration::ObjectCheck& check = s.objects[i];
            EXPECT_TRUE(check.registered) << "cut " << seed << " piece " << k << ": " << s.message.toStdString();
            if (!check.registered)
                continue;
            // Relative to the centre piece; the worst point's displacement.
            const Eigen::Matrix4d residual = s.transformations[4].inverse() * s.transformations[i] * c.truths[i];
            const double turn = Eigen::AngleAxisd(Eigen::Matrix3d(residual.topLeftCorner<3, 3>())).angle() * 180 / M_PI;
            const Eigen::MatrixXd& p = c.samples[i];
            const Eigen::MatrixXd original =
                c.truths[i].topLeftCorner<3, 3>().transpose() * (p.colwise() - c.truths[i].topRightCorner<3, 1>());
            const Eigen::MatrixXd back =
                (residual.topLeftCorner<3, 3>() * original).colwise() + residual.topRightCorner<3, 1>();
            const double shift = (back - original).colwise().norm().maxCoeff();
            EXPECT_LE(turn, 0.02) << "cut " << seed << " piece " << k;
            EXPECT_LE(shift, 1e-3 * diagonal) << "cut " << seed << " piece " << k;
            // Its reported deviations cover its error.
            EXPECT_LE(turn, 3 * check.turnDeviation) << "cut " << seed << " piece " << k;
            EXPECT_LE(shift, 3 * check.shiftDeviation) << "cut " << seed << " piece " << k;
        }
    }
}

// A corner piece whose only partner is refused (here for its overlap: a
// block of points far above the scene joins that partner's sample) is
// registered on the registered pieces it overlaps instead, near its truth,
// the same at 2 and 4 threads.
TEST_F(MultiIcpOnTheSampleCloud, APieceWhosePartnerIsRefusedIsRegisteredOnThePiecesItOverlaps)
{
    Cut c = cut(cloud, 1, diagonal);
    const MultiIcpPairing::Result pairing = MultiIcpPairing::compute(c.samples, 4, -1);
    // Piece 0 keeps only its pairing onto piece 3.
    std::vector<MultiIcpRegistration::IndexPair> pairs;
    for (const auto& p : pairing.pairs)
        if (p.first != 0)
            pairs.push_back(p);
    pairs.emplace_back(0, 3);
    Eigen::MatrixXd& three = c.samples[3];
    const Eigen::Index n = three.cols();
    Eigen::MatrixXd grown(3, 10 * n);
    grown.leftCols(n) = three;
    for (int k = 1; k < 10; ++k)
        grown.middleCols(k * n, n) = three.colwise() + Eigen::Vector3d(0, 0, 10.0 * k * diagonal);
    three = grown;
    MultiIcpRegistration::Parameters parameters;
    parameters.distance = pairing.distance;
    const std::vector<MultiIcpRegistration::Summary> runs = atTwoAndFourThreads(c.samples, pairs, parameters);
    const MultiIcpRegistration::Summary& s = runs.front();
    ASSERT_TRUE(s.succeeded) << s.message.toStdString();
    EXPECT_EQ(runs[1].message, s.message);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(runs[1].transformations[i] == s.transformations[i]) << "piece " << i;
    EXPECT_FALSE(s.objects[3].registered);
    EXPECT_NE(s.objects[3].reason.indexOf("only"), -1) << s.objects[3].reason.toStdString();
    const MultiIcpRegistration::ObjectCheck& zero = s.objects[0];
    ASSERT_TRUE(zero.registered) << s.message.toStdString();
    EXPECT_FALSE(zero.addedPartners.empty());
    EXPECT_NE(s.message.indexOf("Object 0 was registered on"), -1) << s.message.toStdString();
    const Eigen::Matrix4d residual = s.transformations[4].inverse() * s.transformations[0] * c.truths[0];
    const double turn = Eigen::AngleAxisd(Eigen::Matrix3d(residual.topLeftCorner<3, 3>())).angle() * 180 / M_PI;
    EXPECT_LE(turn, 0.02);
    EXPECT_LE(turn, 3 * zero.turnDeviation);
    const double shift = residual.topRightCorner<3, 1>().norm();
    EXPECT_LE(shift, 1e-3 * diagonal);
}
