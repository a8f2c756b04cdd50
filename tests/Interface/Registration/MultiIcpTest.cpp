// The Multi-ICP computations without a window: the automatic pairing's
// overlap counts, spanning tree and pairings, the pairing order, the two
// stages on pieces of a surface with known motions, the undo step, and a
// worker that throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <string>

#include <QRegularExpression>

#include "Commands/BatchCommand.h"
#include "Interface/Registration/IcpScene.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpPairing.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "VeskCore/ProgressBar.h"
#include "VeskSBA/ICPBundleOptimizer.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "InterfaceCore/Registration/IcpPairwise.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/XyzFile.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Edge = MultiIcpPairing::Edge;
using Edges = std::vector<Edge>;

// The columns of points whose x lies in [from, to].
Eigen::MatrixXd strip(const Eigen::Matrix3Xd& points, double from, double to)
{
    std::vector<Eigen::Index> kept;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        if (points(0, i) >= from && points(0, i) <= to)
            kept.push_back(i);
    Eigen::MatrixXd out(3, static_cast<Eigen::Index>(kept.size()));
    for (std::size_t k = 0; k < kept.size(); ++k)
        out.col(static_cast<Eigen::Index>(k)) = points.col(kept[k]);
    return out;
}

// Three strips of a surface 10 wide: P [0, 4.5], Q [3, 7.5], R [6, 10];
// P and R do not meet.
std::vector<Eigen::MatrixXd> chain()
{
    const Eigen::Matrix3Xd surface = IcpTest::surface(60, 10.0);
    return {strip(surface, 0, 4.5), strip(surface, 3, 7.5), strip(surface, 6, 10)};
}

TEST(MultiIcpPairing_, TheTreeLinksTheOverlapsAndPairsEveryObjectTowardsTheReference)
{
    const std::vector<Eigen::MatrixXd> pqr = chain();
    const std::vector<Eigen::MatrixXd> far = {pqr[0], IcpTest::moved(IcpTest::similarity({0, 0, 1}, 0, {100, 0, 0}),
                                                                     pqr[2])};
    struct Case {
        const char* what;
        std::vector<Eigen::MatrixXd> samples;
        int byName, leader;
        Edges tree, pairs;
        int reference;
    };
    const Case cases[] = {
        {"two objects, the second the reference", {pqr[0], pqr[1]}, 1, -1, {{0, 1}}, {{0, 1}}, 1},
        {"chain P-Q-R with reference R", pqr, 2, -1, {{0, 1}, {1, 2}}, {{1, 2}, {0, 1}}, 2},
        {"chain with the leader P as reference", pqr, -1, 0, {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, 0},
        {"no overlap at all", far, 0, -1, {{0, 1}}, {{1, 0}}, 0},
    };
    for (const Case& c : cases) {
        const MultiIcpPairing::Result r = MultiIcpPairing::compute(c.samples, c.byName, c.leader);
        EXPECT_EQ(r.tree, c.tree) << c.what;
        EXPECT_EQ(r.pairs, c.pairs) << c.what;
        EXPECT_EQ(r.reference, c.reference) << c.what;
        EXPECT_TRUE(r.counts == r.counts.transpose()) << c.what;
    }

    // Counts: P and R share nothing; a reference matched by name is never
    // queried, so its own points count for nobody; the leader found by the
    // fallback is queried.
    const MultiIcpPairing::Result named = MultiIcpPairing::compute(pqr, 1, -1);
    const MultiIcpPairing::Result leader = MultiIcpPairing::compute(pqr, -1, 1);
    EXPECT_EQ(named.counts(0, 2), 0);
    EXPECT_GT(named.counts(1, 2), 0);
    EXPECT_GT(leader.counts(0, 1), named.counts(0, 1)) << "Q's own queries count when it is the leader";
    EXPECT_EQ(MultiIcpPairing::overlapCounts(pqr, 0).row(0).sum(),
              MultiIcpPairing::overlapCounts(pqr, 0).col(0).sum());

    // The distance: the mean of the pairings' medians; the same surface
    // matches at 0, two apart at about 2.
    Eigen::MatrixXd flat = pqr[1];
    flat.row(2).setZero();
    const Eigen::MatrixXd lifted = IcpTest::moved(IcpTest::similarity({0, 0, 1}, 0, {0, 0, 2}), flat);
    EXPECT_NEAR(MultiIcpPairing::meanMedianDistance({{0, 1}, {0, 2}}, {flat, flat, lifted}), 1.0, 1e-9);
    EXPECT_EQ(MultiIcpPairing::meanMedianDistance({{0, 1}}, {pqr[1], pqr[1].leftCols(9)}), 0.0)
        << "fewer than 10 points";
    EXPECT_EQ(MultiIcpPairing::meanMedianDistance({}, pqr), 0.0);
}

TEST(MultiIcpPairing_, EveryObjectIsPairedWithTheObjectsItOverlapsMostTheReferenceFirst)
{
    // The tree keeps the largest counts.
    Eigen::MatrixXi star = Eigen::MatrixXi::Zero(4, 4);
    for (int leaf : {1, 2, 3})
        star(0, leaf) = star(leaf, 0) = 11;
    star(1, 2) = star(2, 1) = 10;
    star(2, 3) = star(3, 2) = 9;
    EXPECT_EQ(MultiIcpPairing::maximumSpanningTree(star), (Edges{{0, 1}, {0, 2}, {0, 3}}));

    // A star around 0: 1 and 2 overlap as well as with 0 and are paired,
    // the later placed onto the earlier; 2 and 3 overlap too little.
    Eigen::MatrixXi counts = Eigen::MatrixXi::Zero(4, 4);
    const auto set = [&counts](int a, int b, int v) { counts(a, b) = counts(b, a) = v; };
    set(0, 1, 1000);
    set(0, 2, 1000);
    set(0, 3, 1000);
    set(1, 2, 1000);
    set(2, 3, 100);
    EXPECT_EQ(MultiIcpPairing::pairings(counts, {{0, 1}, {0, 2}, {0, 3}}, 0),
              (Edges{{1, 0}, {2, 0}, {2, 1}, {3, 0}}));

    // A chain 1-0-2 whose ends overlap too, the end 1 the reference.
    Eigen::MatrixXi chain = Eigen::MatrixXi::Constant(3, 3, 1000);
    EXPECT_EQ(MultiIcpPairing::pairings(chain, {{0, 1}, {0, 2}}, 1), (Edges{{0, 1}, {2, 1}, {2, 0}}));
    EXPECT_TRUE(MultiIcpPairing::pairings(chain, {{0, 1}, {0, 2}}, -1).empty()) << "no reference";
    EXPECT_TRUE(MultiIcpPairing::maximumSpanningTree(Eigen::MatrixXi::Zero(1, 1)).empty());

    // A 3 x 3 grid of pieces, the centre 4 the reference: side neighbours
    // share more than diagonal ones, so the tree alone chains the pieces
    // (7 -> 4, 6 -> 7, 3 -> 6 ...). Every piece is paired with the
    // reference first, then with its placed neighbours.
    Eigen::MatrixXi grid = Eigen::MatrixXi::Zero(9, 9);
    for (int a = 0; a < 9; ++a)
        for (int b = 0; b < 9; ++b) {
            const int dx = std::abs(a % 3 - b % 3), dy = std::abs(a / 3 - b / 3);
            if (a != b && dx <= 1 && dy <= 1)
                grid(a, b) = dx + dy == 1 ? 1000 : 500;
        }
    const Edges pairs = MultiIcpPairing::pairings(grid, MultiIcpPairing::maximumSpanningTree(grid), 4);
    for (int k : {0, 1, 2, 3, 5, 6, 7, 8}) {
        const auto first = std::find_if(pairs.begin(), pairs.end(), [k](const Edge& e) { return e.first == k; });
        ASSERT_NE(first, pairs.end()) << k;
        EXPECT_EQ(first->second, 4) << k << ": the reference first";
    }
    for (const Edge& e : pairs)
        EXPECT_GT(grid(e.first, e.second), 0) << "only overlapping pieces";
    EXPECT_EQ(pairs.size(), 20u) << "every overlap once: 12 side and 8 diagonal pairs";
}

class MultiIcp_ : public ::testing::Test {
protected:
    ~MultiIcp_() override { document.cleanup(); }

    using Pairings = QVector<MultiIcpRegistration::Pairing>;
    WorkspaceObject object(const char* name) const { return findObjectByName(document, name); }

    VeskCore::Pointer0<DozuViD::Camera> camera{new DozuViD::Camera};
    WorkspaceDocument document;
};

TEST_F(MultiIcp_, APairingThatMovesATargetComesFirst)
{
    const Eigen::Matrix3Xd points = Eigen::Matrix3Xd::Random(3, 20);
    for (const char* name : {"A", "B", "C", "D"})
        IcpTest::addCloud(document, name, points);
    const WorkspaceObject A = object("A"), B = object("B"), C = object("C"), D = object("D");
    const QMap<QString, int> index = MultiIcpRegistration::indexMap({}, {A, B, C, D});
    struct Case {
        const char* what;
        Pairings given, ordered;
    };
    const Case cases[] = {
        {"a chain", {{A, B}, {B, C}}, {{B, C}, {A, B}}},
        {"a longer chain", {{A, B}, {B, C}, {C, D}}, {{C, D}, {B, C}, {A, B}}},
        {"no conflict", {{A, D}, {B, D}, {C, D}}, {{A, D}, {B, D}, {C, D}}},
        // A cycle keeps conflicting: the passes run out, leaving some order.
        {"a cycle", {{A, B}, {B, A}}, {{A, B}, {B, A}}},
    };
    for (const Case& c : cases) {
        Pairings pairings = c.given;
        MultiIcpRegistration::orderPairings(pairings, index);
        EXPECT_EQ(pairings, c.ordered) << c.what;
    }
    const Eigen::MatrixXi n = MultiIcpRegistration::neighbours({{A, B}, {C, B}}, index);
    EXPECT_EQ(n.sum(), 2);
    EXPECT_EQ(n(0, 1), 1);
    EXPECT_EQ(n(2, 1), 1);
}

// A progress display that throws on its first global step, as a worker
// that runs out of memory does.
struct ThrowingProgress : VeskCore::ProgressBar {
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override { throw std::bad_alloc(); }
};

TEST_F(MultiIcp_, TheStagesBringMovedStripsBackOntoTheReference)
{
    // Strips P [0, 10], Q [1, 9], R [2, 8], each within the one it is
    // paired with; Q and R moved by known motions, P the reference.
    // Each sampled on its own: no shared grid to lock onto.
    const std::vector<Eigen::MatrixXd> pqr = {strip(IcpTest::randomSurface(3600, 10.0, 1), 0, 10),
                                              strip(IcpTest::randomSurface(3600, 10.0, 2), 1, 9),
                                              strip(IcpTest::randomSurface(3600, 10.0, 3), 2, 8)};
    const double spacing = 10.0 / 59;
    const Eigen::Matrix4d MQ = IcpTest::similarity({1, 2, 3}, 3.0, {0.2, -0.1, 0.15});
    const Eigen::Matrix4d MR = IcpTest::similarity({-1, 1, 2}, 2.0, {-0.1, 0.2, -0.1});
    IcpTest::addCloud(document, "P", pqr[0]);
    IcpTest::addCloud(document, "Q", IcpTest::moved(MQ, pqr[1]));
    IcpTest::addCloud(document, "R", IcpTest::moved(MR, pqr[2]));
    const WorkspaceObject P = object("P"), Q = object("Q"), R = object("R");

    // Entered in the order R to Q, Q to P: the preparation turns it round.
    Pairings pairings{{R, Q}, {Q, P}};
    const MultiIcpRegistration::Problem problem =
        MultiIcpRegistration::prepare({}, {}, {P, Q, R}, pairings, 100000);
    ASSERT_EQ(pairings, (Pairings{{Q, P}, {R, Q}}));
    ASSERT_EQ(problem.pointSets.size(), 3u);

    struct Case {
        const char* what;
        int iterations, upAxisCode;
        bool converged;
    };
    const Case cases[] = {
        {"free", 100, 1, true},
        // Below 10 the minimisation refuses the limits and keeps its own;
        // the pairwise stage stops at 5.
        {"fewer than 10 iterations", 5, 1, false},
    };
    for (const Case& c : cases) {
        MultiIcpRegistration::Parameters parameters;
        parameters.iterations = c.iterations;
        parameters.upAxisCode = c.upAxisCode;
        VeskTest::LogCapture log;
        const MultiIcpRegistration::Summary s = MultiIcpRegistration::run(problem, pairings, parameters, nullptr);
        ASSERT_TRUE(s.succeeded) << c.what << ": " << s.message.toStdString();
        ASSERT_EQ(s.transformations.size(), 3u);
        EXPECT_TRUE(s.transformations[0].isIdentity()) << c.what << ": the reference never moves";
        EXPECT_EQ(s.pairwiseFailures, 0) << c.what;
        // Both strips are registered, on their truth.
        for (int i : {1, 2}) {
            if (!c.converged)
                break;
            EXPECT_TRUE(s.objects[static_cast<std::size_t>(i)].registered)
                << c.what << " " << i << ": " << s.message.toStdString();
            EXPECT_TRUE(s.converged) << c.what << ": " << s.message.toStdString();
            const Eigen::Matrix4d truth = (i == 1 ? MQ : MR).inverse();
            EXPECT_LT(IcpTest::rotationDifferenceDegrees(s.transformations[i].topLeftCorner<3, 3>(),
                                                         truth.topLeftCorner<3, 3>()),
                      0.1)
                << c.what << " " << i;
            const Eigen::MatrixXd back = IcpTest::moved(s.transformations[i], problem.pointSets[i]);
            EXPECT_LT((back - pqr[i]).colwise().norm().maxCoeff(), 0.5 * spacing) << c.what << " " << i;
        }
        EXPECT_EQ(log.text().find("Invalid iterations on LMOptimizer") != std::string::npos, c.iterations < 10)
            << c.what;
        EXPECT_NE(log.text().find("Starting global Minimization"), std::string::npos);
    }

    // With the up axis (Z) fixed no pairwise or global step moves along Z:
    // a strip lifted straight up stays lifted, off its partner, so it is
    // named and left where it was.
    IcpTest::addCloud(document, "Q lifted", IcpTest::moved(IcpTest::similarity({0, 0, 1}, 0, {0.3, 0, 0.2}), pqr[1]));
    const WorkspaceObject P2 = P, Q2 = object("Q lifted");
    Pairings lifted{{Q2, P2}};
    const MultiIcpRegistration::Problem up = MultiIcpRegistration::prepare({}, {}, {P2, Q2}, lifted, 100000);
    for (int code : {1, 4}) {
        MultiIcpRegistration::Parameters parameters;
        parameters.upAxisCode = code;
        const MultiIcpRegistration::Summary s = MultiIcpRegistration::run(up, lifted, parameters, nullptr);
        if (code == 4) {
            EXPECT_FALSE(s.succeeded) << "fixed Z";
            EXPECT_NE(s.message.indexOf("Q lifted: "), -1) << s.message.toStdString();
            continue;
        }
        ASSERT_TRUE(s.succeeded) << s.message.toStdString();
        EXPECT_NEAR(s.transformations[1](2, 3), -0.2, 0.05) << "free";
    }

    // Failing runs carry their own reason, and no transformation: a worker
    // that throws, and too few points for the minimisation to start.
    ThrowingProgress throwing;
    const MultiIcpRegistration::Summary failed =
        MultiIcpRegistration::run(up, lifted, MultiIcpRegistration::Parameters(), &throwing);
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.message.toStdString(), "The registration stopped: " + std::string(std::bad_alloc().what()));
    EXPECT_TRUE(failed.transformations.empty());
    MultiIcpRegistration::Parameters near;
    near.distance = 0.5;
    const MultiIcpRegistration::Summary tiny = MultiIcpRegistration::solve(
        {pqr[0].leftCols(5), pqr[1].leftCols(5)}, {{1, 0}}, near, nullptr);
    EXPECT_FALSE(tiny.succeeded);
    EXPECT_EQ(tiny.message, "The global minimisation could not run: Not enough measurement. Invalid measurement or "
                            "view matrix");
    EXPECT_TRUE(tiny.transformations.empty());
}

// A cloud bumpy for x below 5 and flat beyond 6, cut into A [0, 5] (the
// reference), B [3, 8] (its bumps fix it) and C [6.5, 12] (on the flat part
// only: it can slide), B and C moved by known motions; and a piece far from
// the others. A piece either lands on its truth or is named, left where it
// was, and the run does not say it converged.
TEST(MultiIcpCheck_, APieceThatCanSlideIsNamedAndLeftWhereItWas)
{
    std::uint64_t state = 7;
    const auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    Eigen::Matrix3Xd cloud(3, 60000);
    for (Eigen::Index i = 0; i < cloud.cols(); ++i) {
        const double x = 12 * uniform(), y = 4 * uniform();
        const double bump = std::max(0.0, std::min(1.0, 6.0 - x));
        cloud.col(i) << x, y, bump * 0.3 * std::sin(2.1 * x) * std::cos(1.7 * y);
    }
    const Eigen::Matrix4d MB = IcpTest::similarity({1, 2, 3}, 2.0, {0.1, -0.08, 0.05});
    const Eigen::Matrix4d MC = IcpTest::similarity({-1, 1, 2}, 2.5, {-0.08, 0.1, 0.04});
    const std::vector<Eigen::MatrixXd> truth = {strip(cloud, 0, 5), strip(cloud, 3, 8), strip(cloud, 6.5, 12)};
    const std::vector<Eigen::MatrixXd> pieces = {truth[0], IcpTest::moved(MB, truth[1]), IcpTest::moved(MC, truth[2])};
    MultiIcpRegistration::Parameters parameters;
    parameters.distance = 0.3;
    const MultiIcpRegistration::Summary s =
        MultiIcpRegistration::solve(pieces, {{1, 0}, {2, 1}}, parameters, nullptr, {"A", "B", "C"});
    ASSERT_TRUE(s.succeeded) << s.message.toStdString();
    ASSERT_EQ(s.objects.size(), 3u);
    EXPECT_FALSE(s.converged);
    EXPECT_FALSE(s.objects[0].moving);
    EXPECT_TRUE(s.objects[1].registered) << s.objects[1].reason.toStdString();
    EXPECT_LT((IcpTest::moved(s.transformations[1], pieces[1]) - truth[1]).colwise().norm().maxCoeff(), 0.01);
    EXPECT_FALSE(s.objects[2].registered);
    EXPECT_TRUE(s.transformations[2].isIdentity());
    // On a plane the weakest of its free motions, a shift or a turn, is
    // a matter of noise.
    EXPECT_NE(s.objects[2].reason.indexOf(QRegularExpression("lets it (slide|turn) without leaving them")), -1)
        << s.objects[2].reason.toStdString();
    EXPECT_TRUE(s.message.startsWith("1 of 2 objects were not registered")) << s.message.toStdString();
    EXPECT_NE(s.message.indexOf("C: "), -1) << s.message.toStdString();
    // The registered piece's deviation is reported, and covers its error.
    EXPECT_NE(s.message.indexOf(QString("B: %1 (").arg(s.objects[1].shiftDeviation, 0, 'g', 2)), -1)
        << s.message.toStdString();
    EXPECT_LE((IcpTest::moved(s.transformations[1], pieces[1]) - truth[1]).colwise().norm().maxCoeff(),
              3 * s.objects[1].shiftDeviation);

    // No overlap at all: refused with its reason, nothing moved.
    const std::vector<Eigen::MatrixXd> apart = {truth[0], IcpTest::moved(MC, truth[2])};
    const MultiIcpRegistration::Summary far =
        MultiIcpRegistration::solve(apart, {{1, 0}}, parameters, nullptr, {"A", "C"});
    EXPECT_FALSE(far.succeeded);
    EXPECT_FALSE(far.converged);
    EXPECT_TRUE(far.transformations.empty());
    EXPECT_TRUE(far.message.startsWith("No object was registered; none was moved.\nC: ")) << far.message.toStdString();
}

// The check alone: each condition refuses with its own reason, the first
// that fails named; a pose known to within its bound passes.
TEST(MultiIcpCheck_, EachRefusalNamesTheFirstConditionItFails)
{
    const double spacing = 0.1, scene = 100;
    // The bound on the points' deviation: a quarter spacing here (0.1 %
    // of the diagonal would be 0.1).
    MultiIcpRegistration::ObjectCheck sound;
    sound.moving = true;
    sound.overlap = 0.5;
    sound.residual = 0.05;
    sound.determined = true;
    sound.turnDeviation = 0.001;
    sound.shiftDeviation = 0.008;
    struct Case {
        const char* what;
        std::function<void(MultiIcpRegistration::ObjectCheck&)> change;
        const char* reason; // a part of the reason; empty: registered
    };
    const Case cases[] = {
        {"sound", [](auto&) {}, ""},
        {"just within the bound", [](auto& c) { c.shiftDeviation = 0.25 * 0.1 / 3 * 0.999; }, ""},
        {"just past the bound", [](auto& c) { c.shiftDeviation = 0.25 * 0.1 / 3 * 1.001; },
         "its position is not known well enough"},
        // The deviation reached stands beside the bound.
        {"far past the bound", [](auto& c) { c.shiftDeviation = 0.02; },
         "3 standard deviations of its points' positions reach 0.06, above 0.025 (0.003 degrees of turn)"},
        {"little overlap, its deviations known", [](auto& c) { c.overlap = 0.05; },
         "(10 % needed); 3 standard deviations of its points' positions: 0.024 (0.003 degrees of turn)"},
        {"not finite", [](auto& c) { c.finite = false; c.overlap = 0; }, "not finite"},
        {"sliding", [](auto& c) { c.sliding = true; c.overlap = 0; }, "still moved in each of the last 3 rounds"},
        {"little overlap", [](auto& c) { c.overlap = 0.05; c.determined = false; }, "only 5.0 % of it lies"},
        {"loose fit", [](auto& c) { c.residual = 0.2; c.determined = false; }, "its residual"},
        {"free to slide", [](auto& c) { c.determined = false; }, "lets it slide without leaving them"},
        {"free to turn", [](auto& c) { c.determined = false; c.weakestTurns = true; }, "lets it turn without"},
        {"infinite deviation", [](auto& c) { c.shiftDeviation = std::numeric_limits<double>::infinity(); },
         "lets it slide without leaving them"},
    };
    for (const Case& c : cases) {
        MultiIcpRegistration::ObjectCheck check = sound;
        c.change(check);
        const QString reason = MultiIcpRegistration::refusal(check, spacing, scene);
        if (*c.reason == 0)
            EXPECT_TRUE(reason.isEmpty()) << c.what << ": " << reason.toStdString();
        else
            EXPECT_NE(reason.indexOf(c.reason), -1) << c.what << ": " << reason.toStdString();
    }
    // On a small scene the diagonal's share bounds it instead.
    MultiIcpRegistration::ObjectCheck check = sound;
    EXPECT_NE(MultiIcpRegistration::refusal(check, spacing, 10).indexOf("not known well enough"), -1);
}

TEST_F(MultiIcp_, TheUndoStepMovesTheUnstructuredObjectsAndTheStructuredGroupUnlessItIsTheReference)
{
    const Eigen::Matrix3Xd points = IcpTest::surface(20, 10.0);
    IcpTest::addCloud(document, "S", points, camera);
    IcpTest::addCloud(document, "U", points);
    const WorkspaceObject S = object("S"), U = object("U");
    const QString group = IcpPointSets::allStructuredObjects();
    ASSERT_TRUE(S.isStructured());
    ASSERT_EQ(IcpPointSets::structuredElements(document, {S}).size(), 1);

    const Eigen::Matrix4d T = IcpTest::similarity({0, 0, 1}, 1.0, {0.1, 0, 0});
    struct Case {
        const char* what;
        QString reference;
        int children;
    };
    const Case cases[] = {
        {"the group as reference: U alone moves", group, 1},
        {"U as reference: U by the identity and the world by S's", "U", 2},
    };
    for (const Case& c : cases) {
        Pairings pairings{{U, S}};
        const MultiIcpRegistration::Problem problem =
            MultiIcpRegistration::prepare({S}, IcpPointSets::structuredElements(document, {S}), {U}, pairings, 1000);
        ASSERT_EQ(problem.objects, (QVector<WorkspaceObject>{S, U}));
        const std::vector<Eigen::Matrix4d> transformations{T, T};
        const auto moved = MultiIcpRegistration::computeMoved(problem, transformations, {U});
        ASSERT_EQ(moved.size(), 1u) << c.what;
        std::unique_ptr<BatchCommand> batch(
            MultiIcpRegistration::makeCommand(problem, transformations, {S}, c.reference, moved));
        EXPECT_EQ(batch->text(), "Apply ICP transformations");
        EXPECT_EQ(batch->childCount(), c.children) << c.what;
    }

    // Without a leader, an unstructured reference: every object its own
    // command, and the world by the identity.
    IcpTest::addCloud(document, "V", points);
    const WorkspaceObject V = object("V");
    Pairings pairings{{U, V}};
    const MultiIcpRegistration::Problem problem = MultiIcpRegistration::prepare({}, {}, {U, V}, pairings, 1000);
    const std::vector<Eigen::Matrix4d> moves{T, Eigen::Matrix4d::Identity()};
    std::unique_ptr<BatchCommand> batch(MultiIcpRegistration::makeCommand(
        problem, moves, {}, "V", MultiIcpRegistration::computeMoved(problem, moves, {U, V})));
    EXPECT_EQ(batch->childCount(), 3);

    EXPECT_EQ(MultiIcpRegistration::upAxisCode(false, nullptr), 1);
    EXPECT_EQ(MultiIcpRegistration::upAxisCode(true, nullptr), 4) << "Z unless the project says otherwise";
}

} // namespace

namespace {

// The pairwise stage against Open3D's point-to-point ICP on the same
// samples, the same start, correspondence distance and iteration limit, run
// to convergence: the same rotation within 0.02 degrees.
TEST(MultiIcpPairwise_, MatchesOpen3DPointToPoint)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed";
    const Eigen::MatrixXd reference = strip(IcpTest::randomSurface(3600, 10.0, 1), 0, 10);
    const Eigen::Matrix4d M = IcpTest::similarity({1, 2, 3}, 3.0, {0.2, -0.1, 0.15});
    const Eigen::MatrixXd moving = IcpTest::moved(M, strip(IcpTest::randomSurface(3600, 10.0, 2), 1, 9));

    struct Case {
        const char* what;
        double distance;
        int iterations;
    };
    const Case cases[] = {{"distance 0.5, to convergence", 0.5, 200}, {"distance 1, 5 iterations", 1.0, 5}};
    VeskTest::TempFolder tmp("multi-icp-open3d");
    const auto writeXyz = [&](const std::string& name, const Eigen::MatrixXd& points) {
        ASSERT_TRUE(VeskTest::writeXyz(tmp.path(name), points));
    };
    writeXyz("reference.xyz", reference);
    writeXyz("moving.xyz", moving);
    for (const Case& c : cases) {
        IcpPairwise::Options options;
        options.maxDistance = c.distance;
        options.iterations = c.iterations;
        options.relativeError = 1e-16;
        const IcpPairwise::Outcome ours = IcpPairwise::registerPoints(moving, reference, options);
        ASSERT_TRUE(ours.succeeded) << c.what << ": " << ours.failureReason.toStdString();

        int status = 0;
        const std::string out = tmp.path("open3d.txt");
        const std::string log = VeskTest::runCommand(
            python + " -c \"import open3d as o3d, numpy as np; r = o3d.io.read_point_cloud('" +
                tmp.path("reference.xyz") + "'); m = o3d.io.read_point_cloud('" + tmp.path("moving.xyz") +
                "'); p = o3d.pipelines.registration; res = p.registration_icp(m, r, " + std::to_string(c.distance) +
                ", np.identity(4), p.TransformationEstimationPointToPoint(), p.ICPConvergenceCriteria(1e-16, 1e-16, " +
                std::to_string(c.iterations) + ")); np.savetxt('" + out + "', res.transformation, fmt='%.17g')\"",
            status);
        ASSERT_EQ(status, 0) << log;
        std::ifstream in(out);
        Eigen::Matrix4d theirs;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                in >> theirs(r, k);
        ASSERT_TRUE(in) << c.what;
        EXPECT_LT(IcpTest::rotationDifferenceDegrees(ours.transformation.topLeftCorner<3, 3>(),
                                                     theirs.topLeftCorner<3, 3>()),
                  0.02)
            << c.what;
        EXPECT_LT((ours.transformation.topRightCorner<3, 1>() - theirs.topRightCorner<3, 1>()).norm(), 0.01)
            << c.what;
    }
}

} // namespace
