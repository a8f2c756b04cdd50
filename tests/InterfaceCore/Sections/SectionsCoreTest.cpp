// The widget-free half of the section tools: track planes, the plane
// stack's rules, the slice frame, line tracing, and the drawing's outputs
// (text and DXF files, the import as one undo step).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QTemporaryDir>

#include "Commands/BatchCommand.h"
#include "InterfaceCore/Sections/SectionFrame.h"
#include "InterfaceCore/Sections/SectionStack.h"
#include "InterfaceCore/Sections/SectionTracing.h"
#include "InterfaceCore/Sections/SectionsDrawingOutput.h"
#include "InterfaceCore/Sections/TrackSections.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "support/ExternalTools.h"

namespace {

// Compares by the length of the difference vector, with an absolute bound, so it suits coordinates
// of ordinary size. A miss is reported under the label what and the test goes on.
void expectNearPoint(const Eigen::Vector3d& actual, const Eigen::Vector3d& expected, const char* what)
{
    EXPECT_LT((actual - expected).norm(), 1e-12) << what << ": " << actual.transpose() << " vs "
                                                 << expected.transpose();
}

std::string readText(const QString& path)
{
    // Binary mode keeps line endings as written, so the comparison is byte for byte. A file that
    // does not open gives an empty string.
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(TrackSections, PlanesPerSegmentAndOneAtTheEnd)
{
    // One track with its expected planes. count is the number of planes per segment, and centres
    // and normals pair up by index. firstU and firstV are compared for the first plane only.
    struct Case {
        const char* name;
        std::vector<Eigen::Vector3d> track;
        int count;
        std::vector<Eigen::Vector3d> centres;
        std::vector<Eigen::Vector3d> normals;
        Eigen::Vector3d firstU, firstV;
    };
    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(), z = Eigen::Vector3d::UnitZ();
    // Each segment gives count planes from its start, and the last track point adds one: 5 + 1 = 6
    // planes 2 apart for the straight track, 2 * 2 + 1 = 5 for the corner. The plane on the corner
    // belongs to the outgoing segment, so its normal is y. A single point has no direction and
    // gives no planes.
    const std::vector<Case> cases = {
        {"straight", {{0, 0, 0}, {10, 0, 0}}, 5,
         {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}, {10, 0, 0}}, {x, x, x, x, x, x}, -y, z},
        {"corner", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 2,
         {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {10, 10, 0}}, {x, x, y, y, y}, -y, z},
        // Straight up: the normal is exactly z, width along -x, height along y.
        {"vertical", {{1, 1, 0}, {1, 1, 4}}, 2, {{1, 1, 0}, {1, 1, 2}, {1, 1, 4}}, {z, z, z}, -x, y},
        {"one point", {{1, 2, 3}}, 3, {}, {}, x, y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SectionPlane> planes = trackSectionPlanes(c.track, c.count, {4, 3, 0.2});
        // Must stop the test on a mismatch, because the loop below indexes centres and normals by
        // the planes' count.
        ASSERT_EQ(planes.size(), c.centres.size());
        for (std::size_t i = 0; i < planes.size(); ++i) {
            expectNearPoint(planes[i].centre, c.centres[i], "centre");
            expectNearPoint(planes[i].normal, c.normals[i], "normal");
            EXPECT_EQ(planes[i].width, 4);
            EXPECT_EQ(planes[i].height, 3);
            EXPECT_EQ(planes[i].depth, 0.2);
        }
        // The one point case has no first plane to look at.
        if (!planes.empty()) {
            expectNearPoint(planes[0].uAxis, c.firstU, "uAxis");
            expectNearPoint(planes[0].vAxis, c.firstV, "vAxis");
        }
    }
    const std::vector<SectionPlane> up = trackSectionPlanes({{0, 0, 0}, {0, 0, 5}}, 1, {});
    // Compared with == and not with expectNearPoint, as a normal a rounding error away from z
    // would pass the tolerance.
    EXPECT_TRUE(up[0].normal == Eigen::Vector3d(0, 0, 1)) << "exactly z, so a mesh cut names it a level curve";
}

TEST(SectionStack, CountStepAndDepthRules)
{
    // Both ends count: 10 / 2 + 1 = 6 planes. The depth is a quarter of the step, 2 / 4 = 0.5.
    EXPECT_EQ(stackCountForStep(0, 10, 2), 6);
    EXPECT_DOUBLE_EQ(stackDepthForStep(0, 10, 2), 0.5);
    // The range is divided by the count itself, 10 / 4 = 2.5, so this is not the inverse of
    // stackCountForStep.
    EXPECT_DOUBLE_EQ(stackStepForCount(0, 10, 4), 2.5);
    // A zero step must not be divided by: it gives a single plane, and a depth taken from the
    // range instead.
    EXPECT_EQ(stackCountForStep(0, 10, 0), 1);
    EXPECT_DOUBLE_EQ(stackDepthForStep(0, 10, 0), 1.25);
    // An empty range still gives a step above zero.
    EXPECT_DOUBLE_EQ(stackStepForCount(3, 3, 2), 0.0005);

    // A flat project: z widened to a fifth of the largest side.
    Eigen::Vector3d low, high;
    // The largest side is 10, so z gets a height of 2 centred on 2, from 1 to 3. The sides that
    // have an extent stay as they are.
    stackLimitsFromBounds({0, 0, 2}, {10, 5, 2}, low, high);
    expectNearPoint(low, {0, 0, 1}, "low");
    expectNearPoint(high, {10, 5, 3}, "high");
}

TEST(SectionStack, WorldPlanesTurnAboutThePivotAndAnglesRoundTrip)
{
    SectionStack stack;
    stack.x0 = -2;
    stack.x1 = 4;
    stack.y0 = 0;
    stack.y1 = 2;
    stack.z0 = 1;
    stack.count = 3;
    stack.step = 0.5;
    const std::vector<SectionPlane> preview = stackPreviewPlanes(stack);
    ASSERT_EQ(preview.size(), 3u);
    // The centre is the middle of the x and y ranges, and z is z0 + 2 * step = 1 + 1 = 2.
    expectNearPoint(preview[2].centre, {1, 1, 2}, "third preview centre");
    const Eigen::Vector3d pivot = stackCentroid(preview);
    expectNearPoint(pivot, {1, 1, 1.5}, "pivot");

    // Normal along x: planes x = const through the pivot, step apart.
    const Eigen::Matrix3d r = stackRotationForNormal(Eigen::Vector3d::UnitX());
    // The planes' offsets from the pivot, -0.5, 0 and 0.5 along z, turn into offsets along x, so
    // the centres lie at x = 0.5, 1 and 1.5.
    const std::vector<SectionPlane> world = stackWorldPlanes(stack, r, pivot);
    ASSERT_EQ(world.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        expectNearPoint(world[i].normal, Eigen::Vector3d::UnitX(), "normal");
        EXPECT_NEAR(world[i].centre.x(), 1.0 - 0.5 + 0.5 * double(i), 1e-12);
        EXPECT_NEAR(world[i].uAxis.dot(world[i].normal), 0.0, 1e-12);
        // The width is still x1 - x0 = 6, since turning the stack does not resize its planes.
        EXPECT_NEAR(world[i].width, 6.0, 1e-12);
    }
    EXPECT_NEAR((world[1].centre - pivot).norm(), 0.0, 1e-12) << "the middle plane stays at the pivot";

    // The angles are in degrees. The y angles stay within 90 either way, where a rotation has just
    // one such triple and the round trip can be compared angle by angle.
    for (const Eigen::Vector3d& angles :
         {Eigen::Vector3d(10, 20, 30), Eigen::Vector3d(-45, 60, 170), Eigen::Vector3d(0, 0, 0)}) {
        const Eigen::Vector3d back = stackAngles(stackRotation(angles.x(), angles.y(), angles.z()));
        EXPECT_LT((back - angles).norm(), 1e-9) << angles.transpose();
    }
    // Two points: planes containing their line, its direction the y axis.
    const Eigen::Matrix3d through = stackRotationThroughPoints({0, 0, 0}, {0, 3, 4});
    // The direction runs from the first point to the second: (0, 3, 4) / 5 = (0, 0.6, 0.8).
    expectNearPoint(through.col(1), Eigen::Vector3d(0, 0.6, 0.8), "y along the line");
    // A determinant of 1 rules out a mirrored frame, which orthogonal columns alone would allow.
    EXPECT_NEAR(through.determinant(), 1.0, 1e-12);
}

TEST(SectionFrame, MapsBothWaysAlongMinusUAndV)
{
    SectionPlane plane;
    plane.centre = {1, 2, 3};
    plane.normal = {1, 0, 0};
    // The drawing's axes are -uAxis and vAxis. Together with the normal they are right-handed, so
    // the drawing is not mirrored when seen from the side the normal points to.
    plane.uAxis = {0, -1, 0};
    plane.vAxis = {0, 0, 1};
    plane.width = 4;
    plane.height = 2;
    plane.depth = 1;
    const SectionFrame frame(plane);
    ASSERT_TRUE(frame.isValid());
    // The offset from the centre is (0.3, 1, 1). The 0.3 along the normal is dropped, so to3d
    // returns the foot of the point on the plane and not the point itself.
    const QPointF q = frame.to2d({1.3, 3, 4});
    EXPECT_DOUBLE_EQ(q.x(), 1.0);
    EXPECT_DOUBLE_EQ(q.y(), 1.0);
    expectNearPoint(frame.to3d(q), {1, 3, 4}, "back on the plane");

    // The box's borders are inside; beyond them, or beyond depth / 2, not.
    Eigen::Matrix<double, 3, Eigen::Dynamic> points(3, 5);
    points.col(0) << 1.5, 2, 3;  // depth / 2 away
    points.col(1) << 1, 0, 3;    // x = 2: the border
    points.col(2) << 1, 2, 4;    // y = 1: the border
    points.col(3) << 1.6, 2, 3;  // too deep
    points.col(4) << 1, 2, 4.1;  // above the rectangle
    // The half sizes are 2, 1 and 0.5. The indices are column numbers of the input, in input
    // order.
    const SliceProjection projection = projectIntoSlice(plane, points);
    EXPECT_EQ(projection.indices, (QVector<int>{0, 1, 2}));
}

TEST(SectionTracing, DenseRingIsOneClosedLineWithinTheRadius)
{
    const double R = 5.0;
    QVector<QPointF> ring;
    for (int i = 0; i < 2000; ++i) {
        const double a = 2 * M_PI * i / 2000.0;
        // 37 is a whole number of waves per turn, so the jittered ring still meets itself without
        // a jump.
        const double jitter = 0.02 * std::sin(37.0 * a);
        ring.append(QPointF(10 + (R + jitter) * std::cos(a), -3 + (R + jitter) * std::sin(a)));
    }
    const float factor = 0.2f;
    // The expected search radius: the diagonal of the ring's box times 0.125 and the factor, 14.14
    // * 0.125 * 0.2 = 0.354. The box is taken without the jitter, so the value is slightly low.
    const double r = std::hypot(2 * R, 2 * R) * 0.125 * factor;
    const SectionPolylines lines = traceSectionPolylines(ring, factor);
    ASSERT_EQ(lines.size(), 1);
    const QVector<QPointF>& line = lines[0];
    ASSERT_GT(line.size(), 10);
    // A closed line repeats its first point at the end.
    EXPECT_EQ(line.first(), line.last()) << "closed";
    double longest = 0;
    for (int i = 0; i < line.size(); ++i) {
        // The tolerance leaves room for the 0.02 of jitter and some smoothing, but not for a line
        // that cuts across the ring.
        EXPECT_NEAR(std::hypot(line[i].x() - 10, line[i].y() + 3), R, 0.05);
        if (i > 0)
            longest = std::max(longest, std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()));
    }
    EXPECT_LT(longest, 2 * r) << "each step stays within the search radius";
}

TEST(SectionTracing, OpenArcRunsEndToEndAndDegenerateSetsGiveNothing)
{
    QVector<QPointF> arc;
    for (int i = 0; i <= 1000; ++i) {
        const double a = M_PI * i / 1000.0;
        arc.append(QPointF(std::cos(a), std::sin(a)));
    }
    const SectionPolylines lines = traceSectionPolylines(arc, 0.1f);
    ASSERT_EQ(lines.size(), 1);
    const QVector<QPointF>& line = lines[0];
    EXPECT_NE(line.first(), line.last()) << "open";
    // Accepts either end of the half circle, (1, 0) or (-1, 0), because the direction of the line
    // is left open.
    const auto nearEnd = [](const QPointF& p) { return std::abs(std::abs(p.x()) - 1.0) < 0.05 && p.y() < 0.1; };
    EXPECT_TRUE(nearEnd(line.first()) && nearEnd(line.last()))
        << "from one end to the other: " << line.first().x() << " .. " << line.last().x();
    // Opposite signs of x show that the two ends differ, which nearEnd alone does not.
    EXPECT_LT(line.first().x() * line.last().x(), 0.0);

    EXPECT_TRUE(traceSectionPolylines({QPointF(0, 0), QPointF(1, 1)}, 1.0f).isEmpty()) << "two points";
    // Ten copies of one point have enough points but no extent to derive a radius from.
    EXPECT_TRUE(traceSectionPolylines(QVector<QPointF>(10, QPointF(2, 2)), 1.0f).isEmpty()) << "all equal";
    EXPECT_TRUE(traceSectionPolylines({}, 1.0f).isEmpty());
}

// Four slices that cover the outputs' special cases, built anew for each test. Planes and
// polylines pair up by index, so both lists must keep the same length and order.
class SectionsOutput : public ::testing::Test {
protected:
    SectionsOutput()
    {
        SectionPlane level;
        level.centre = {0, 0, 12.5};
        level.width = level.height = 10;
        SectionPlane tilted = level;
        // Just short of exactly z: the outputs must not treat this slice as level, although its
        // centre is at the same height.
        tilted.normal = {0, 0, 0.9999999};
        SectionPlane empty = level;
        // The level plane comes twice so that two slices ask for the same name. The second has
        // only a one-point line, while the empty slice has no line at all.
        slices.planes = {level, tilted, empty, level};
        slices.polylines = {
            {{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)}, {QPointF(5, 5)}},
            {{QPointF(-1234567.891, 2), QPointF(0, 0.00001)}},
            {},
            {{QPointF(3, 3)}},
        };
    }
    QTemporaryDir dir;
    SectionSlices slices;
};

TEST_F(SectionsOutput, TextKeepsFifteenSignificantDigitsAndAnUnwritableFileFails)
{
    const QString path = dir.filePath("lines.txt");
    ASSERT_TRUE(writeSectionsText(path.toStdString(), slices).ok);
    // The drawing's x runs along -uAxis.
    EXPECT_EQ(readText(path), "0 0 12.5\n-1 0 12.5\n-1 1 12.5\n1234567.891 2 12.5\n0 1e-05 12.5\n");

    // The folder does not exist, so opening fails, and the message must name the path.
    const SectionsWriteResult refused = writeSectionsText(dir.filePath("missing/lines.txt").toStdString(), slices);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("missing/lines.txt"), std::string::npos) << refused.error;
    // This Linux device opens normally but refuses the data with a disk full error, which may only
    // show on flushing. Systems without it skip the check.
    if (std::filesystem::is_character_file("/dev/full"))
        EXPECT_FALSE(writeSectionsText("/dev/full", slices).ok) << "a write error after opening fails the export";
}

TEST_F(SectionsOutput, DxfHasAPolylinePerLineOnTheLayerOfItsLevelReadByEzdxf)
{
    const QString path = dir.filePath("lines.dxf");
    // Written before looking for ezdxf, so that the export itself is tested on every machine.
    ASSERT_TRUE(writeSectionsDxf(path.toStdString(), slices, "metres").ok);
    int status = 0;
    VeskTest::runCommand("/usr/bin/python3 -c 'import ezdxf'", status);
    if (status != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    const QString script = dir.filePath("read.py");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script.toStdString()) << R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("errors", len(auditor.errors))
print("layers", sorted(l.dxf.name for l in doc.layers if l.dxf.name != "Defpoints"), doc.header["$INSUNITS"])
for layer in ("12.5", "Section 1"):
    print(layer, [(p.get_mode(), len(p), p.is_closed) for p in doc.modelspace().query('POLYLINE[layer=="%s"]' % layer)])
)";
    const std::string output =
        VeskTest::runCommand("/usr/bin/python3 '" + script.toStdString() + "' '" + path.toStdString() + "'", status);
    // The 6 after the layers is the DXF unit code for metres. Layer 0 is present in every DXF
    // file.
    EXPECT_EQ(status, 0) << output;
    // A slice of a level plane is on the layer of its level, any other on
    // its own; every line of two points or more is one polyline.
    EXPECT_EQ(output, "errors 0\nlayers ['0', '12.5', 'Section 1'] 6\n12.5 [('AcDb2dPolyline', 3, False)]\n"
                      "Section 1 [('AcDb2dPolyline', 2, False)]\n");

    EXPECT_FALSE(writeSectionsDxf(dir.filePath("missing/lines.dxf").toStdString(), slices).ok);
}

TEST_F(SectionsOutput, ImportIsOneUndoStepNamedBySlice)
{
    ApplicationContext context;
    WorkspaceDocument document(context);
    // An element that exists beforehand shows that numbering continues from the project's count
    // and that undo leaves earlier elements alone.
    addDrawingElement(document, WorkspaceDrawingElementPtr(new WorkspaceDrawingElement));
    UndoStack& stack = *document.undoStack();
    document.pushCommand(makeSectionsImportCommand(slices, true, getNumberOfDrawingElements(document)));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Import Sections to Workspace");
    const QVector<WorkspaceDrawingElementPtr> elements = document.drawingElements();
    // One element from before plus three imported: the slice without lines gives none.
    ASSERT_EQ(elements.size(), 4);
    EXPECT_EQ(elements[1]->getName(), "Level Curve 12.5");
    EXPECT_EQ(elements[1]->polylines().size(), 1) << "the one-point line is skipped";
    EXPECT_EQ(elements[1]->polylines()[0]->size(), 3);
    EXPECT_EQ(elements[2]->getName(), "Drawing Element 2") << "numbered on from the level curve";
    // A search from the end limited to position 0 tests for a prefix, as the suffix that makes the
    // name unique is left open.
    EXPECT_EQ(elements[3]->getName().rfind("Level Curve 12.5", 0), 0u);
    EXPECT_NE(elements[3]->getName(), elements[1]->getName()) << "the project makes the name unique";
    EXPECT_TRUE(elements[3]->polylines().isEmpty()) << "a slice of one-point lines still gives an element";

    // One undo must take back all three imported elements, and one redo must bring them all back.
    stack.undo();
    EXPECT_EQ(getNumberOfDrawingElements(document), 1);
    stack.redo();
    EXPECT_EQ(getNumberOfDrawingElements(document), 4);

    // The track dialog's kind names every element a drawing element.
    EXPECT_EQ(sectionElementName(slices.planes[0], false, 7), "Drawing Element 7");
}
