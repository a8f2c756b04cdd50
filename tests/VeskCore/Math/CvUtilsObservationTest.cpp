// Observation sets, point normalisation and inlier selection by MAD.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "VeskCore/Math/CvUtils.h"
#include "support/LogCapture.h"

using namespace VeskCore;
using VeskTest::LogCapture;

namespace {

// Checks the conversions between two forms of observation sets, lists of (x, y, index) and two-row
// matrices with one column per index, against small hand-computed data. The first tests take their
// input from twoCameras() and compare the lists that come back through same(). Normalisation is
// judged by the transformed points together with the returned matrix, and the MAD selection by a
// table of values with the index lists expected for them.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Compares exactly and in order: the same observations in another sequence count as different, and
// so does a NaN coordinate, even against itself. The size check comes first because ib advances in
// step with the loop over a.
bool same(const ObservationList& a, const ObservationList& b)
{
    if (a.size() != b.size())
        return false;
    auto ib = b.begin();
    for (const Observation& o : a) {
        if (o.x != ib->x || o.y != ib->y || o.index != ib->index)
            return false;
        ++ib;
    }
    return true;
}

// Camera 0 sees points 0 and 2, camera 1 sees only point 1, so both lists leave gaps that a
// conversion has to fill or skip.
std::vector<ObservationList> twoCameras()
{
    return {{{10, 20, 0}, {30, 40, 2}}, {{50, 60, 1}}};
}

} // namespace

TEST(ObservationSets, ListsToMatricesAndBack)
{
    const std::vector<Eigen::MatrixXd> m = CvUtils::observationListsToMatrices(twoCameras());
    ASSERT_EQ(m.size(), 2u);
    ASSERT_EQ(m[0].rows(), 2);
    // The width comes from the largest index over all cameras, 2 + 1 = 3, so m[1] also has three
    // columns although its only index is 1.
    ASSERT_EQ(m[0].cols(), 3);
    EXPECT_EQ(m[0](0, 0), 10);
    EXPECT_EQ(m[0](1, 0), 20);
    EXPECT_TRUE(std::isnan(m[0](0, 1)) && std::isnan(m[0](1, 1)));
    EXPECT_EQ(m[0](0, 2), 30);
    EXPECT_TRUE(std::isnan(m[1](0, 0)) && std::isnan(m[1](0, 2)));
    EXPECT_EQ(m[1](1, 1), 60);

    const std::vector<ObservationList> back = CvUtils::observationMatricesToLists(m);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(same(back[0], twoCameras()[0]));
    EXPECT_TRUE(same(back[1], twoCameras()[1]));
}

TEST(ObservationSets, TransposeAndTransposeBack)
{
    const std::vector<ObservationList> t = CvUtils::transposeObservationLists(twoCameras());
    ASSERT_EQ(t.size(), 3u);
    // Transposing swaps the roles of list position and index: point 2 was seen by camera 0, so
    // t[2] holds (30, 40) with index 0.
    EXPECT_TRUE(same(t[0], {{10, 20, 0}}));
    EXPECT_TRUE(same(t[1], {{50, 60, 1}}));
    EXPECT_TRUE(same(t[2], {{30, 40, 0}}));
    const std::vector<ObservationList> back = CvUtils::transposeObservations(t);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(same(back[0], twoCameras()[0]));
    EXPECT_TRUE(same(back[1], twoCameras()[1]));
}

TEST(ObservationSets, EmptyInputsAndNanColumns)
{
    const std::vector<ObservationList> empty(2);
    const std::vector<Eigen::MatrixXd> m = CvUtils::observationListsToMatrices(empty);
    ASSERT_EQ(m.size(), 2u);
    // Without observations the count does not drop to 0: there is still one NaN column per camera,
    // and one list after transposing.
    EXPECT_EQ(m[0].cols(), 1);
    EXPECT_TRUE(std::isnan(m[1](0, 0)));
    EXPECT_EQ(CvUtils::transposeObservationLists(empty).size(), 1u);
    EXPECT_TRUE(CvUtils::observationListsToMatrices({}).empty());
    EXPECT_EQ(CvUtils::transposeObservationLists({}).size(), 1u);

    Eigen::MatrixXd a(2, 2);
    // The values fill row by row, giving columns (NaN, 5) and (5, NaN). Only a NaN x marks a
    // column as missing, so the second is kept with its NaN y.
    a << NaN, 5, 5, NaN;
    const std::vector<ObservationList> l = CvUtils::observationMatricesToLists({a, Eigen::MatrixXd(2, 0)});
    ASSERT_EQ(l[0].size(), 1u);
    EXPECT_EQ(l[0].front().index, 1u);
    EXPECT_TRUE(std::isnan(l[0].front().y));
    EXPECT_TRUE(l[1].empty());
    // A matrix with fewer than two rows is not read.
    EXPECT_TRUE(CvUtils::observationMatricesToLists({Eigen::MatrixXd::Ones(1, 3)})[0].empty());
}

TEST(ObservationSets, LargestIndexDoesNotWrap)
{
    // The largest index is counted in 64 bits: index 2^32 - 1 would wrap a
    // 32-bit count to 0. A large but real index still gets its column.
    const std::vector<ObservationList> lists{{{1, 2, 99999}}};
    const std::vector<Eigen::MatrixXd> m = CvUtils::observationListsToMatrices(lists);
    ASSERT_EQ(m[0].cols(), 100000);
    EXPECT_EQ(m[0](0, 99999), 1);
}

TEST(Normalization, TwoDimensionalSquareAndScaledSquare)
{
    Eigen::MatrixXd p(2, 4);
    p << 0, 2, 0, 2, 0, 0, 2, 2;
    for (double scale : {1.0, 10.0}) {
        Eigen::MatrixXd n, T;
        CvUtils::normalizeCoordinates2d(scale * p, n, T);
        Eigen::MatrixXd expected(2, 4);
        expected << -1, 1, -1, 1, -1, -1, 1, 1;
        EXPECT_LT((n - expected).norm(), 1e-12);
        Eigen::Matrix3d Te;
        // For scale 10 the corners lie at 0 and 20 with centroid 10; the factor 1/10 then gives
        // the offset -10/10 = -1, the same as for scale 1.
        Te << 1 / scale, 0, -1, 0, 1 / scale, -1, 0, 0, 1;
        EXPECT_LT((T - Te).norm(), 1e-12);
    }
}

TEST(Normalization, SingleColumnWrongRowsAndThreeDimensions)
{
    Eigen::MatrixXd n, T;
    // A single point has no spread to scale by, so it comes back unchanged with the identity.
    CvUtils::normalizeCoordinates2d(Eigen::Vector2d(7, -3), n, T);
    EXPECT_EQ(n, Eigen::MatrixXd(Eigen::Vector2d(7, -3)));
    EXPECT_EQ(T, Eigen::MatrixXd::Identity(3, 3));

    LogCapture log;
    CvUtils::normalize2DPoints(Eigen::MatrixXd::Ones(3, 4), n, T);
    EXPECT_TRUE(log.contains("Invalid input."));
    // Both outputs still held the previous result, so size 0 shows that a refused input clears
    // them.
    EXPECT_EQ(n.size(), 0);
    EXPECT_EQ(T.size(), 0);

    Eigen::MatrixXd p(3, 4);
    p << 1, -1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0;
    CvUtils::normalizeCoordinates3d(p, n, T);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(n.col(j).norm(), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(T(0, 0), std::sqrt(3.0), 1e-12);
    EXPECT_EQ(T.rows(), 4);
}

TEST(Normalization, MissingColumnsAreCopied)
{
    Eigen::MatrixXd p(2, 5);
    p << 0, 2, NaN, 0, 2, 0, 0, 7, 2, 2;
    Eigen::MatrixXd n, T;
    CvUtils::normalizeCoordinates2dWithMissing(p, n, T);
    EXPECT_TRUE(std::isnan(n(0, 2)));
    EXPECT_EQ(n(1, 2), 7);
    // The complete columns are the corners of a square with centroid (1, 1). The factor here is
    // 0.5, so 0 maps to (0 - 1) * 0.5 = -0.5.
    EXPECT_NEAR(n(0, 0), -0.5, 1e-12);
    EXPECT_NEAR(n(1, 4), 0.5, 1e-12);
    EXPECT_NEAR(T(0, 0), 0.5, 1e-12);
    EXPECT_NEAR(T(0, 2), -0.5, 1e-12);
}

TEST(SelectInliersByMad, TableOfCases)
{
    const double eps = 2.220446049250313e-16;
    struct Case {
        std::vector<double> values;
        std::vector<std::uint32_t> inliers;
        std::vector<std::uint32_t> outliers;
    };
    // In {1, 2, 3, 4, 100} the median is 3 and the MAD 1, so 100 deviates by 97 and falls out. In
    // {0, 0, 0, 10} the MAD is 0, yet the zeros must stay.
    const Case cases[] = {
        {{5.0}, {0}, {}},
        {{2, 2, 2}, {0, 1, 2}, {}},
        {{0, 0, 0, 10}, {0, 1, 2}, {3}},
        {{1, 2, 3, 4, 100}, {0, 1, 2, 3}, {4}},
        {{1, NaN, 2, 3}, {0, 2, 3}, {1}},
        {{NaN, NaN, 1}, {}, {0, 1, 2}}, // the median itself is NaN
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop because the function appends to the list and would carry over
        // earlier outliers.
        std::vector<std::uint32_t> out;
        EXPECT_EQ(CvUtils::selectInliersByMad(c.values, 3.5, &out, eps), c.inliers);
        EXPECT_EQ(out, c.outliers);
    }
}

TEST(SelectInliersByMad, OutliersAppendAndAliasesAgree)
{
    std::vector<std::uint32_t> out{42};
    const std::vector<double> v{0, 0, 0, 10};
    CvUtils::selectInliersByMad(v, 3.5, &out, 1e-16);
    CvUtils::madOutliers(v, 3.5, &out, 1e-16);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{42, 3, 3}));
    EXPECT_EQ(CvUtils::rejectOutliers(v, 3.5, 1e-16), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(Math::selectInliersByMad(v, 3.5, nullptr, 1e-16), CvUtils::x84Inliers(v, 3.5, nullptr, 1e-16));
}

TEST(IndexSelector, RanksAndOutOfRangeRank)
{
    const std::vector<double> v{5, 1, 4, 2, 3};
    IndexSelector s(v);
    // Sorted, the values are 1 to 5: rank 0 is the value 1 at index 1, rank 2 the value 3 at index
    // 4.
    EXPECT_EQ(s.nthIndex(0), 1u);
    EXPECT_EQ(s.nthIndex(4), 0u);
    EXPECT_EQ(s.nthIndex(2), 4u);
    LogCapture log;
    EXPECT_EQ(s.nthIndex(5), 1u);
    EXPECT_TRUE(log.contains("Index error."));
}
