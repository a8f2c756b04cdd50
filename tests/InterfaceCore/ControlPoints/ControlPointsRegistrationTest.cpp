// The registration by control-point pairs: the points of each object and
// the like-named pairs, the refusals of pairs that fix no similarity, and a
// loose mesh moved onto the photos' objects with its marks as one step.
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include "InterfaceCore/ControlPoints/ControlPointsRegistration.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Sets up two boxes with equal vertices, one tied to the photos and one loose, and builds control
// points on them for the registration. The tests pair points of the fixed side with points of the
// loose mesh, fit a similarity that maps the loose side onto the fixed one, and push the command
// made from it. Every point goes into the same document, so the points of earlier calls stay there
// until the fixture is cleaned up.
class ControlPointsRegistrationTest : public ::testing::Test {
protected:
    ControlPointsRegistrationTest()
    {
        loose->setName("Scan");
        // Without visibility the mesh counts as an object of its own. The other box keeps its
        // visibility and is grouped with the photos.
        loose->getStereoMesh()->clearVisibility();
        addStereoMesh(document, structured);
        addStereoMesh(document, loose);
    }
    ~ControlPointsRegistrationTest() override { document.cleanup(); }
    // Returns the stored point itself, so tests can compare pointers and read its position after a
    // command has moved it.
    WorkspaceControlPointPtr add(const std::string& name, const Eigen::Vector3d& position, const WorkspaceObject& on)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        point->setRelatedObject(on);
        addControlPoint(document, point);
        return point;
    }
    // Expects moving to be at least as long as fixed. The pairs are joined by index, so the
    // repeated names do not matter, and each call adds its points to the document.
    QVector<ControlPointsRegistration::Pair> pairsOf(const std::vector<Eigen::Vector3d>& fixed,
                                                     const std::vector<Eigen::Vector3d>& moving)
    {
        QVector<ControlPointsRegistration::Pair> pairs;
        for (std::size_t i = 0; i < fixed.size(); ++i)
            pairs.push_back({add("F", fixed[i], WorkspaceObject::meta()), add("M", moving[i], WorkspaceObject(loose))});
        return pairs;
    }

    WorkspaceDocument document;
    // Both boxes come from the same maker with the same vertex order, which lets a test compare
    // them vertex by vertex once the loose one is back in place.
    WorkspaceStereoMeshPtr structured = MeasurementFixtures::measuredBox();
    WorkspaceStereoMeshPtr loose = MeasurementFixtures::measuredBox();
};

} // namespace

TEST_F(ControlPointsRegistrationTest, EachObjectHasItsPointsAndLikeNamesPair)
{
    const WorkspaceControlPointPtr a = add("A", {0, 0, 0}, WorkspaceObject(structured));
    const WorkspaceControlPointPtr b = add("B", {1, 0, 0}, WorkspaceObject::meta());
    const WorkspaceControlPointPtr onScan = add("B", {5, 0, 0}, WorkspaceObject(loose));
    const WorkspaceControlPointPtr other = add("C", {6, 0, 0}, WorkspaceObject(loose));
    const QVector<WorkspaceObject> objects = ControlPointsRegistration::objectsOf(document);
    // Two objects and not three: the structured mesh has a point but gets no entry of its own,
    // since it belongs to the photos' side, listed first as meta().
    ASSERT_EQ(objects.size(), 2);
    EXPECT_TRUE(objects[0].isSameElement(WorkspaceObject::meta()));
    EXPECT_TRUE(objects[1].isSameElement(WorkspaceObject(loose)));
    const auto fixed = ControlPointsRegistration::pointsOn(document, objects[0]);
    const auto moving = ControlPointsRegistration::pointsOn(document, objects[1]);
    // The point on the structured mesh and the one on meta() come back in one list, in the order
    // they were added.
    EXPECT_EQ(fixed, (QVector<WorkspaceControlPointPtr>{a, b}));
    EXPECT_EQ(moving, (QVector<WorkspaceControlPointPtr>{onScan, other}));
    const auto pairs = ControlPointsRegistration::pairsByName(fixed, moving);
    // A and C have no namesake on the other side and are left out without an error.
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].fixed, b);
    EXPECT_EQ(pairs[0].moving, onScan);
}

TEST_F(ControlPointsRegistrationTest, PairsThatFixNoSimilarityAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN in one coordinate of one side drops the whole pair, so three pairs become two. In the
    // last case the moving points form a triangle while the fixed ones coincide, so one degenerate
    // side is enough for a refusal.
    struct Case {
        const char* what;
        std::vector<Eigen::Vector3d> fixed, moving;
        const char* reason;
    } cases[] = {
        {"two pairs", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, "At least 3 pairs"},
        {"a third without position",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}},
         "At least 3 pairs"},
        {"on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}},
         "one line"},
        {"all in one place", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}, "one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Points pile up in the document from case to case, but fit sees only the pairs it is
        // given.
        const ControlPointsAlignmentResult result = ControlPointsRegistration::fit(pairsOf(c.fixed, c.moving));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.message.contains(c.reason)) << result.message.toStdString();
        // A failed fit yields no command, so there is nothing that could be pushed by mistake.
        EXPECT_EQ(ControlPointsRegistration::makeCommand(WorkspaceObject(loose), result), nullptr);
    }
}

TEST_F(ControlPointsRegistrationTest, ALooseMeshMovesOntoThePhotosObjectsWithItsMarks)
{
    // The scan is the box moved by a known similarity; registering it puts
    // it back where the photos' box is.
    const double s = 0.4;
    const Eigen::Matrix3d R = Eigen::AngleAxisd(1.1, Eigen::Vector3d(1, 2, -0.5).normalized()).toRotationMatrix();
    const Eigen::Vector3d t(-3500.5, 12.25, 90.0);
    const auto moved = [&](const Eigen::Vector3d& p) { return Eigen::Vector3d(s * R * p + t); };
    {
        // The change is made on a copy of the mesh that is then set as a whole. Vertices are
        // stored one per column.
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh(*loose->getStereoMesh()));
        Eigen::MatrixXd v = mesh->vertices();
        for (Eigen::Index j = 0; j < v.cols(); ++j)
            v.col(j) = moved(Eigen::Vector3d(v.col(j)));
        mesh->vertices() = v;
        loose->setStereoMesh(mesh);
    }
    // Five points that span all three axes, so the rotation is fully determined.
    const std::vector<Eigen::Vector3d> marks = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {2, 3, 4}};
    std::vector<Eigen::Vector3d> onScan;
    for (const Eigen::Vector3d& m : marks)
        onScan.push_back(moved(m));
    const auto pairs = pairsOf(marks, onScan);
    const ControlPointsAlignmentResult result = ControlPointsRegistration::fit(pairs);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // The fit runs from scan to photos and so finds the inverse of moved: the first two marks are
    // 2 apart on the box and 0.8 on the scan, and 0.8 * 2.5 = 2.
    EXPECT_NEAR(result.scale, 1.0 / s, 1e-9);
    for (double residual : result.residuals)
        EXPECT_LT(residual, 1e-8);

    // Stored as matrices and not as references, so the command cannot change what the later checks
    // compare with.
    const Eigen::MatrixXd scanBefore = loose->getStereoMesh()->vertices();
    const Eigen::MatrixXd photosBefore = structured->getStereoMesh()->vertices();
    document.pushCommand(ControlPointsRegistration::makeCommand(WorkspaceObject(loose), result));
    // The registration sits at index 0, so adding the meshes and points put nothing on the undo
    // stack, and the single undo below reverses the registration.
    EXPECT_EQ(document.undoStack()->command(0)->text(), "Object registration");
    EXPECT_LT((loose->getStereoMesh()->vertices() - photosBefore).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_LT((structured->getStereoMesh()->vertices() - photosBefore).cwiseAbs().maxCoeff(), 1e-12)
        << "the fixed object stays";
    for (int i = 0; i < pairs.size(); ++i)
        EXPECT_LT((Eigen::Vector3d(pairs[i].moving->position()) - marks[i]).norm(), 1e-6) << "its marks move along";
    document.undoStack()->undo();
    // Exact equality: the undo must bring back the old vertices bit for bit, which applying the
    // inverse transform would miss by rounding. The marks are allowed a small error.
    EXPECT_EQ(loose->getStereoMesh()->vertices(), scanBefore);
    EXPECT_LT((Eigen::Vector3d(pairs[0].moving->position()) - onScan[0]).norm(), 1e-9);
}
