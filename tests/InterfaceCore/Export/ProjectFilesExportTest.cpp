// The whole project as plain files: the path prefixes of dotted names, the
// visibility list, unsafe camera names kept in the folder, the DXF groups
// read by ezdxf, the PLY files opened by meshlabserver, and a folder that
// takes no files failing every file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/Export/ProjectFilesExport.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/Polyline.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ExternalTools.h"

namespace ProjectFilesExportTest {

std::string readText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

VeskCore::Pointer0<DozuViD::Camera> camera(const std::string& name, double x)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << 100, 0, 50, 0, 100, 40, 0, 0, 1;
    calibration->setK(K);
    VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
    c->setName(name);
    c->setImagePath("/nonexistent/" + name, 100, 80);
    c->setCalibration(calibration);
    c->setRotation(Eigen::Matrix3d::Identity());
    c->setTranslation(Eigen::Vector3d(-x, 0, 10));
    c->refreshProjection();
    return c;
}

// Two cameras, the second ("../evil") seeing no point of the first sparse
// cloud, whose three points the first sees; a dense cloud, a mesh and a textured mesh;
// a drawing of only a one-point polyline and one of a three-point polyline.
struct Project {
    Project()
    {
        InterfaceTest::ensureApplication();
        const auto seeing = camera("left", 0), blind = camera("../evil", 3);
        addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(seeing, nullptr, 0, 0)));
        addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(blind, nullptr, 0, 0)));
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        for (int j = 0; j < 3; ++j) {
            auto* point = new DozuViD::Point;
            point->setPosition(0.5 * j, 0.25, 0);
            sparse->addPoint(point);
            const Eigen::Vector2d uv(12.5 + j, 40);
            seeing->addPoint(point, uv);
            point->addObservation(seeing.get(), Eigen::MatrixXd(uv));
            point->addCamera(seeing.get());
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
        // The blind camera is oriented by a point of a second cloud, which
        // is not exported.
        VeskCore::Pointer0<DozuViD::PointCloud> other(new DozuViD::PointCloud);
        auto* point = new DozuViD::Point;
        other->addPoint(point);
        blind->addPoint(point, Eigen::Vector2d(1, 2));
        point->addObservation(blind.get(), Eigen::MatrixXd(Eigen::Vector2d(1, 2)));
        point->addCamera(blind.get());
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(other, {})));

        Eigen::MatrixXd vertices(3, 4);
        vertices << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0;
        VeskBramor::StereoMesh::IndexVector triangles(6);
        triangles << 0, 1, 2, 0, 2, 3;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = vertices;
        cloud->colors() = VeskBramor::StereoPointCloud::ByteMatrix::Constant(3, 4, 200);
        cloud->normals() = Eigen::MatrixXf::Zero(3, 4);
        WorkspaceStereoPointCloudPtr dense(new WorkspaceStereoPointCloud(cloud, {}));
        dense->setName("dense");
        addStereoPointCloud(document, dense);
        WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(vertices, triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
        mesh->setName("surface");
        addStereoMesh(document, mesh);
        MobImage<unsigned char> image(4, 4, 3, 1, 0);
        Eigen::MatrixXf uv(2, 4);
        uv << 0, 1, 1, 0, 0, 0, 1, 1;
        WorkspaceStereoTexturedMeshPtr textured(new WorkspaceStereoTexturedMesh(
            VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh(
                vertices, VeskBramor::StereoTexturedMesh::IndexColumn(triangles), uv, Eigen::MatrixXf(), image))));
        textured->setName("skin");
        addStereoTexturedMesh(document, textured);

        using Line = Drawing::Polyline;
        WorkspaceDrawingElementPtr onePoint(new WorkspaceDrawingElement(
            WorkspaceDrawingElement::PolylinePtr(new Line(Line::PointT(1, 2, 3)))));
        Line::Points three = {Line::PointT(0, 0, 2.5), Line::PointT(1, 0, 2.5), Line::PointT(1, 1, 2.5)};
        WorkspaceDrawingElementPtr path(
            new WorkspaceDrawingElement(WorkspaceDrawingElement::PolylinePtr(new Line(three))));
        path->setName("Level Curve 2.5");
        Line::Points ring = {Line::PointT(0, 0, 1), Line::PointT(1, 0, 2), Line::PointT(1, 1, 3),
                             Line::PointT(0, 0, 1)};
        WorkspaceDrawingElementPtr ridge(
            new WorkspaceDrawingElement(WorkspaceDrawingElement::PolylinePtr(new Line(ring))));
        ridge->setName("Ridge");
        addDrawingElement(document, onePoint);
        addDrawingElement(document, path);
        addDrawingElement(document, ridge);
        document.setUnitOfMeasurement("m");
    }
    WorkspaceDocument document;
};

TEST(ProjectFilesExport, ThePrefixAndTheBaseNameOfDottedNames)
{
    QTemporaryDir dir;
    const QString out = dir.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    const Project project;
    struct Case {
        const char* chosen;
        const char* prefix;
        std::vector<const char*> files; // in out/
    };
    const Case cases[] = {
        {"survey.old", "survey",
         {"survey_left.ppm", "survey_visibility.txt", "survey_sfm.ply", "survey_dense.ply", "survey_surface.ply",
          "survey_skin.ply", "survey_skin.png", "survey_polylines.dxf", "survey_2dpts.txt", "survey_3dpts.txt",
          "survey_distances.txt"}},
        // The clouds and the other files keep the prefix, the meshes take the base name.
        {"survey.old.final", "survey.old",
         {"survey.old_left.ppm", "survey.old_visibility.txt", "survey.old_dense.ply", "survey_surface.ply",
          "survey_skin.ply", "survey.old_polylines.dxf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString prefix = ProjectFilesExport::pathPrefix(out + "/" + c.chosen);
        EXPECT_EQ(prefix, out + "/" + c.prefix);
        const ExportSummary summary = ProjectFilesExport(project.document).run(prefix, nullptr);
        EXPECT_TRUE(summary.succeeded()) << summary.message();
        for (const char* file : c.files)
            EXPECT_TRUE(QFile::exists(out + "/" + file)) << file;
    }
    // The unsafe camera name stays a file of the folder.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*evil*"}, QDir::Files).isEmpty());
    EXPECT_EQ(QDir(out).entryList({"survey_*evil*.ppm"}, QDir::Files).size(), 1);
    // Without control points the three text files are there, empty.
    EXPECT_EQ(QFileInfo(out + "/survey_2dpts.txt").size(), 0);
}

TEST(ProjectFilesExport, TheVisibilityListCountsWhatEachCameraSees)
{
    const Project project;
    EXPECT_EQ(ProjectFilesExport(project.document).visibilityText(),
              "ZuzVisibility0.1\n2\n3\n0 12.5 40\n1 13.5 40\n2 14.5 40\n0\n");
}

TEST(ProjectFilesExport, TheFilesOpenInTheirReaders)
{
    QTemporaryDir dir;
    const Project project;
    const QString prefix = dir.path() + "/p";
    ASSERT_TRUE(ProjectFilesExport(project.document).run(prefix, nullptr).succeeded());

    // One layer per drawing element, a level curve's named by its level; one
    // polyline per line (the one-point polyline gives none); metres.
    const std::string script = "import ezdxf, collections\n"
                               "d = ezdxf.readfile('" +
                               (prefix + "_polylines.dxf").toStdString() +
                               "')\n"
                               "c = collections.Counter((e.dxf.layer, e.dxftype()) for e in d.modelspace())\n"
                               "r = d.modelspace().query('POLYLINE[layer==\"Ridge\"]')[0]\n"
                               "print(sorted(l.dxf.name for l in d.layers if l.dxf.name != 'Defpoints'), sorted(c.items()),"
                               " len(r), r.is_closed, d.header['$INSUNITS'])\n";
    std::ofstream(dir.path().toStdString() + "/read.py") << script;
    int status = 0;
    const std::string out = VeskTest::runCommand("/usr/bin/python3 " + dir.path().toStdString() + "/read.py", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "['0', '2.5', 'Drawing Element', 'Ridge'] [(('2.5', 'POLYLINE'), 1), (('Ridge', 'POLYLINE'), 1)] 3 True 6\n");

    if (!VeskTest::haveMeshlab())
        GTEST_SKIP() << "meshlabserver is not installed";
    for (const char* ply : {"_sfm.ply", "_dense.ply", "_surface.ply", "_skin.ply"}) {
        SCOPED_TRACE(ply);
        bool headless = true;
        const std::string input = (prefix + ply).toStdString();
        const std::string output = dir.path().toStdString() + "/back.obj";
        QFile::remove(QString::fromStdString(output));
        const std::string log = VeskTest::runMeshlab(input, output, status, headless);
        if (!headless)
            GTEST_SKIP() << "meshlabserver cannot start: " << log;
        EXPECT_EQ(status, 0) << log;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(output))) << log;
    }
}

// A folder that takes no files: read-only, or (as root, who writes into
// read-only folders) a path through a plain file.
TEST(ProjectFilesExport, AFolderThatTakesNoFilesFailsEveryFile)
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QString folder = dir.path();
    if (QFile(dir.path() + "/probe").open(QIODevice::WriteOnly)) {
        QFile::remove(dir.path() + "/probe");
        folder = dir.path() + "/probe";
        std::ofstream(folder.toStdString()) << "x";
    }
    const Project project;
    const ExportSummary summary = ProjectFilesExport(project.document).run(folder + "/p", nullptr);
    // Two cameras, sparse cloud, visibility, dense cloud, mesh, textured
    // mesh, DXF and three control-point files.
    EXPECT_EQ(summary.failures().size(), 11u) << summary.message();
    EXPECT_TRUE(summary.written().empty());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace ProjectFilesExportTest
