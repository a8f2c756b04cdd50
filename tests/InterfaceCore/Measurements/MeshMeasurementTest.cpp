/*
 * Runs MeshMeasurement::compute on boxes, a sphere and a point cloud whose volumes or areas are
 * known, and checks the value, the warning and the volume mesh it returns. The cases separate
 * surfaces measured exactly on their own triangles, meshes with visibility that are rebuilt first,
 * and meshes without visibility that are repaired and described in a warning. A successful outcome
 * is then handed to MeshMeasurement::command, and the resulting command is pushed on a document to
 * store the record on the element. Compute therefore has to come before command, and a document
 * needs InterfaceTest::ensureApplication and an ApplicationContext before it.
 */
#include "InterfaceCore/Measurements/MeshMeasurement.h"

#include <array>
#include <cmath>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "VeskBramor/ClosedSurfaceCheck.h"
#include "VeskIO/MeshReader.h"
#include "support/MeshShapes.h"
#include "support/TempFolder.h"

using namespace MeasurementFixtures;

// The expected numbers follow from the shapes: a 2 x 3 x 4 box has volume 24 and area 2 * (6 + 8 +
// 12) = 52, and a sphere of radius 1 has volume 4/3 * pi = 4.18879. The icosphere's flat triangles
// only approach that value, hence its 1 %.
TEST(MeshMeasurementTest, VolumesAndAreaOfKnownShapes)
{
    struct Case {
        const char* name;
        MeshMeasurement::Mode mode;
        WorkspaceObject element;
        double expected, tolerance;
    };
    // Closed meshes are measured exactly.
    const Case cases[] = {
        {"box volume", MeshMeasurement::Volume, WorkspaceObject(measuredBox()), 24.0, 1e-12},
        {"box area", MeshMeasurement::Area, WorkspaceObject(measuredBox()), 52.0, 1e-9},
        {"icosphere volume", MeshMeasurement::Volume,
         WorkspaceObject(measuredMesh(VeskTest::icosphere(4), Eigen::Vector3d::Zero(), false, Eigen::Vector3d::Zero())), 4.18879, 0.01},
        {"cloud volume", MeshMeasurement::Volume, WorkspaceObject(measuredCloud(true)), 24.0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(c.mode, c.element);
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        // The tolerance is relative: the cloud's 0.02 allows 0.48 around 24, while the box volume
        // must agree to about 2.4e-11.
        EXPECT_NEAR(outcome.value, c.expected, c.tolerance * c.expected);
        // Only a volume promises a mesh; an area outcome is not asked for one.
        if (c.mode == MeshMeasurement::Volume) {
            ASSERT_TRUE(outcome.volumeMesh);
            EXPECT_GT(outcome.volumeMesh->getNumTriangles(), 0u);
        }
    }
}

// A closed, consistently oriented mesh is its own closed surface; a mesh
// with a hole, a triangle turned over or an edge shared by more than two
// triangles goes through the reconstruction, which rounds the box's sharp
// edges off by about 0.13 %.
TEST(MeshMeasurementTest, ClosedMeshesAreExactOthersAreReconstructed)
{
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape box = VeskTest::box(size.cast<float>(), 24);
    // Works on a copy of the closed box, so the cases do not see each other's edits.
    const auto edited = [&](const std::function<void(VeskTest::Shape&)>& edit) {
        VeskTest::Shape s = box;
        edit(s);
        return s;
    };
    // conservativeResize keeps the remaining columns, where a plain resize could discard them.
    // Without the last triangle, its three edges are left with one triangle each.
    const auto dropLast = [](VeskTest::Shape& s) { s.triangles.conservativeResize(3, s.triangles.cols() - 1); };
    // Exchanging two corners of a triangle reverses its winding, and with it the side it faces;
    // the corners themselves stay where they are.
    const auto flip = [](VeskTest::Shape& s, Eigen::Index t) { std::swap(s.triangles(1, t), s.triangles(2, t)); };
    const struct {
        const char* name;
        VeskTest::Shape shape;
        bool exact;
    } cases[] = {
        {"closed", box, true},
        {"every triangle facing inwards", edited([&](VeskTest::Shape& s) {
             // With all triangles turned, neighbours still agree along their shared edges, so the
             // mesh counts as consistently oriented. The volume is still expected to be +24, not
             // -24.
             for (Eigen::Index t = 0; t < s.triangles.cols(); ++t)
                 flip(s, t);
         }), true},
        {"a hole", edited(dropLast), false},
        {"one triangle turned over", edited([&](VeskTest::Shape& s) { flip(s, 7); }), false},
        {"a triangle twice", edited([](VeskTest::Shape& s) {
             // The new column holds no defined values until the next statement fills it. After the
             // resize cols() - 1 is that new column, and the copy of triangle 0 gives its three
             // edges a third triangle.
             s.triangles.conservativeResize(3, s.triangles.cols() + 1);
             s.triangles.col(s.triangles.cols() - 1) = s.triangles.col(0);
         }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceStereoMeshPtr element = measuredMesh(c.shape, size / 2, true, size);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        ASSERT_TRUE(outcome.volumeMesh);
        // Equal index matrices mean the same triangles in the same order and winding, so this
        // tells a mesh used as it is from a reconstructed one. For the inward-facing case it also
        // means the triangles are not turned in the result.
        const bool ownSurface = outcome.volumeMesh->triangles() == element->getStereoMesh()->triangles();
        EXPECT_EQ(ownSurface, c.exact);
        // Both tolerances are absolute here: 1e-12 for the exact cases and 0.048 for the rebuilt
        // ones, which leaves room for the rounded edges.
        EXPECT_NEAR(outcome.value, 24.0, c.exact ? 1e-12 : 0.002 * 24.0);
        // The surface rebuilt around the box's coplanar points is one solid
        // as well: no warning either way.
        EXPECT_EQ(outcome.warning, "");
    }
}

// Closed surfaces that are not one solid are measured as they are, and the
// volume says what they are.
TEST(MeshMeasurementTest, AVolumeOnASurfaceThatIsNotOneSolidSaysSo)
{
    // Moving the copy by 5 along x clears the box's width of 2 and leaves a gap of 3. Moving it by
    // (1, 1, 1) leaves a common block of 1 x 2 x 3 = 6.
    const Eigen::Vector3d size(2, 3, 4);
    const VeskTest::Shape box = VeskTest::box(size.cast<float>(), 24);
    const struct {
        const char* name;
        VeskTest::Shape shape;
        // Just the beginning of the warning, as the rest of the sentence is left open here.
        const char* says;
    } cases[] = {
        {"two boxes apart", VeskTest::withShiftedCopy(box, Eigen::Vector3f(5, 0, 0)), "The surface has 2 separate parts: "},
        {"two boxes through each other", VeskTest::withShiftedCopy(box, Eigen::Vector3f(1, 1, 1)),
         "The surface has 2 separate parts and meets itself in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceStereoMeshPtr element = measuredMesh(c.shape, size, false, size);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        // The overlap counts twice: 24 + 24 = 48 in both cases, whereas the union of the
        // overlapping boxes would be 48 - 6 = 42.
        EXPECT_NEAR(outcome.value, 48.0, 1e-9) << "both boxes, as they are";
        // rfind with position 0 can match at the very start only, so a result of 0 means that the
        // warning begins with the text.
        EXPECT_EQ(outcome.warning.rfind(c.says, 0), 0u) << outcome.warning;
        EXPECT_NE(outcome.warning.find("The volume is measured on it as it is."), std::string::npos)
            << outcome.warning;
    }
}

namespace {

// The 2 x 3 x 4 box as an imported mesh: eight corners, twelve outward
// triangles, `edit`ed, written as a PLY file and read as the import does
// (no cameras, no visibility).
WorkspaceStereoMeshPtr importedBox(const VeskTest::TempFolder& folder, const std::string& name,
                                   const std::function<void(std::vector<Eigen::Vector3d>&,
                                                            std::vector<std::array<int, 3>>&)>& edit)
{
    // The bits of the index choose the corner: bit 0 sets x to 2, bit 1 sets y to 3 and bit 2 sets
    // z to 4. Corner 5 (binary 101) is thus (2, 0, 4). The faces below and the edits of the cases
    // rely on this numbering.
    std::vector<Eigen::Vector3d> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? 2 : 0, i & 2 ? 3 : 0, i & 4 ? 4 : 0);
    // Two triangles per side, in the order bottom, top, y = 0, y = 3, x = 0, x = 2. The winding
    // gives outward normals: for {0, 2, 3} the cross product of (0, 3, 0) and (2, 3, 0) is (0, 0,
    // -6), pointing down from the bottom.
    std::vector<std::array<int, 3>> faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    // Must run before the header is written, because the header states the numbers of corners and
    // faces.
    edit(corners, faces);
    const std::string path = folder.path(name + ".ply");
    {
        // The inner scope closes the stream, which flushes the file before the reader opens it.
        std::ofstream out(path);
        out << "ply\nformat ascii 1.0\nelement vertex " << corners.size()
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << faces.size()
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        for (const Eigen::Vector3d& c : corners)
            out << c.x() << " " << c.y() << " " << c.z() << "\n";
        for (const auto& f : faces)
            out << "3 " << f[0] << " " << f[1] << " " << f[2] << "\n";
    }
    VeskIO::MeshReader reader;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not compile in
    // a function that returns one.
    EXPECT_TRUE(reader.read(path, 0)) << path;
    ModelScan scan;
    scan.convert(reader, {}, {}, name);
    EXPECT_EQ(scan.kind(), ModelScan::Kind::Mesh);
    return WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(scan.mesh()));
}

} // namespace

// An imported mesh has no visibility to rebuild a surface from: a closed
// one is measured exactly, any other on its own triangles turned one way
// and its holes closed, with a warning that says what it is and what was
// changed.
TEST(MeshMeasurementTest, ImportedMeshesAreMeasuredOnTheirOwnTriangles)
{
    using Corners = std::vector<Eigen::Vector3d>;
    using Faces = std::vector<std::array<int, 3>>;
    const auto asIs = [](Corners&, Faces&) {};
    // Same reversal as flip above, on the plain index triples.
    const auto turn = [](Faces& f, std::size_t t) { std::swap(f[t][1], f[t][2]); };
    const struct {
        const char* name;
        std::function<void(Corners&, Faces&)> edit;
        double volume;
        // The start of the expected warning, or empty when there must be none. With the top open,
        // faces 2 and 3 are gone and the four edges around z = 4 are open; a fan from their centre
        // is a flat lid, so the volume is 24 again. A single turned triangle disagrees with its
        // neighbours on its three edges.
        const char* warning;
        // Whether the volume mesh must be one solid after the repair. The fin leaves an edge with
        // more than two triangles and the two boxes stay two parts, so neither can pass.
        bool closes;
    } cases[] = {
        {"closed", asIs, 24, "", true},
        {"every triangle facing inwards", [&](Corners&, Faces& f) { for (std::size_t t = 0; t < f.size(); ++t) turn(f, t); },
         24, "", true},
        {"the top open", [](Corners&, Faces& f) { f.erase(f.begin() + 2, f.begin() + 4); }, 24,
         "The surface has 4 open edges: it does not enclose one solid. For the volume, 1 hole is closed by a fan "
         "from its centre.", true},
        {"one triangle turned over", [&](Corners&, Faces& f) { turn(f, 5); }, 24,
         "The surface has 3 edges whose two triangles face opposite ways: it does not enclose one solid. For the "
         "volume, 1 triangle is turned over.", true},
        {"a fin on one edge", [](Corners& c, Faces& f) {
             // The new point is corner 8. Edge 0-1 already belongs to a bottom and a y = 0
             // triangle, so the fin is its third, while the fin's edges 1-8 and 8-0 are open. It
             // must add nothing to the 24.
             c.emplace_back(1, -2, -1);
             f.push_back({0, 1, 8});
         }, 24,
         "The surface has 2 open edges and has 1 edge of more than two triangles: it does not enclose one solid. For "
         "the volume, 1 hole is closed by a fan from its centre.", false},
        {"two boxes through each other", [](Corners& c, Faces& f) {
             // Taken before the loop below appends to f; testing f.size() there would never reach
             // an end.
             const std::size_t n = f.size();
             for (int i = 0; i < 8; ++i)
                 c.push_back(c[i] + Eigen::Vector3d(1, 1, 1));
             // Corner k + 8 is corner k moved by (1, 1, 1), so adding 8 to the indices repeats the
             // box with the same winding.
             for (std::size_t t = 0; t < n; ++t)
                 f.push_back({f[t][0] + 8, f[t][1] + 8, f[t][2] + 8});
         }, 48, "The surface has 2 separate parts and meets itself in ", false},
    };
    // The cases share the folder and the file name; opening the file for writing empties it, so
    // each case replaces the one before.
    const VeskTest::TempFolder folder("imported-volume");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceStereoMeshPtr element = importedBox(folder, "box", c.edit);
        // Guards the premise of the test: with visibility a damaged mesh would go through the
        // reconstruction instead.
        ASSERT_FALSE(element->getStereoMesh()->hasVisibility());
        const MeshMeasurement::Outcome outcome =
            MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        ASSERT_TRUE(outcome.succeeded()) << outcome.message;
        EXPECT_NEAR(outcome.value, c.volume, 1e-5);
        // An empty prefix matches any text, so the case without a warning has to compare the whole
        // string.
        if (std::string(c.warning).empty())
            EXPECT_EQ(outcome.warning, "");
        else
            EXPECT_EQ(outcome.warning.rfind(c.warning, 0), 0u) << outcome.warning;
        ASSERT_TRUE(outcome.volumeMesh);
        if (c.closes) {
            // The volume mesh is what was measured: one solid.
            const VeskBramor::ClosedSurfaceCheck check =
                VeskBramor::ClosedSurfaceCheck::of(outcome.volumeMesh->vertices(), outcome.volumeMesh->triangles());
            EXPECT_TRUE(check.isSolid()) << check.defects();
        }
        // The record is kept, and measuring again says the same.
        ASSERT_TRUE(outcome.meshRecord.present);
        InterfaceTest::ensureApplication();
        ApplicationContext context;
        WorkspaceDocument document{context};
        document.pushCommand(MeshMeasurement::command(document, WorkspaceObject(element), outcome, false, "v"));
        EXPECT_NEAR(std::stod(element->getProperty("Volume")), c.volume, 1e-5);
        // The element now carries its record, and the warning must come out the same with it as
        // without it.
        const MeshMeasurement::Outcome again = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(element));
        EXPECT_EQ(again.warning, outcome.warning);
    }
}

// Covers three ways to fail: a cloud lacking visibility, a mesh element holding no geometry, and
// an area asked of a cloud, which fails even with visibility. A failure is reported through the
// value -1 and a message, not by an exception.
TEST(MeshMeasurementTest, ElementsWithoutVisibilityOrGeometryFail)
{
    const struct {
        const char* name;
        MeshMeasurement::Mode mode;
        WorkspaceObject element;
    } cases[] = {
        {"cloud without visibility", MeshMeasurement::Volume, WorkspaceObject(measuredCloud(false))},
        {"mesh without engine mesh", MeshMeasurement::Volume, WorkspaceObject(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh))},
        {"area of a cloud", MeshMeasurement::Area, WorkspaceObject(measuredCloud(true))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshMeasurement::Outcome outcome = MeshMeasurement::compute(c.mode, c.element);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_EQ(outcome.value, -1);
        EXPECT_FALSE(outcome.message.empty());
    }
}

TEST(MeshMeasurementTest, VolumeCommandRecordsTheVolumeAndAddsTheMeshAsAsked)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoMeshPtr mesh = measuredBox();
    const WorkspaceStereoPointCloudPtr cloud = measuredCloud(true);
    // The counts below are compared with this one, so the test does not depend on what a new
    // document holds.
    const int before = getNumberOfStereoMeshes(document, true);

    // A mesh without "save": only its record, and undo takes it back.
    const MeshMeasurement::Outcome meshOutcome = MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(mesh));
    ASSERT_TRUE(meshOutcome.succeeded());
    document.pushCommand(MeshMeasurement::command(document, WorkspaceObject(mesh), meshOutcome, false, "Mesh 1 volume"));
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), before);
    // The hash stored beside the volume ties the record to the geometry it was measured on.
    EXPECT_EQ(mesh->getProperty("VolumeSha"), mesh->computeMeshSha());
    EXPECT_NEAR(std::stod(mesh->getProperty("Volume")), meshOutcome.value, 1e-6);
    document.undoStack()->undo();
    EXPECT_TRUE(mesh->getProperty("Volume").empty());

    // A cloud: its record and always the new mesh, named as given.
    const MeshMeasurement::Outcome cloudOutcome =
        MeshMeasurement::compute(MeshMeasurement::Volume, WorkspaceObject(cloud));
    ASSERT_TRUE(cloudOutcome.succeeded());
    // The same false as for the mesh above, yet here the volume mesh is added to the document all
    // the same.
    document.pushCommand(
        MeshMeasurement::command(document, WorkspaceObject(cloud), cloudOutcome, false, "Cloud 1 volume"));
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), before + 1);
    EXPECT_EQ(getStereoMeshes(document, true).back()->getName(), "Cloud 1 volume");
    EXPECT_EQ(cloud->getProperty("VolumeSha"), MeshMeasurement::positionsSha(cloud->getStereoPointCloud()->positions()));
    // 64 characters are the length of a 256-bit digest written in hex.
    EXPECT_EQ(cloud->getProperty("VolumeSha").size(), 64u);
    EXPECT_NEAR(std::stod(cloud->getProperty("Volume")), cloudOutcome.value, 1e-4 * cloudOutcome.value);
    // One undo has to take back both the record and the added mesh, as they belong to a single
    // command.
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), before);
    EXPECT_TRUE(cloud->getProperty("Volume").empty());

    // A failure gives no command.
    EXPECT_EQ(MeshMeasurement::command(document, WorkspaceObject(mesh), MeshMeasurement::Outcome(), true, "x"), nullptr);
}
