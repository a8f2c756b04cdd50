// The console's developer tools on known geometry: distances of listed
// points to a cube's vertices, and the masked-vertex purge on the rendered
// object ring with its object masks.
#include <cmath>
#include <memory>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/Console/ConsoleHost.h"
#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/TextureSceneRender.h"
#include "VeskCore/BitArray2d.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/ApplicationContext.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceView.h"
#include "support/RenderedScene.h"

namespace {

class ToolsHost : public ConsoleHost {
public:
    void appendParagraph(const QString& text) override { paragraphs << text; }
    bool runScriptLine(const QString&) override { return false; }
    void setConsoleOpacity(double) override {}
    QStringList paragraphs;
};

// Records the render timers around the tools' work.
struct TimerView : WorkspaceView {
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

struct ToolsProject {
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
        VeskCore::Pointer0<WorkspaceStereoMesh> element(new WorkspaceStereoMesh(mesh));
        addStereoMesh(document, element);
        return WorkspaceObject(element).displayName();
    }
    QStringList run(const QString& line)
    {
        host.paragraphs.clear();
        session->interpret(line);
        return host.paragraphs;
    }

    TimerView view;
    ApplicationContext context;
    WorkspaceDocument document{context};
    ConsoleEnvironment environment;
    ToolsHost host;
    std::unique_ptr<ConsoleSession> session;
};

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
    for (int i = 0; i < 8; ++i)
        corners.col(i) << (i & 1), (i >> 1 & 1), (i >> 2 & 1);
    const QString cube = project.addMesh(meshOf(corners, {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6}));

    QTemporaryDir dir;
    const QString points = dir.filePath("points.txt");
    {
        QFile file(points);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // On a corner; 0.5 beyond one along x; near (1, 1, 0) off all three
        // axes; the same name twice.
        file.write("on 1 1 1\nout\t1.5\t0\t0\n\"off all\" 0.9 1.2 -0.3\nout 0 0 -2\n");
    }
    InterfaceTest::LogRecorder log;
    EXPECT_TRUE(project.run(QString("pointstoobjectdistance('%1', '%2')").arg(cube, points)).isEmpty());

    const QVector<WorkspaceControlPointPtr> added = project.document.controlPoints();
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added[0]->getName(), "on");
    EXPECT_EQ(added[1]->getName(), "out");
    EXPECT_EQ(added[2]->getName(), "off all");
    EXPECT_NE(added[3]->getName(), "out"); // made unique
    // The file's positions, not the nearest corners.
    EXPECT_TRUE(added[2]->position().isApprox(Eigen::Vector3d(0.9, 1.2, -0.3)));

    const auto line = [&log](const std::string& start) {
        for (const std::string& l : log.lines())
            if (l.rfind(start, 0) == 0 || l.find("] " + start) != std::string::npos || l.find(" " + start) != std::string::npos)
                return l;
        return std::string();
    };
    EXPECT_NE(line("on: distance from closest point 0 dx: 0 dy: 0 dz: 0"), "");
    EXPECT_NE(line("out: distance from closest point 0.5 dx: 0.5 dy: 0 dz: 0"), "");
    EXPECT_NE(line("out: distance from closest point 2 dx: 0 dy: 0 dz: 2"), "");
    // |d| of the third point: sqrt(0.01 + 0.04 + 0.09).
    const std::string third = line("off all: distance from closest point ");
    ASSERT_NE(third, "");
    EXPECT_NEAR(std::stod(third.substr(third.find("point ") + 6)), std::sqrt(0.14), 1e-6);
    EXPECT_NE(line("Mean distance X: "), "");
    EXPECT_NE(line("Mean distance: "), "");

    // A malformed line refuses the whole list.
    {
        QFile file(points);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("good 1 1 1\nbad, 1, 1, 1\n");
    }
    const QStringList refused = project.run(QString("pointstoobjectdistance('%1', '%2')").arg(cube, points));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith("error: line 2")) << refused.front().toStdString();
    EXPECT_EQ(project.document.controlPoints().size(), 4);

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
    EXPECT_EQ(project.run("purgemaskedtriangles('m')"), QStringList{"error: Not enough elements for this action."});
    EXPECT_EQ(project.run("baplanarassumption(4, 10, 0.001, 2)"),
              QStringList{"error: Not enough elements for this action."});
    Eigen::MatrixXd one = Eigen::MatrixXd::Zero(3, 3);
    one(0, 1) = one(1, 2) = 1;
    project.addMesh(meshOf(one, {0, 1, 2}));
    EXPECT_EQ(project.run("purgemaskedtriangles()"), QStringList{"purgemaskedtriangles <stereoMeshName>\n"});
    EXPECT_EQ(project.run("purgemaskedtriangles({})"),
              QStringList{"error: invalid argument for `stereoMeshName`: string required."});
    EXPECT_EQ(project.run("purgemaskedtriangles('nothing')"),
              QStringList{"error: invalid object name. object not found or not a stereo mesh"});

    // An oriented camera and a sparse cloud of five points.
    QTemporaryDir dir;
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
    // The lowest arguments pass the checks (the adjustment itself is not
    // in this build and says so).
    const QStringList passed = project.run("baplanarassumption(4, 10, '0.001', 2)");
    ASSERT_EQ(passed.size(), 1);
    EXPECT_EQ(passed.front(), "error: baplanarassumption is not available in this version");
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
    std::vector<int> views;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        views.push_back(static_cast<int>(i));
    const TextureTest::SceneVisibility visibility = TextureTest::sceneVisibility(scene, views, vertices, corners);

    // The object masks (white object) as the cameras' undistorted masks.
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const QImage image(QString::fromStdString(scene.cameras[i].maskPath));
        ASSERT_FALSE(image.isNull()) << scene.cameras[i].maskPath;
        VeskCore::BitArray2d mask(static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                mask.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), qGray(image.pixel(x, y)) > 127);
        visibility.cameras[i]->setUndistortedMask(mask);
    }
    auto mesh = meshOf(vertices, corners);
    mesh->cameraList() = visibility.cameras;
    mesh->vertexGroups() = visibility.groups;
    mesh->visibilityGroups() = visibility.lists;

    // A vertex is the object's when the object mesh holds it. Clear of the
    // outlines: every camera seeing an object vertex shows it two pixels
    // inside the silhouette, and some camera seeing another vertex shows it
    // two pixels outside, away from the image border.
    const VeskCore::EigenKdTree object(objectPly.getVertices());
    const auto isObject = [&object](const Eigen::Vector3d& p) {
        std::uint64_t index = 0;
        double squared = 0;
        return object.computeKNN(p.data(), index, squared) && squared < 1e-12;
    };
    // 1: all set, 0: none set, -1: mixed or off the image (window of 5 x 5).
    const auto window = [&scene, &visibility](std::size_t c, const Eigen::Vector3d& X) {
        const Eigen::Vector2d p = scene.cameras[c].project(X, false);
        const int x = static_cast<int>(p.x()), y = static_cast<int>(p.y());
        if (scene.cameras[c].depth(X) <= 0 || x < 52 || y < 52 || x >= scene.width - 52 || y >= scene.height - 52)
            return -1;
        const VeskCore::BitArray2d& mask = visibility.cameras[c]->getUndistortedMask();
        int set = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                set += mask.get(static_cast<std::uint32_t>(x + dx), static_cast<std::uint32_t>(y + dy));
        return set == 25 ? 1 : set == 0 ? 0 : -1;
    };
    std::vector<Eigen::Index> mustStay, mustGo;
    for (Eigen::Index v = 0; v < vertices.cols(); ++v) {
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
            for (std::uint16_t c : seen)
                if (window(c, X) == 0) {
                    mustGo.push_back(v);
                    break;
                }
        }
    }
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
    const auto element = getStereoMeshes(project.document, true).front();
    const VeskCore::Pointer0<VeskBramor::StereoMesh> purged = element->getStereoMesh();
    ASSERT_NE(purged.get(), mesh.get());
    project.document.undoStack()->undo();
    EXPECT_EQ(element->getStereoMesh().get(), mesh.get());
    project.document.undoStack()->redo();
    ASSERT_EQ(element->getStereoMesh().get(), purged.get());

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
    EXPECT_LT(purged->getNumVertices(), vertices.cols() - static_cast<Eigen::Index>(mustGo.size()) + 1);
}
