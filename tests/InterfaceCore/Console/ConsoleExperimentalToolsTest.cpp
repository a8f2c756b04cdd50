// The console's developer tools on known geometry: distances of listed
// points to a cube's vertices, and the masked-vertex purge on the rendered
// object ring with its object masks.
#include <cmath>

#include <Eigen/Geometry>
#include <memory>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/Console/ConsoleHost.h"
#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/MeshDrawingFit.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/TextureSceneRender.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/ApplicationContext.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/Polyline.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceView.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"

namespace {

// Stands in for the console window: what a command prints is kept paragraph by paragraph, so a
// test can compare the complete answer. Script lines are declined with false and opacity is
// ignored.
class ToolsHost : public ConsoleHost {
public:
    void appendParagraph(const QString& text) override { paragraphs << text; }
    bool runScriptLine(const QString&) override { return false; }
    void setConsoleOpacity(double) override {}
    QStringList paragraphs;
};

// Records the render timers around the tools' work.
struct TimerView : WorkspaceView {
    // The flag answers isRenderingStopped(), while the list keeps the order of the calls. The flag
    // alone could not tell a finished stop and start pair from no call at all, as it is false in
    // both cases.
    void stopRendering() override
    {
        stopped = true;
        calls << "stop";
    }
    void startRendering() override
    {
        stopped = false;
        calls << "start";
    }
    bool isRenderingStopped() const override { return stopped; }
    bool stopped = false;
    QStringList calls;
};

// A whole project without a window: tests add elements to the document, send command lines through
// run() and then look at the printed paragraphs, the document or the view.
struct ToolsProject {
    // The members already exist when this body runs; it only ties them together. The document is
    // put into the environment before the session is built on it, so the session never starts
    // without one.
    ToolsProject()
    {
        context.setViewport(&view);
        InterfaceTest::ensureApplication();
        environment.document = &document;
        session = std::make_unique<ConsoleSession>(host, environment);
    }
    // The name the project gave the mesh.
    QString addMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh)
    {
        // The element shares the caller's mesh instead of copying it, so a test can keep its own
        // pointer and later compare it with what the element holds.
        VeskCore::Pointer0<WorkspaceStereoMesh> element(new WorkspaceStereoMesh(mesh));
        addStereoMesh(document, element);
        return WorkspaceObject(element).displayName();
    }
    // Clearing first limits the answer to this one command. An empty list therefore means that the
    // command printed nothing, which the tests take as silent success.
    QStringList run(const QString& line)
    {
        host.paragraphs.clear();
        session->interpret(line);
        return host.paragraphs;
    }

    // The order of declaration matters: the document is built from the context above it, and the
    // session, declared last, is destroyed first, while the host, environment and document it
    // works on still exist.
    TimerView view;
    ApplicationContext context;
    WorkspaceDocument document{context};
    ConsoleEnvironment environment;
    ToolsHost host;
    std::unique_ptr<ConsoleSession> session;
};

// Builds a mesh from a 3 x N matrix, one vertex per column, and a flat list of vertex indices in
// which every three entries form a triangle. The last two matrices of the mesh stay empty.
VeskCore::Pointer0<VeskBramor::StereoMesh> meshOf(const Eigen::MatrixXd& vertices, const std::vector<std::uint32_t>& corners)
{
    VeskBramor::StereoMesh::IndexVector triangles(static_cast<Eigen::Index>(corners.size()));
    for (std::size_t i = 0; i < corners.size(); ++i)
        triangles[static_cast<Eigen::Index>(i)] = corners[i];
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(vertices, triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
}

} // namespace

TEST(ConsoleTools, PointsToObjectDistanceMeasuresAgainstACubesCorners)
{
    ToolsProject project;
    Eigen::MatrixXd corners(3, 8);
    // The three low bits of i become x, y and z: i = 5 is binary 101 and gives the corner (1, 0,
    // 1).
    for (int i = 0; i < 8; ++i)
        corners.col(i) << (i & 1), (i >> 1 & 1), (i >> 2 & 1);
    // Four triangles cover just the faces z = 0 and z = 1. That is enough here, because these two
    // faces already use all eight vertices and the distances are taken to vertices.
    const QString cube = project.addMesh(meshOf(corners, {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6}));

    QTemporaryDir dir;
    const QString points = dir.filePath("points.txt");
    {
        // The inner scope closes the file, and so flushes it, before the command opens it by name.
        QFile file(points);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // On a corner; 0.5 beyond one along x; near (1, 1, 0) off all three
        // axes; the same name twice.
        file.write("on 1 1 1\nout\t1.5\t0\t0\n\"off all\" 0.9 1.2 -0.3\nout 0 0 -2\n");
    }
    InterfaceTest::LogRecorder log;
    // On success the console stays silent; the measured distances go to the log, which is why the
    // recorder has to exist before the command runs.
    EXPECT_TRUE(project.run(QString("pointstoobjectdistance('%1', '%2')").arg(cube, points)).isEmpty());

    const QVector<WorkspaceControlPointPtr> added = project.document.controlPoints();
    // A hard stop, because the lines below index four entries.
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added[0]->getName(), "on");
    EXPECT_EQ(added[1]->getName(), "out");
    EXPECT_EQ(added[2]->getName(), "off all");
    EXPECT_NE(added[3]->getName(), "out"); // made unique
    // The file's positions, not the nearest corners.
    EXPECT_TRUE(added[2]->position().isApprox(Eigen::Vector3d(0.9, 1.2, -0.3)));

    // Finds the first log line holding the text at its beginning or after a blank, so a prefix
    // written by the logger does no harm. An empty result means no such line, hence the
    // comparisons with "". Whatever follows the text is not checked.
    const auto line = [&log](const std::string& start) {
        for (const std::string& l : log.lines())
            if (l.rfind(start, 0) == 0 || l.find("] " + start) != std::string::npos || l.find(" " + start) != std::string::npos)
                return l;
        return std::string();
    };
    EXPECT_NE(line("on: distance from closest point 0 dx: 0 dy: 0 dz: 0"), "");
    // (1.5, 0, 0) is nearest to the corner (1, 0, 0), which leaves 0.5 along x.
    EXPECT_NE(line("out: distance from closest point 0.5 dx: 0.5 dy: 0 dz: 0"), "");
    // (0, 0, -2) lies 2 below the corner (0, 0, 0), yet dz reads 2: the differences are printed
    // without their sign. The line also carries the name from the list, although the control point
    // made from it was renamed.
    EXPECT_NE(line("out: distance from closest point 2 dx: 0 dy: 0 dz: 2"), "");
    // |d| of the third point: sqrt(0.01 + 0.04 + 0.09).
    const std::string third = line("off all: distance from closest point ");
    ASSERT_NE(third, "");
    // Skips the six characters of "point " and reads the number after it; std::stod stops at the
    // blank before dx. The tolerance allows for the rounding of the printed decimals.
    EXPECT_NEAR(std::stod(third.substr(third.find("point ") + 6)), std::sqrt(0.14), 1e-6);
    EXPECT_NE(line("Mean distance X: "), "");
    EXPECT_NE(line("Mean distance: "), "");

    // A malformed line refuses the whole list.
    {
        // Opening with WriteOnly alone truncates the file, so nothing of the first list is left.
        QFile file(points);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("good 1 1 1\nbad, 1, 1, 1\n");
    }
    const QStringList refused = project.run(QString("pointstoobjectdistance('%1', '%2')").arg(cube, points));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith("error: line 2")) << refused.front().toStdString();
    // Still the four points of the first run: the good line ahead of the bad one has not been
    // added either.
    EXPECT_EQ(project.document.controlPoints().size(), 4);

    // One row per check, in the order the command makes them: argument count, object, file. The
    // second row names neither an existing object nor an existing file and gets the object's
    // message, so the object is looked up first.
    const std::pair<QString, QString> checks[] = {
        {"pointstoobjectdistance('x')", "pointstoobjectdistance <ObjectName> <coords.txt>\n"},
        {"pointstoobjectdistance('nothing', 'p')",
         "error: invalid object name. object not found or not a stereo mesh or a stereo point cloud"},
        {QString("pointstoobjectdistance('%1', '/no/such/file')").arg(cube), "error: invalid file name"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(project.run(c.first), QStringList{c.second}) << c.first.toStdString();
}

TEST(ConsoleTools, TheArgumentChecksOfTheToolsComeInTheirOrder)
{
    ToolsProject project;
    // In an empty project the lack of elements is reported before the arguments are looked at: 'm'
    // names nothing, but the message is not the one for an unknown name.
    EXPECT_EQ(project.run("purgemaskedtriangles('m')"), QStringList{"error: Not enough elements for this action."});
    EXPECT_EQ(project.run("baplanarassumption(4, 10, 0.001, 2)"),
              QStringList{"error: Not enough elements for this action."});
    // Columns are vertices, so the two ones make the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
    Eigen::MatrixXd one = Eigen::MatrixXd::Zero(3, 3);
    one(0, 1) = one(1, 2) = 1;
    project.addMesh(meshOf(one, {0, 1, 2}));
    // With a mesh in the project the later checks come into reach: first the number of arguments,
    // then their type, then the lookup of the name.
    EXPECT_EQ(project.run("purgemaskedtriangles()"), QStringList{"purgemaskedtriangles <stereoMeshName>\n"});
    EXPECT_EQ(project.run("purgemaskedtriangles({})"),
              QStringList{"error: invalid argument for `stereoMeshName`: string required."});
    EXPECT_EQ(project.run("purgemaskedtriangles('nothing')"),
              QStringList{"error: invalid object name. object not found or not a stereo mesh"});

    // An oriented camera and a sparse cloud of five points.
    QTemporaryDir dir;
    // Grey pixels for an image of 8 x 2 with three bytes each, the size handed to the camera
    // element below.
    const std::vector<unsigned char> pixels(3 * 8 * 2, 128);
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (int i = 0; i < 5; ++i)
        cloud->addPoint(new DozuViD::Point);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName("camera");
    camera->addPoint(cloud->getPoints().front()); // oriented: it sees a point
    addCamera(project.document, 
        WorkspaceCameraPtr(new WorkspaceCamera(camera, pixels.data(), 8, 2, (dir.path() + "/").toStdString())));
    addPointCloud(project.document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    const QString invalid = "error: invalid argument. Number of points must be >= 4, tracks per camera >= 10, "
                            "confidence threshold > 0.00001 and number of iterations >= 2";
    // Each row with the limits' message breaks one limit and leaves the other values at the lowest
    // allowed. The threshold must lie above its limit, so 0.00001 itself is refused, whereas 4, 10
    // and 2 are accepted. Text that is no number gets the same message. The last row has valid
    // values but asks for six points of a cloud of five.
    const std::pair<const char*, QString> checks[] = {
        {"baplanarassumption(4, 10, 0.001)",
         "baplanarassumption <numberofpoints> <trackspercamera> <confidencethreshold> <numberofouteriterations>\n"},
        {"baplanarassumption(3, 10, 0.001, 2)", invalid},
        {"baplanarassumption(4, 9, 0.001, 2)", invalid},
        {"baplanarassumption(4, 10, 0.00001, 2)", invalid},
        {"baplanarassumption(4, 10, 'x', 2)", invalid},
        {"baplanarassumption(4, 10, 0.001, 1)", invalid},
        {"baplanarassumption(6, 10, 0.001, 2)", "error: invalid argument. Not enough ZuZ points"},
    };
    for (const auto& c : checks)
        EXPECT_EQ(project.run(c.first), QStringList{c.second}) << c.first;
    // The lowest arguments pass the checks: the adjustment runs and refuses
    // a camera with a single observation.
    const QStringList passed = project.run("baplanarassumption(4, 10, '0.001', 2)");
    ASSERT_EQ(passed.size(), 1);
    EXPECT_TRUE(passed.front().startsWith("error: the bundle adjustment failed: ")) << passed.front().toStdString();
}

TEST(ConsoleToolsOnTheObjectRing, PurgeMaskedTrianglesKeepsOnlyTheObject)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    PlyFileReader ply, objectPly;
    ASSERT_TRUE(ply.read(scene.meshPath)) << ply.getError();
    ASSERT_TRUE(objectPly.read(scene.objectMeshPath)) << objectPly.getError();
    const Eigen::MatrixXd vertices = ply.getVertices();
    std::vector<std::uint32_t> corners;
    for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
        for (int k = 0; k < 3; ++k)
            corners.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
    // All cameras in their stored order, so that entry i of the visibility's cameras belongs to
    // scene.cameras[i]. The mask loop and the window check below both depend on that match.
    std::vector<int> views;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        views.push_back(static_cast<int>(i));
    // Visibility is stored in two steps: groups[v] gives the number of a list, and lists[...]
    // holds the cameras that see vertex v. Vertices with the same group share one list.
    const TextureTest::SceneVisibility visibility = TextureTest::sceneVisibility(scene, views, vertices, corners);

    // The object masks (white object) as the cameras' undistorted masks.
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const QImage image(QString::fromStdString(scene.cameras[i].maskPath));
        ASSERT_FALSE(image.isNull()) << scene.cameras[i].maskPath;
        VeskCore::BitArray2d mask(static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()));
        // One bit per pixel, set where the grey value is above 127, so a set bit means object.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                mask.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), qGray(image.pixel(x, y)) > 127);
        visibility.cameras[i]->setUndistortedMask(mask);
    }
    auto mesh = meshOf(vertices, corners);
    // The mesh carries its cameras, groups and lists itself. No camera is added to the project in
    // this test, so the purge can reach the masks only through the mesh.
    mesh->cameraList() = visibility.cameras;
    mesh->vertexGroups() = visibility.groups;
    mesh->visibilityGroups() = visibility.lists;

    // A vertex is the object's when the object mesh holds it. Clear of the
    // outlines: every camera seeing an object vertex shows it two pixels
    // inside the silhouette, and some camera seeing another vertex shows it
    // two pixels outside, away from the image border.
    const VeskCore::EigenKdTree object(objectPly.getVertices());
    // Identity is decided by position: the nearest object vertex has to lie within 1e-6, whose
    // square is the 1e-12 compared here. The index is filled in by the search but not needed.
    const auto isObject = [&object](const Eigen::Vector3d& p) {
        std::uint64_t index = 0;
        double squared = 0;
        return object.computeKNN(p.data(), index, squared) && squared < 1e-12;
    };
    // 1: all set, 0: none set, -1: mixed or off the image (window of 5 x 5).
    const auto window = [&scene, &visibility](std::size_t c, const Eigen::Vector3d& X) {
        const Eigen::Vector2d p = scene.cameras[c].project(X, false);
        const int x = static_cast<int>(p.x()), y = static_cast<int>(p.y());
        // The depth test is needed because a point behind the camera can still project into the
        // image. The margin of 52 is wider than the two pixels the window reaches out, so the mask
        // is never read outside its bounds.
        if (scene.cameras[c].depth(X) <= 0 || x < 52 || y < 52 || x >= scene.width - 52 || y >= scene.height - 52)
            return -1;
        const VeskCore::BitArray2d& mask = visibility.cameras[c]->getUndistortedMask();
        int set = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                set += mask.get(static_cast<std::uint32_t>(x + dx), static_cast<std::uint32_t>(y + dy));
        // 25 is the full 5 x 5 window. A partly set window lies on the outline, where one pixel of
        // rounding could decide, so it counts for neither side.
        return set == 25 ? 1 : set == 0 ? 0 : -1;
    };
    // The two lists are deliberately incomplete: vertices near an outline, or without a clear
    // view, enter neither and are not judged.
    std::vector<Eigen::Index> mustStay, mustGo;
    for (Eigen::Index v = 0; v < vertices.cols(); ++v) {
        // A vertex that no camera sees has an empty list and is skipped below, since no mask says
        // anything about it. Without the skip, an unseen object vertex would pass the "all views
        // inside" loop without a single check.
        const auto& seen = visibility.lists[static_cast<std::size_t>(visibility.groups[static_cast<std::size_t>(v)])];
        if (seen.empty())
            continue;
        const Eigen::Vector3d X = vertices.col(v);
        if (isObject(X)) {
            bool inside = true;
            for (std::uint16_t c : seen)
                inside = inside && window(c, X) == 1;
            if (inside)
                mustStay.push_back(v);
        } else {
            // One clear view of the background is enough here, while an object vertex needs all
            // its views to agree. The break keeps a vertex from being listed once per camera.
            for (std::uint16_t c : seen)
                if (window(c, X) == 0) {
                    mustGo.push_back(v);
                    break;
                }
        }
    }
    // Guards against an empty success: with no vertices in the lists, the counts of lost and left
    // vertices would be zero whatever the purge did.
    ASSERT_GT(mustStay.size(), 500u);
    ASSERT_GT(mustGo.size(), 500u);

    ToolsProject project;
    const QString name = project.addMesh(mesh);
    const std::uint32_t before = mesh->getNumVertices();
    EXPECT_TRUE(project.run(QString("purgemaskedtriangles('%1')").arg(name)).isEmpty());
    // One undo step that swaps a purged copy in: the mesh the history knew
    // stays as it was.
    ASSERT_EQ(project.document.undoStack()->count(), 1);
    EXPECT_EQ(mesh->getNumVertices(), before);
    // The element stays the same through undo and redo; only the mesh it holds is exchanged. That
    // is why one element pointer serves all the checks below.
    const auto element = getStereoMeshes(project.document, true).front();
    const VeskCore::Pointer0<VeskBramor::StereoMesh> purged = element->getStereoMesh();
    ASSERT_NE(purged.get(), mesh.get());
    project.document.undoStack()->undo();
    EXPECT_EQ(element->getStereoMesh().get(), mesh.get());
    // Redo has to bring back the very same purged mesh, not compute another one, so the pointers
    // are compared.
    project.document.undoStack()->redo();
    ASSERT_EQ(element->getStereoMesh().get(), purged.get());

    // The purged mesh is searched by position, because vertex numbers of the full mesh need not
    // hold in a smaller one.
    const VeskCore::EigenKdTree kept(Eigen::MatrixXd(purged->vertices()));
    const auto stayed = [&kept](const Eigen::Vector3d& p) {
        std::uint64_t index = 0;
        double squared = 0;
        return kept.computeKNN(p.data(), index, squared) && squared < 1e-12;
    };
    long lost = 0, left = 0;
    for (Eigen::Index v : mustStay)
        lost += stayed(vertices.col(v)) ? 0 : 1;
    for (Eigen::Index v : mustGo)
        left += stayed(vertices.col(v)) ? 1 : 0;
    EXPECT_EQ(lost, 0) << "object vertices removed, of " << mustStay.size();
    EXPECT_EQ(left, 0) << "background vertices kept, of " << mustGo.size();
    // The + 1 turns "less than" into "at most": of 10000 vertices with 600 in mustGo, no more than
    // 9400 may remain. Unjudged vertices may go too, so there is no exact count.
    EXPECT_LT(purged->getNumVertices(), vertices.cols() - static_cast<Eigen::Index>(mustGo.size()) + 1);
}

namespace {

// A flat sheet of (n + 1)^2 vertices over [0, 1]^2 at z = 0, offset by
// `origin` (map coordinates).
VeskCore::Pointer0<VeskBramor::StereoMesh> sheet(int n, const Eigen::Vector3d& origin)
{
    // Vertices are numbered row by row, vertex (i, j) at j * (n + 1) + i. With n = 20 that makes
    // 441 vertices.
    Eigen::MatrixXd vertices(3, (n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            vertices.col(j * (n + 1) + i) = origin + Eigen::Vector3d(double(i) / n, double(j) / n, 0.0);
    std::vector<std::uint32_t> corners;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The corners of one cell: a and b on the lower row, c and d above them. For the first
            // cell with n = 20 they are 0, 1, 21 and 22, giving the triangles (0, 1, 22) and (0,
            // 22, 21). Both share the diagonal from a to d and turn the same way, so the sheet has
            // one consistent side.
            const std::uint32_t a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
            corners.insert(corners.end(), {a, b, d, a, d, c});
        }
    return meshOf(vertices, corners);
}

// Consecutive points become the segments of one polyline. A single point is allowed and yields a
// drawing without any segment.
WorkspaceDrawingElementPtr drawingThrough(const std::vector<Eigen::Vector3d>& points)
{
    return WorkspaceDrawingElementPtr(new WorkspaceDrawingElement(
        WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline(Drawing::Polyline::Points(points.begin(), points.end())))));
}

} // namespace

TEST(ConsoleTools, MobSamplesTheDrawingsAlongEverySegment)
{
    // An L of two segments, each 3 long, and a drawing of one point, which has no segment and must
    // add no sample.
    QVector<WorkspaceDrawingElementPtr> drawings{drawingThrough({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}}),
                                                 drawingThrough({{9, 9, 9}})};
    // The interval is the number of samples per segment, counted from its start and without its
    // end: 3 on two segments gives 6 samples, at 0, 1 and 2 along each. The corner (3, 0, 0) thus
    // appears once, as the start of the second segment, and the last point (3, 3, 0) never does.
    const struct {
        int interval;
        std::vector<Eigen::Vector3d> samples;
    } cases[] = {
        {0, {}},
        {1, {{0, 0, 0}, {3, 0, 0}}},
        {3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}}},
    };
    for (const auto& c : cases) {
        // isApprox below is relative to the size of the vectors, so the sample at the origin has
        // to be exactly zero; the others may differ by rounding.
        const Eigen::Matrix3Xd samples = MeshDrawingFit::samples(drawings, c.interval);
        ASSERT_EQ(samples.cols(), static_cast<Eigen::Index>(c.samples.size())) << c.interval;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_TRUE(samples.col(static_cast<Eigen::Index>(i)).isApprox(c.samples[i], 1e-12)) << c.interval;
    }
}

// A sheet at map coordinates and a drawn line 5 cm above its middle: the
// fitted copy comes up to the line, its border stays, the project's mesh is
// not changed; a cancelled file choice writes nothing.
TEST(ConsoleTools, MobFitsACopyOfTheMeshToTheDrawingAndWritesBothStates)
{
    ToolsProject project;
    RecordingPrompts prompts;
    project.context.setPrompts(&prompts);
    // At a northing of 3720000 neighbouring float values are 0.25 apart, five times the lift of
    // 0.05. Single precision anywhere on the way would swallow the effect under test.
    const Eigen::Vector3d origin(555000.0, 3720000.0, 1000.0);
    const auto mesh = sheet(20, origin);
    // A copy of the values, not a view, so that a later change of the mesh would show in the
    // comparison.
    const Eigen::MatrixXd before = mesh->vertices();
    const QString name = project.addMesh(mesh);
    const double lift = 0.05;
    addDrawingElement(project.document, drawingThrough({origin + Eigen::Vector3d(0.2, 0.5, lift),
                                                        origin + Eigen::Vector3d(0.8, 0.5, lift)}));

    QTemporaryDir dir;
    EXPECT_TRUE(project.run(QString("mob('%1', 4)").arg(name)).isEmpty()) << "cancelled";
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"savefile Before"});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // One file choice is queued for the next prompt; the run before had none and so counted as
    // cancelled. The command derives its three file names from this one by adding _in, _pts and
    // _out before the extension.
    prompts.files.push_back({dir.filePath("fit.ply")});
    // The drawing is a single segment, so 12 per segment is 12 samples in all. Each lies straight
    // above the flat sheet, which makes the mean distance equal to the lift.
    const QStringList said = project.run(QString("mob('%1', 12)").arg(name));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().startsWith("mob: 12 samples; mean distance to the mesh 0.05 before")) << said.front().toStdString();
    EXPECT_EQ(Eigen::MatrixXd(mesh->vertices()), before) << "the project's mesh changed";

    PlyFileReader in, points, out;
    ASSERT_TRUE(in.read(dir.filePath("fit_in.ply").toStdString())) << in.getError();
    ASSERT_TRUE(points.read(dir.filePath("fit_pts.ply").toStdString())) << points.getError();
    ASSERT_TRUE(out.read(dir.filePath("fit_out.ply").toStdString())) << out.getError();
    EXPECT_EQ(in.getVertices().cols(), before.cols());
    // size() counts indices, not triangles: 20 x 20 cells with two triangles each are 800, times
    // three corners.
    EXPECT_EQ(in.getFaces().size(), 3 * 800);
    EXPECT_EQ(out.getFaces().size(), 3 * 800);
    EXPECT_EQ(points.getVertices().cols(), 12);
    ASSERT_EQ(out.getVertices().cols(), before.cols());
    EXPECT_LT((in.getVertices() - before).cwiseAbs().maxCoeff(), 2e-6) << "map coordinates lost precision";

    // The vertices under the line come up towards it; the border keeps its
    // place.
    double under = 0.0, border = 0.0;
    int counted = 0;
    for (Eigen::Index v = 0; v < before.cols(); ++v) {
        // Taking the origin off again gives sheet coordinates from 0 to 1. The slack of 1e-9 used
        // below is needed since doubles near 3720000 are about 4.7e-10 apart, so 0.5 does not come
        // back exactly.
        const Eigen::Vector3d p = before.col(v) - origin;
        const double moved = (out.getVertices().col(v) - before.col(v)).norm();
        if (p.x() < 1e-9 || p.y() < 1e-9 || p.x() > 1 - 1e-9 || p.y() > 1 - 1e-9)
            border = std::max(border, moved);
        else if (std::abs(p.y() - 0.5) < 1e-9 && p.x() > 0.25 && p.x() < 0.75) {
            // The signed rise is added up, so a vertex that sinks lowers the mean. With steps of
            // 0.05 the row y = 0.5 exists, and x = 0.30 to 0.70 gives nine vertices, all well
            // within the drawn line from 0.2 to 0.8.
            under += out.getVertices()(2, v) - before(2, v);
            ++counted;
        }
    }
    // Has to come before the division below, and ensures that the mean rests on several vertices.
    ASSERT_GT(counted, 5);
    // Half the lift, 0.025, is enough: the fit need not reach the line, only move clearly towards
    // it.
    EXPECT_GT(under / counted, 0.5 * lift) << "the mesh did not move towards the drawing";
    EXPECT_LT(border, 1e-6);
}

namespace {

// An aerial block over flat ground: 3 x 3 cameras 10 m up looking down, 400
// ground points on z = 0 observed exactly, reconstructed with a height
// error of 5 cm each.
struct AerialBlock {
    // Entry i is the true centre of cameras[i]. It is kept apart because the adjustment changes
    // the cameras' own poses.
    std::vector<Eigen::Vector3d> truthCentres;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};

    AerialBlock()
    {
        Eigen::Matrix3d K;
        // A focal length of 800 pixels with the principal point in the middle of the 640 x 480
        // image. All nine cameras share this one calibration object.
        K << 800, 0, 320, 0, 800, 240, 0, 0, 1;
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        calibration->setK(K);
        calibration->setWidth(640);
        calibration->setHeight(480);
        // Looking down: the camera's z along -Z, its y (image down) along -Y.
        Eigen::Matrix3d R;
        R << 1, 0, 0, 0, -1, 0, 0, 0, -1;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // The centres lie at -2, 0 and 2 along x and y, which makes the block 4 m wide;
                // camera 4 stands over the origin.
                const Eigen::Vector3d centre(2.0 * (i - 1), 2.0 * (j - 1), 10.0);
                VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
                camera->setName("view_" + std::to_string(cameras.size()));
                camera->setIndex(static_cast<std::int32_t>(cameras.size()));
                camera->setImagePath("", 640, 480);
                camera->setCalibration(calibration);
                Eigen::MatrixXd Rt(3, 4);
                // The translation -R * centre sends the camera's own centre to zero. For (-2, -2,
                // 10) it is (2, -2, 10), so the ground lies at depth 10.
                Rt << R, -R * centre;
                camera->setPose(K * Rt);
                cameras.push_back(camera);
                truthCentres.push_back(centre);
            }
        VeskTest::SyntheticRandom draw(5);
        for (int p = 0; p < 400; ++p) {
            // The field of 8 m x 6 m is what the middle camera sees from 10 m: 640 / 800 * 10 by
            // 480 / 800 * 10. The outer cameras each see a part of it.
            const Eigen::Vector3d X(draw.uniform(-4, 4), draw.uniform(-3, 3), 0.0);
            auto* point = new DozuViD::Point;
            for (const auto& camera : cameras) {
                const Eigen::Vector3d x = camera->getProjectionMatrix() * X.homogeneous();
                // For example, the ground point (1, 1, 0) appears in the middle camera at (400,
                // 160): 80 pixels right of the centre and 80 above it.
                const Eigen::Vector2d uv = x.hnormalized();
                if (x.z() <= 0 || uv.x() < 0 || uv.y() < 0 || uv.x() >= 640 || uv.y() >= 480)
                    continue;
                // The link is entered on both sides, in the point with its pixel position and
                // camera, and in the camera with the point, so that tracks can be followed from
                // either end.
                point->addObservation(camera.get(), Eigen::MatrixXd(uv));
                point->addCamera(camera.get());
                camera->addPoint(point, uv);
            }
            // Only the stored height is disturbed. The pixels above were computed from the true X,
            // so the observations still agree exactly with flat ground.
            point->setPosition(X.x(), X.y(), draw.gaussian(0.05));
            cloud->addPoint(point);
        }
    }
};

// Camera centres and points in the truth's frame: the best similarity of
// the centres onto the truth's applied to both.
Eigen::Matrix4d similarityToTruth(const AerialBlock& block)
{
    Eigen::Matrix3Xd from(3, block.cameras.size()), to(3, block.cameras.size());
    for (std::size_t i = 0; i < block.cameras.size(); ++i) {
        const Eigen::MatrixXd& P = block.cameras[i]->getProjectionMatrix();
        // The centre follows from P = [M | p] as -M^-1 p. Calibration and rotation cancel out, so
        // this also holds for the poses the adjustment has written.
        from.col(static_cast<Eigen::Index>(i)) = -P.leftCols(3).inverse() * P.col(3);
        to.col(static_cast<Eigen::Index>(i)) = block.truthCentres[i];
    }
    // Returns the 4 x 4 transform, scale included, from the present frame to the truth. Without
    // it, a harmless shift, turn or scaling of the whole block would count as an error of cameras
    // and ground.
    return Eigen::umeyama(from, to, true);
}

} // namespace

// The planar adjustment on an aerial block: the cameras stay where the truth
// has them (up to the levelling's similarity), the ground comes out flat,
// the derived elements and unmeasured control points go, and the history is
// cleared.
TEST(ConsoleTools, BaPlanarAssumptionFlattensTheGroundAndKeepsTheCameras)
{
    ToolsProject project;
    RecordingPrompts prompts;
    project.context.setPrompts(&prompts);
    AerialBlock block;
    QTemporaryDir dir;
    const std::vector<unsigned char> pixels(3 * 8 * 2, 128);
    QVector<WorkspaceCameraPtr> added;
    // The project's elements share the block's cameras, and the cloud below is shared too. The
    // results can therefore be read from the block after the command.
    for (const auto& camera : block.cameras) {
        added.push_back(
            WorkspaceCameraPtr(new WorkspaceCamera(camera, pixels.data(), 8, 2, (dir.path() + "/").toStdString())));
        addCamera(project.document, added.back());
    }
    addPointCloud(project.document,
                  WorkspacePointCloudPtr(new WorkspacePointCloud(block.cloud, {{"PresetCategory", "Aerial"}})));
    Eigen::MatrixXd one = Eigen::MatrixXd::Zero(3, 3);
    one(0, 1) = one(1, 2) = 1;
    project.addMesh(meshOf(one, {0, 1, 2}));
    addDistance(project.document, WorkspaceDistancePtr(new WorkspaceDistance));
    // Measured in two photographs, and in one.
    WorkspaceControlPointPtr twice(new WorkspaceControlPoint), once(new WorkspaceControlPoint);
    twice->setName("twice");
    once->setName("once");
    const Eigen::Vector3d ground(0.5, 0.5, 0.0);
    // Cameras 0 and 4 both see this point, at (520, 40) and (360, 200), so its two rays fix a
    // position.
    for (int c : {0, 4}) {
        const Eigen::Vector3d x = block.cameras[static_cast<std::size_t>(c)]->getProjectionMatrix() * ground.homogeneous();
        twice->addMeasurement(*added[c], Eigen::VectorXd(x.hnormalized()));
    }
    // One measurement gives a ray but no depth along it, so this point cannot be placed again
    // after the cameras have moved.
    once->addMeasurement(*added[0], Eigen::VectorXd(Eigen::Vector2d(320, 240)));
    addControlPoint(project.document, twice);
    addControlPoint(project.document, once);
    // Ensures that the history holds something, so that a count of zero at the end means it was
    // cleared.
    project.document.undoStack()->push(new UndoCommand("earlier"));

    const QStringList said = project.run("baplanarassumption(50, 10, 0.001, 2)");
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.front().startsWith("Bundle adjustment ended successfully")) << said.front().toStdString();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"info Bundle adjustment ended successfully."});
    EXPECT_EQ(project.view.calls, (QStringList{"stop", "start"})) << "the view drew during the adjustment";

    // Computed after the run from the adjusted cameras, and then used for both the centres and the
    // points, so the ground is judged in the frame the cameras define.
    const Eigen::Matrix4d S = similarityToTruth(block);
    double worstCentre = 0.0;
    for (std::size_t i = 0; i < block.cameras.size(); ++i) {
        const Eigen::MatrixXd& P = block.cameras[i]->getProjectionMatrix();
        const Eigen::Vector3d c = -P.leftCols(3).inverse() * P.col(3);
        worstCentre = std::max(worstCentre, ((S * c.homogeneous()).head<3>() - block.truthCentres[i]).norm());
    }
    EXPECT_LT(worstCentre, 0.01) << "metres, in a block 4 m wide";
    double squared = 0.0;
    for (const DozuViD::Point* point : block.cloud->getPoints()) {
        const Eigen::Vector3d X = point->getPosition().topRows(3);
        // The true ground is z = 0, so the transformed height is itself the error. The root mean
        // square has to fall from about 5 cm to below 1 cm.
        squared += std::pow((S * X.homogeneous())(2), 2);
    }
    EXPECT_LT(std::sqrt(squared / block.cloud->getPoints().size()), 0.01) << "the ground is not flat (5 cm before)";

    EXPECT_EQ(getNumberOfStereoMeshes(project.document, true), 0);
    EXPECT_TRUE(project.document.distances().isEmpty());
    // A hard stop, because front() below needs an element.
    ASSERT_EQ(project.document.controlPoints().size(), 1);
    EXPECT_EQ(project.document.controlPoints().front()->getName(), "twice");
    EXPECT_EQ(project.document.undoStack()->count(), 0);
}
