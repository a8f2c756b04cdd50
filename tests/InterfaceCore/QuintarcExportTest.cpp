// The laser-scanning project export of a small oriented project: the
// folder tree, the project and item XML, the data files read back, the
// camera matrices against the cameras' own rotation and translation, and
// the failure cases; then of the rendered object ring's project, its camera
// matrices against the scene's true cameras.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/QuintarcProjectExporter.h"
#include "InterfaceCore/Export/TexturedQuadFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceBox.h"
#include "Workspace/WorkspaceDocument.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/RenderedScene.h"
#include "support/SyntheticDataset.h"

namespace QuintarcExportTest {

// A document held in memory: a test fills the public vectors directly and the exporter reads them
// back through the interface's getters. Getters without a vector behind them answer with empty
// values, and the reference has zero translation and scale 1, so the expected coordinates can be
// worked out by hand from the raw positions.
class Document : public WorkspaceDocumentInterface {
public:
    // With `all` set the vector comes back whole, unoriented cameras and wrappers without a camera
    // included. Without it a wrapper must hold a camera that reports itself oriented: of the four
    // cameras buildProject() adds, three pass.
    QVector<WorkspaceCameraPtr> getCameras(bool all) const override
    {
        QVector<WorkspaceCameraPtr> out;
        for (const WorkspaceCameraPtr& c : cameras)
            if (all || (c->getCamera() && c->getCamera()->isOriented()))
                out.append(c);
        return out;
    }
    QVector<WorkspacePointCloudPtr> pointClouds() const override { return clouds; }
    QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const override { return dense; }
    QVector<WorkspaceStereoMeshPtr> stereoMeshes() const override { return meshes; }
    QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes() const override { return textured; }
    QVector<WorkspaceControlPointPtr> controlPoints() const override { return {}; }
    QVector<WorkspaceDistancePtr> distances() const override { return {}; }
    QVector<WorkspaceDrawingElementPtr> drawingElements() const override { return {}; }
    QVector<WorkspaceObject> getAllWorkspaceObjects() const override { return {}; }
    Eigen::Vector3d renderingReferenceTranslation() const override { return Eigen::Vector3d::Zero(); }
    Eigen::Vector4d renderingReferenceRotation() const override { return {0, 0, 0, 1}; }
    double renderingReferenceScale() const override { return 1.0; }
    QString unitOfMeasurement() const override { return {}; }
    QString projectionMethod() const override { return {}; }
    WorkspaceBox workspaceBox() const override { return {}; }
    const ApplicationContext& context() const override { return ApplicationContext::quiet(); }
    QVector<CameraKeyPoint> cameraKeyPoints() const override { return {}; }
    void _setFilePath(const QString&) override {}

    // Filled in the order in which the items are expected in the project file; the getters hand
    // that order on unchanged.
    QVector<WorkspaceCameraPtr> cameras;
    QVector<WorkspacePointCloudPtr> clouds;
    QVector<WorkspaceStereoPointCloudPtr> dense;
    QVector<WorkspaceStereoMeshPtr> meshes;
    QVector<WorkspaceStereoTexturedMeshPtr> textured;
};

// Reads the file as raw bytes. Binary mode matters because the tests count bytes and a newline
// translation would change the count. A file that is missing gives an empty string and no failure
// here, so callers check the size before they index.
std::string readAll(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reinterprets a data file as an array of T in the byte order of the machine, without conversion.
// The number of elements follows from the file's length, so 48 bytes read as float give 12 values.
template <class T>
std::vector<T> readArray(const QString& path)
{
    const std::string bytes = readAll(path);
    // Whole elements only: up to sizeof(T) - 1 trailing bytes are dropped without notice. Where
    // the exact length matters the tests compare readAll().size() instead.
    std::vector<T> out(bytes.size() / sizeof(T));
    // Copied rather than cast, since a string's buffer promises no alignment for T; an empty
    // vector may have a null data pointer, so it is left alone.
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// The attributes of the n-th element of that name, or empty.
QXmlStreamAttributes elementAttributes(const QString& path, const QString& name, int n = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    int seen = 0;
    // atEnd() also turns true on a parse error, so malformed XML ends the loop instead of
    // spinning; elementTree() is the helper that reports such an error.
    while (!xml.atEnd()) {
        // The counter stands last in the condition, so it advances on elements of the wanted name
        // only, whatever their depth. In the project file "Camera" number 0 is therefore the one
        // inside ViewCamera and the exported cameras start at number 1.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name && seen++ == n)
            return xml.attributes();
    }
    return {};
}

// Element names in document order, as "depth:name".
QStringList elementTree(const QString& path)
{
    QFile file(path);
    // Stays empty when the file cannot be opened; the comparison with the expected tree then fails
    // in the caller.
    QStringList out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    int depth = 0;
    while (!xml.atEnd()) {
        // The depth is read before it is raised on a start tag and lowered on the end tag, so the
        // root gets 0, its children 1, and siblings share a number. An empty element also yields
        // both tokens, which keeps the count balanced.
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            out << QString::number(depth++) + QLatin1Char(':') + xml.name().toString();
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Reports XML that breaks off or is not well formed, which the names gathered so far might not
    // show. It has to be an EXPECT: the fatal ASSERT macros return without a value and do not
    // compile in a function that returns a list.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return out;
}

// Parses the text of a matrix attribute. The exporter ends such a text with a space, so empty
// parts are skipped; otherwise the 16 numbers of a 4x4 matrix would come out as 17, the last one
// 0.
std::vector<double> numbers(const QString& text)
{
    std::vector<double> out;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.push_back(part.toDouble());
    return out;
}

// Builds small projects from hand-made parts in a folder of their own. GoogleTest makes a new
// fixture object for each test, so nothing carries over. Cameras have to be added before the
// sparse cloud, because addSparseCloud() is what gives the cameras collected in mToOrient their
// observations.
class QuintarcExport : public ::testing::Test {
protected:
    // Lays out three sibling folders under the temporary one: cache for working copies, photos for
    // the input and out for the export. EveryPathStaysInsideTheProjectFolder relies on there being
    // just these three.
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        // A fatal failure in SetUp() keeps the test body from running, so no test writes to a path
        // built from an invalid folder.
        ASSERT_TRUE(mTemp.isValid());
        // The photographs' undistorted copies go to the temporary folder.
        QDir().mkpath(mTemp.path() + "/cache");
        // The path ends in a slash, and addCamera() passes the same text to the cameras it wraps;
        // keep the two equal.
        mSettings.setValue("Workspace", "TempPath", mTemp.path().toStdString() + "/cache/");
        mPhotos = mTemp.path() + "/photos";
        QDir().mkpath(mPhotos);
        // Created here because the exporter does not make the folder that is to hold the project
        // file, as AMissingFolderGivesFalseAndCreatesNothing checks. It has to start empty: an
        // export into a folder that already has "Images" fails.
        mOut = mTemp.path() + "/out";
        QDir().mkpath(mOut);
    }


    // A camera on a ring looking at the origin, its photograph 64 x 48 on
    // disk; oriented when it observes the points of the sparse cloud.
    VeskCore::Pointer0<DozuViD::Camera> addCamera(const std::string& name, int i, bool oriented)
    {
        // One calibration is made on first use and shared by all cameras of the test. The focal
        // lengths differ, 80 across and 70 down, so a field of view computed from the wrong one
        // shows: 48 rows with 70 give about 37.85 degrees, with 80 about 33.40.
        if (!mCalibration) {
            mCalibration = VeskCore::Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration);
            Eigen::MatrixXd K(3, 3);
            K << 80, 0, 32, 0, 70, 24, 0, 0, 1;
            mCalibration->setK(K);
        }
        // The file is named after the index and not after the camera, so camera names with slashes
        // or dots never reach the input folder. Two cameras of one test need different indices, or
        // the second overwrites the first one's photograph.
        const QString photo = mPhotos + QStringLiteral("/p%1.png").arg(i);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30 * i % 255, 90, 160));
        EXPECT_TRUE(image.save(photo));
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName(name);
        EXPECT_TRUE(camera->loadImage(photo.toStdString()));
        camera->setCalibration(mCalibration);
        // For index 0 the centre is about (4.78, -1, 1.48). The distance from the origin is at
        // least 5 for any index, and the view direction is never parallel to the y axis, so the
        // look-at rotation is well defined.
        const double a = 0.7 * i + 0.3;
        const Eigen::Vector3d centre(5 * std::cos(a), 0.5 * i - 1, 5 * std::sin(a));
        // Looking at the origin, image y along -y of the world.
        const Eigen::MatrixXd R = VeskTest::lookAtRotation(centre, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, -1, 0));
        camera->setRotation(R);
        // The camera maps a world point X to R X + t, so t = -R C sends the centre C to the
        // camera's origin. The ring test uses the inverse, C = -R^T t, to get centres back from
        // the exported matrices.
        camera->setTranslation(-R * centre);
        camera->refreshProjection();
        // Only remembered at this point: the observations come with addSparseCloud(). Cameras
        // added after the sparse cloud get none of its points.
        if (oriented)
            mToOrient.push_back(camera);
        mDocument.cameras.append(
            WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, mTemp.path().toStdString() + "/cache/")));
        return camera;
    }

    // The sparse cloud: five points, its stored box smaller than the points.
    void addSparseCloud(const std::string& name)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        cloud->setName(name);
        // The last point, j = 4, lies at (2, -1, 5) with colour (40, 251, 7); these numbers return
        // in the checks of the written files.
        for (int j = 0; j < 5; ++j) {
            auto* point = new DozuViD::Point;
            point->setPosition(0.5 * j, -0.25 * j, 1.0 + j);
            point->setColor(10 * j, 255 - j, 7);
            cloud->addPoint(point);
            // The observation is entered on both sides, camera to point and point to camera. The
            // pixel (10, 10) is the same for all and is not the point's projection; here it
            // matters that the cameras observe points, not where. With no camera collected the
            // cloud simply has no observations.
            for (const auto& camera : mToOrient) {
                camera->addPoint(point, Eigen::Vector2d(10, 10));
                point->addCamera(camera.get());
            }
        }
        Eigen::VectorXd lo(3), hi(3);
        lo << 0, -0.5, 1;
        hi << 1, 0, 3;
        // Assigned after the points, so this box is the one that stands. Its centre is (0.5,
        // -0.25, 2), while the points reach to x = 2 and z = 5, well outside it; an exporter that
        // recomputed the box from the points would write another offset and fail the test.
        cloud->getBoundingBox() = VeskCore::AABB(lo, hi);
        mDocument.clouds.append(WorkspacePointCloudPtr(new WorkspacePointCloud(cloud)));
    }

    // Adds a dense cloud of ordinary points followed by densification points, which have a store
    // of their own. `points` must be greater than 0 whenever `densification` is, because the
    // parent index is taken modulo `points`.
    void addDenseCloud(const std::string& name, int points, int densification)
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->setName(name);
        cloud->positions().resize(3, points);
        cloud->normals().resize(3, points);
        cloud->colors().resize(3, points);
        for (int i = 0; i < points; ++i) {
            // Large coordinates with small steps: near 1234567 neighbouring single-precision
            // numbers are 0.125 apart, more than the step of 0.1 in x. The points survive as
            // floats only when a centre is subtracted in double precision first. The colours wrap
            // above 255, which with 3 * i begins at i = 86.
            cloud->positions().col(i) << 1234567.25 + 0.1 * i, 123456.75 - 0.2 * i, 0.03 * i;
            cloud->normals().col(i) << 0.f, 0.f, 1.f;
            cloud->colors().col(i) << std::uint8_t(i), std::uint8_t(2 * i), std::uint8_t(3 * i);
        }
        // The store of densification positions is set up on the cloud's main frame, after the
        // ordinary positions are in, and only then sized and filled. Its columns go in through
        // setCol() because the positions are held quantised, not as a plain matrix.
        cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
        cloud->densificationPositions().resize(3, densification);
        cloud->densificationColors().resize(3, densification);
        cloud->densificationParents().resize(static_cast<std::size_t>(densification));
        for (int j = 0; j < densification; ++j) {
            // z is 0.5, above the ordinary points, which for six of them end at 0.15. The
            // densification points thus widen the box, and the centre in z becomes 0.25 instead of
            // 0.075, so a box over the ordinary points alone would be noticed.
            cloud->densificationPositions().setCol(j, Eigen::Vector3d(1234567.3 + 0.1 * j, 123456.7, 0.5));
            cloud->densificationColors().col(j) << 9, 8, 7;
            cloud->densificationParents()[static_cast<std::size_t>(j)] = j % points;
        }
        mDocument.dense.append(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud)));
    }

    // Four vertices with a normal each and (when asked) a colour each;
    // `indices` triangle indices (not always a multiple of 3).
    void addMesh(const std::string& name, bool colours, int indices = 6)
    {
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
        mesh->setName(name);
        mesh->vertices().resize(3, 4);
        // The initialiser fills row by row: four x, four y, then four z. The box runs from (10,
        // -2, 0.5) to (11, 2, 1.5), which gives the centre (10.5, 0, 1) and half sizes (0.5, 2,
        // 0.5) that the first export test expects.
        mesh->vertices() << 10, 11, 11, 10, -2, -2, 2, 2, 0.5, 0.5, 0.5, 1.5;
        // A flat list of indices, three to a triangle. The formula below stays within the four
        // vertices and gives 0, 3, 2, 2, 1, 0 for six indices; a seventh is 0 again and belongs to
        // no complete triangle.
        mesh->triangles().resize(indices);
        for (int k = 0; k < indices; ++k)
            mesh->triangles()(k) = static_cast<std::uint32_t>((k * 3 + k / 3) % 4);
        // The normals are not of unit length on purpose of the check: the last one is (0, 0.75,
        // 1), and 0.75 is expected back unchanged, so an export that normalised them would fail.
        mesh->normals().resize(3, 4);
        for (int v = 0; v < 4; ++v)
            mesh->normals().col(v) << 0.f, 0.25f * v, 1.f;
        // Without colours the matrix is left unsized, and the exporter is then expected to write
        // no vcolors.3b and to set HasColorPerVertex to 0. With them the last vertex has (150,
        // 100, 252).
        if (colours) {
            mesh->colors().resize(3, 4);
            for (int v = 0; v < 4; ++v)
                mesh->colors().col(v) << std::uint8_t(50 * v), 100, std::uint8_t(255 - v);
        }
        mDocument.meshes.append(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    }

    // The project of the first export test. Three oriented cameras and one without observations,
    // both kinds of cloud, a mesh with colours and one without. The names bring in a second dot, a
    // parent folder, an ampersand, quotes and a space. The sparse cloud has to follow the cameras,
    // see addSparseCloud().
    void buildProject()
    {
        addCamera("IMG_0001.JPG", 0, true);
        addCamera("site.a.jpg", 1, true);
        addCamera("../x", 2, true);
        addCamera("loose.png", 3, false);
        addSparseCloud("Sparse & Cloud");
        addDenseCloud("Dense", 6, 3);
        addMesh("Wall.north", true);
        addMesh("Roof & \"Eaves\"", false, 7);
    }

    // Deletes the folder and its contents when it is destroyed. As the first member it is
    // destroyed last, after the document and the cameras whose files lie in it.
    QTemporaryDir mTemp;
    VeskCore::SettingsXml mSettings;
    QString mPhotos, mOut;
    Document mDocument;
    VeskCore::Pointer0<DozuViD::CameraCalibration> mCalibration;
    // The oriented cameras in the order they were added. Since exported cameras keep that order,
    // entry k belongs to the k-th PerspectiveCameraItem.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> mToOrient;
};

TEST(QuintarcNumbers, GeneralFormatWithSixDigitsInTheCLocale)
{
    // A user locale with a decimal comma changes nothing.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The previous name was copied into a string because a later setlocale() call may overwrite
    // the text its pointer refers to. Where this locale is not installed the call returns null and
    // changes nothing, and the checks run in the locale already set.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(QuintarcProjectExporter::numberText(0.5), "0.5");
    EXPECT_EQ(QuintarcProjectExporter::numberText(2), "2");
    // The general format turns to an exponent once the exponent reaches the precision of six: 1e6
    // does, 123456.7 does not and is rounded to the integer 123457.
    EXPECT_EQ(QuintarcProjectExporter::numberText(1e6), "1e+06");
    EXPECT_EQ(QuintarcProjectExporter::numberText(123456.7), "123457");
    EXPECT_EQ(QuintarcProjectExporter::numberText(1234567.5), "1.23457e+06");
    // At the small end the change comes below 1e-4: 0.0001 is still written plainly, 0.00001 is
    // not.
    EXPECT_EQ(QuintarcProjectExporter::numberText(0.0001), "0.0001");
    EXPECT_EQ(QuintarcProjectExporter::numberText(0.00001), "1e-05");
    EXPECT_EQ(QuintarcProjectExporter::numberText(-1.0 / 3.0), "-0.333333");
    // Each number is followed by a space, the last one too; the expected BoundingBox and RowOrder
    // texts have the same trailing space.
    EXPECT_EQ(QuintarcProjectExporter::matrixToText(Eigen::Vector3d(1, 0.5, -2)), "1 0.5 -2 ");
    Eigen::Matrix2d m;
    m << 1, 2, 3, 4;
    // The matrix [1 2; 3 4] comes out column by column. To get rows, as RowOrder needs, the
    // transpose has to be passed.
    EXPECT_EQ(QuintarcProjectExporter::matrixToText(m), "1 3 2 4 ");
    // The locale belongs to the whole process and would leak into later tests. The checks above
    // are non-fatal, so this line is reached even when one of them fails.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(QuintarcNumbers, NamesBecomeOneSafeComponent)
{
    // A camera's file name is the last path component cut at its first dot, so "site.a.jpg" gives
    // "site" and not "site.a". Both slash and backslash count as separators, whatever the
    // platform.
    EXPECT_EQ(QuintarcProjectExporter::cameraFileNameOf("site.a.jpg"), "site");
    EXPECT_EQ(QuintarcProjectExporter::cameraFileNameOf("IMG_0001.JPG"), "IMG_0001");
    EXPECT_EQ(QuintarcProjectExporter::cameraFileNameOf("../x"), "x");
    EXPECT_EQ(QuintarcProjectExporter::cameraFileNameOf("C:\\photos\\y.tif"), "y");
    // Cutting ".." at its first dot would leave nothing, so something else has to take its place.
    // The test fixes only what the result must satisfy: not empty, no slash and not ".." itself.
    const QString dots = QuintarcProjectExporter::cameraFileNameOf("..");
    EXPECT_FALSE(dots.isEmpty());
    EXPECT_FALSE(dots.contains(QLatin1Char('/')));
    EXPECT_NE(dots, "..");
    // fileNameOf(), used for clouds and meshes, also removes the separators but keeps the inner
    // dots: "Wall.north" stays whole, where the camera rule would cut it to "Wall".
    EXPECT_FALSE(QuintarcProjectExporter::fileNameOf("../../etc/passwd").contains(QLatin1Char('/')));
    EXPECT_EQ(QuintarcProjectExporter::fileNameOf("Wall.north"), "Wall.north");
}

// Exports the whole small project once and then checks it from the outside in: folders, project
// file, cameras, the item files and their binary data, and last a repeated export. The expected
// numbers follow from the formulas in the fixture's add functions, so a change there has to be
// carried through to here.
TEST_F(QuintarcExport, WritesTheFolderTreeTheProjectFileAndTheItems)
{
    buildProject();
    const QString project = mOut + "/job.qtcprj";
    QuintarcProjectExporter exporter(mDocument);
    ASSERT_TRUE(exporter.exportProject(project.toStdString()));

    // Folder tree; the unoriented camera has no photograph; "../x" stays in.
    const QStringList images = QDir(mOut + "/Images").entryList(QDir::Files, QDir::Name);
    // The photographs are PNG files on disk and the camera names end in .JPG, .jpg or nothing, yet
    // all are written with the extension .jpg.
    EXPECT_EQ(images, QStringList({"IMG_0001.jpg", "site.jpg", "x.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(mTemp.path() + "/x.jpg"));
    EXPECT_FALSE(QFileInfo::exists(mTemp.path() + "/Images"));
    // The item file keeps the mesh's full name, while its data folder takes only the part before
    // the first dot: "Wall.north" gives Wall.north.qtm and Wall_qtm. Meshes that share that part
    // therefore collide, which a later test uses.
    EXPECT_EQ(QDir(mOut + "/Meshes").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Roof & \"Eaves\".qtm", "Roof & \"Eaves\"_qtm", "Wall.north.qtm", "Wall_qtm"}));
    EXPECT_EQ(QDir(mOut + "/Meshes/Wall_qtm/GridMesh").entryList(QDir::Files, QDir::Name),
              QStringList({"triangles.3i", "vcolors.3b", "vertexes.3f", "vnormals.3f"}));
    EXPECT_EQ(QDir(mOut + "/Meshes/Roof & \"Eaves\"_qtm/GridMesh").entryList(QDir::Files, QDir::Name),
              QStringList({"triangles.3i", "vertexes.3f", "vnormals.3f"}));
    EXPECT_EQ(QDir(mOut + "/Unstructs").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Dense", "Dense.qup", "Sparse & Cloud", "Sparse & Cloud.qup"}));
    // The dense cloud has normals, but no file of them is expected.
    EXPECT_EQ(QDir(mOut + "/Unstructs/Dense").entryList(QDir::Files, QDir::Name),
              QStringList({"colorsRGB.3b", "points.3f", "status.1i"}));

    // The project tree.
    const QStringList cameraItem = {"2:PerspectiveCameraItem", "3:Camera", "4:PerspectiveProjection", "4:Pose",
                                    "5:Matrix4x4", "5:Offset", "4:Image"};
    // ViewCamera has a Camera, a Pose, a Matrix4x4 and an Image of its own ahead of the exported
    // ones. That is why the lookups further down use k + 1 for these names but k for
    // PerspectiveCameraItem.
    QStringList expected = {"0:QuintarcProject", "1:ViewCamera", "2:Camera", "3:PerspectiveProjection", "3:Pose",
                            "4:Matrix4x4", "4:Offset", "3:Image", "1:Offset", "1:TM_GroupItem", "2:TMItem",
                            "2:TMItem", "1:UPC_GroupItem", "2:UPCItem", "2:UPCItem", "1:Cameras_GroupItem"};
    expected << cameraItem << cameraItem << cameraItem;
    // These groups stay in the file although the project has nothing to put in them.
    expected << "1:GPC_GroupItem" << "1:Polylines_GroupItem" << "1:Annotations_GroupItem" << "1:Flythroughs_GroupItem"
             << "1:Groups_GroupItem" << "1:Planes_GroupItem" << "1:CrossSections_GroupItem" << "1:UCS_GroupItem";
    EXPECT_EQ(elementTree(project), expected);
    const std::string text = readAll(project);
    // rfind() with start position 0 can match only at the very beginning, so a result of 0 means
    // that the text starts with this prefix. The indentation and the order of the first attributes
    // are fixed by it as well.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuintarcProject Version=\"2.9.1.0\">\n    "
                         "<ViewCamera>\n        <Camera NearPlane=\"1\"",
                         0),
              0u)
        << text.substr(0, 200);
    // This fixed matrix belongs to ViewCamera and not to an exported camera: its last translation
    // entry is about -11.43, while the ring cameras lie only about 5.1 from the origin. It is
    // written with more digits than the six used elsewhere, so it is compared as text.
    EXPECT_NE(text.find("RowOrder=\"-0.99928524973288824 0.037801979660844663 0 -0.70264805736543123 "
                        "-0.015517311896745427 -0.41019600118942273 0.91186537034789639 -1.9301480585239013 "
                        "0.034470316183319763 0.91121361433087023 0.41048939859671629 -11.432996394786297 "
                        "0 0 0 1 \""),
              std::string::npos);
    // The ampersand and quote are escaped by the writer, in Name and
    // Filename alike; the comments too.
    EXPECT_NE(text.find("Filename=\"Meshes/Roof &amp; &quot;Eaves&quot;.qtm\""), std::string::npos) << text;
    EXPECT_NE(text.find("Name=\"Roof &amp; &quot;Eaves&quot;\""), std::string::npos);
    EXPECT_NE(text.find("Filename=\"Unstructs/Sparse &amp; Cloud.qup\""), std::string::npos);
    // The two spellings are both expected as they stand. The first belongs to mesh items, whose
    // parsed Comment is checked below.
    EXPECT_NE(text.find("Comment=\"&lt;comment&gt;\""), std::string::npos);
    EXPECT_NE(text.find("Comment=\"&lt;commento&gt;\""), std::string::npos);

    // The reader resolves the entities, so from here on names are compared in their plain form,
    // and the raw text above is what proves the escaping.
    const QXmlStreamAttributes mesh0 = elementAttributes(project, "TMItem", 0);
    EXPECT_EQ(mesh0.value("Name"), QString("Wall.north"));
    EXPECT_EQ(mesh0.value("Filename"), QString("Meshes/Wall.north.qtm"));
    EXPECT_EQ(mesh0.value("ColorID"), QString("0 255 64"));
    EXPECT_EQ(mesh0.value("Comment"), QString("<comment>"));
    // Sparse clouds come before dense ones in the group, whatever their names: sorted by name,
    // "Dense" would be first.
    const QXmlStreamAttributes cloud0 = elementAttributes(project, "UPCItem", 0);
    EXPECT_EQ(cloud0.value("Name"), QString("Sparse & Cloud"));
    EXPECT_EQ(cloud0.value("CurrentColor"), QString("colorsRGB"));
    EXPECT_TRUE(cloud0.hasAttribute("MinConfidence"));
    EXPECT_EQ(elementAttributes(project, "UPCItem", 1).value("Filename"), QString("Unstructs/Dense.qup"));

    // Cameras: photograph size, field of view from the calibrated camera,
    // RowOrder the rows of M = diag(1,-1,-1,1) [R t].
    const QStringList names = {"IMG_0001.jpg", "site.jpg", "x.jpg"};
    for (int k = 0; k < 3; ++k) {
        const QXmlStreamAttributes item = elementAttributes(project, "PerspectiveCameraItem", k);
        EXPECT_EQ(item.value("Name"), names[k]);
        EXPECT_EQ(item.value("ColorID"), QString("255 140 0"));
        // Number k + 1, because number 0 is the view camera's.
        const QXmlStreamAttributes camera = elementAttributes(project, "Camera", k + 1);
        EXPECT_EQ(camera.value("Name"), names[k]);
        EXPECT_EQ(camera.value("ImageWidth"), QString("64"));
        EXPECT_EQ(camera.value("ImageHeight"), QString("48"));
        EXPECT_EQ(camera.value("NearPlane"), QString("0.1"));
        const double fov = elementAttributes(project, "PerspectiveProjection", k + 1).value("FOVY").toDouble();
        // The vertical field of view in degrees from half the image height and the vertical focal
        // length: 2 atan(24 / 70) is about 37.85. Six digits leave four decimals at this size,
        // hence the tolerance.
        EXPECT_NEAR(fov, 2 * std::atan(24.0 / 70.0) * 180 / M_PI, 1e-4);
        const std::vector<double> row =
            numbers(elementAttributes(project, "Matrix4x4", k + 1).value("RowOrder").toString());
        // Fatal, since the loops below index all 16 entries.
        ASSERT_EQ(row.size(), 16u);
        const auto& engine = mToOrient[static_cast<std::size_t>(k)];
        const Eigen::MatrixXd& R = engine->getRotation();
        const Eigen::VectorXd& t = engine->getTranslation();
        for (int r = 0; r < 3; ++r) {
            // The y and z rows change sign between the engine's camera frame and the exported one,
            // the x row does not. The sign applies to the whole row, so the translation turns with
            // the rotation.
            const double s = r == 0 ? 1 : -1;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(row[static_cast<std::size_t>(4 * r + c)], s * R(r, c), 1e-5);
            // Six significant digits give an error that grows with the number, so the tolerance is
            // scaled by the size of t and does not fall below 1e-4 for small values.
            EXPECT_NEAR(row[static_cast<std::size_t>(4 * r + 3)], s * t(r), 1e-4 * std::max(1.0, std::abs(t(r))));
        }
        // Compared exactly: 0 and 1 are written without rounding.
        EXPECT_EQ(std::vector<double>(row.begin() + 12, row.end()), std::vector<double>({0, 0, 0, 1}));
        EXPECT_EQ(elementAttributes(project, "Image", k + 1).value("Filename"), "Images/" + names[k]);
        EXPECT_EQ(QImage(mOut + "/Images/" + names[k]).size(), QSize(64, 48));
    }

    // The mesh item and its data read back.
    const QString wall = mOut + "/Meshes/Wall.north.qtm";
    EXPECT_EQ(elementTree(wall), QStringList({"0:TMModel", "1:Pose", "2:Matrix4x4", "2:Offset", "1:BoundingBox",
                                              "1:IndexedMesh", "2:Matrix4x4"}));
    // DataPath is relative to the folder of the item file, so it names Wall_qtm without "Meshes/".
    const QXmlStreamAttributes model = elementAttributes(wall, "TMModel");
    EXPECT_EQ(model.value("NumTriangles"), QString("2"));
    EXPECT_EQ(model.value("DataPath"), QString("Wall_qtm"));
    EXPECT_EQ(model.value("NumVertexes"), QString("4"));
    const QXmlStreamAttributes offset = elementAttributes(wall, "Offset");
    // The offset is the centre of the vertices' box. The box and the vertices in the data file are
    // relative to it: x from 10 to 11 becomes -0.5 to 0.5.
    EXPECT_EQ(offset.value("X"), QString("10.5"));
    EXPECT_EQ(offset.value("Y"), QString("0"));
    EXPECT_EQ(offset.value("Z"), QString("1"));
    EXPECT_EQ(elementAttributes(wall, "BoundingBox").value("MaxPoint"), QString("0.5 2 0.5 "));
    EXPECT_EQ(elementAttributes(wall, "BoundingBox").value("MinPoint"), QString("-0.5 -2 -0.5 "));
    // The item has two Matrix4x4 elements and the lookup takes the first, the one inside Pose. It
    // is the identity, so the mesh is moved by the offset and not turned.
    EXPECT_EQ(elementAttributes(wall, "Matrix4x4").value("RowOrder"), QString("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "));
    const QXmlStreamAttributes indexed = elementAttributes(wall, "IndexedMesh");
    EXPECT_EQ(indexed.value("HasColorPerVertex"), QString("1"));
    EXPECT_EQ(indexed.value("IsTextured"), QString("0"));
    EXPECT_EQ(indexed.value("TextureURL"), QString(""));
    EXPECT_EQ(indexed.value("DiffuseColor"), QString("0.5 0.5 0.5 1"));
    const QString data = mOut + "/Meshes/Wall_qtm/GridMesh/";
    const std::vector<float> v = readArray<float>(data + "vertexes.3f");
    ASSERT_EQ(v.size(), 12u);
    // The first vertex (10, -2, 0.5) less the offset (10.5, 0, 1) gives (-0.5, -2, -0.5). Entry 11
    // is the z of the fourth vertex, 1.5 - 1.
    EXPECT_FLOAT_EQ(v[0], -0.5f);
    EXPECT_FLOAT_EQ(v[1], -2.f);
    EXPECT_FLOAT_EQ(v[2], -0.5f);
    EXPECT_FLOAT_EQ(v[11], 0.5f);
    EXPECT_EQ(readArray<std::int32_t>(data + "triangles.3i"), std::vector<std::int32_t>({0, 3, 2, 2, 1, 0}));
    const std::vector<float> n = readArray<float>(data + "vnormals.3f");
    ASSERT_EQ(n.size(), 12u);
    EXPECT_FLOAT_EQ(n[10], 0.75f);
    const std::string rgb = readAll(data + "vcolors.3b");
    ASSERT_EQ(rgb.size(), 12u);
    // The cast is needed where char is signed: the byte 150 would compare as -106. Entries 9 to 11
    // are the fourth vertex, whose red is 50 * 3.
    EXPECT_EQ(static_cast<unsigned char>(rgb[9]), 150);
    EXPECT_EQ(static_cast<unsigned char>(rgb[11]), 252);

    // Without colours: no colour file, flag 0; seven indices written whole.
    const QString roof = mOut + "/Meshes/Roof & \"Eaves\".qtm";
    EXPECT_EQ(elementAttributes(roof, "IndexedMesh").value("HasColorPerVertex"), QString("0"));
    EXPECT_EQ(elementAttributes(roof, "IndexedMesh").value("NumberTriangles"), QString("2"));
    // Seven indices of four bytes make 28, while the item counts 7 / 3 = 2 triangles. The count
    // and the file's length thus agree only for a multiple of three.
    EXPECT_EQ(readAll(mOut + "/Meshes/Roof & \"Eaves\"_qtm/GridMesh/triangles.3i").size(), 28u);

    // The sparse cloud: every point relative to the stored box's centre.
    const QString sparse = mOut + "/Unstructs/Sparse & Cloud.qup";
    EXPECT_EQ(elementTree(sparse), QStringList({"0:UPCModel", "1:Pose", "2:Matrix4x4", "2:Offset", "1:BoundingBox",
                                                "1:ColorType", "1:RegistrationInfo"}));
    EXPECT_EQ(elementAttributes(sparse, "UPCModel").value("NumPoints"), QString("5"));
    EXPECT_EQ(elementAttributes(sparse, "UPCModel").value("DataPath"), QString("Sparse & Cloud"));
    EXPECT_EQ(elementAttributes(sparse, "Offset").value("Y"), QString("-0.25"));
    // The stored box's upper corner (1, 0, 3) less its centre (0.5, -0.25, 2). Points outside the
    // box are still written; the last one lies at x = 1.5 in these coordinates, beyond the maximum
    // of 0.5.
    EXPECT_EQ(elementAttributes(sparse, "BoundingBox").value("MaxPoint"), QString("0.5 0.25 1 "));
    EXPECT_EQ(elementAttributes(sparse, "ColorType").value("Path"), QString("Sparse & Cloud"));
    const std::vector<float> sp = readArray<float>(mOut + "/Unstructs/Sparse & Cloud/points.3f");
    ASSERT_EQ(sp.size(), 15u);
    // Entries 12 to 14 are the fifth and last point.
    EXPECT_FLOAT_EQ(sp[12], 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(sp[13], -1.0f + 0.25f);
    EXPECT_FLOAT_EQ(sp[14], 5.0f - 2.0f);
    const std::string sc = readAll(mOut + "/Unstructs/Sparse & Cloud/colorsRGB.3b");
    ASSERT_EQ(sc.size(), 15u);
    EXPECT_EQ(static_cast<unsigned char>(sc[12]), 40);
    EXPECT_EQ(static_cast<unsigned char>(sc[13]), 251);
    EXPECT_EQ(readArray<std::int32_t>(mOut + "/Unstructs/Sparse & Cloud/status.1i"),
              std::vector<std::int32_t>(5, 0));

    // The dense cloud: densification points after the ordinary ones, large
    // coordinates in the offset at six digits, floats relative to the exact
    // centre.
    const QString dense = mOut + "/Unstructs/Dense.qup";
    // Six ordinary points and three densification points.
    EXPECT_EQ(elementAttributes(dense, "UPCModel").value("NumPoints"), QString("9"));
    const QXmlStreamAttributes denseOffset = elementAttributes(dense, "Offset");
    EXPECT_EQ(denseOffset.value("X"), QString("1.23457e+06"));
    EXPECT_EQ(denseOffset.value("Y"), QString("123456"));
    // The centre as the exporter has to find it, 1234567.5 and 123456.25. The densification points
    // lie within the x and y range of the ordinary ones, so they do not move it in these two
    // directions.
    const double cx = (1234567.25 + (1234567.25 + 0.5)) / 2, cy = (123456.75 + (123456.75 - 1.0)) / 2;
    const std::vector<float> dp = readArray<float>(mOut + "/Unstructs/Dense/points.3f");
    ASSERT_EQ(dp.size(), 27u);
    EXPECT_NEAR(dp[0], 1234567.25 - cx, 1e-4);
    EXPECT_NEAR(dp[1], 123456.75 - cy, 1e-4);
    // Entry 18 = 3 * 6 starts the first densification point. The expected value is 1234567.3 -
    // 1234567.5 = -0.2, which holds only when the subtraction uses the exact centre and not the
    // offset as it is written.
    EXPECT_NEAR(dp[18], 1234567.3 - cx, 1e-4);
    EXPECT_NEAR(dp[20], 0.5 - 0.25, 1e-5);
    const std::string dc = readAll(mOut + "/Unstructs/Dense/colorsRGB.3b");
    ASSERT_EQ(dc.size(), 27u);
    // Byte 17 is the blue of the sixth ordinary point, 3 * 5, and byte 18 the red of the first
    // densification point, so this pair pins the place where the two kinds meet.
    EXPECT_EQ(static_cast<unsigned char>(dc[17]), 15);
    EXPECT_EQ(static_cast<unsigned char>(dc[18]), 9);
    // One four-byte status for each of the nine points.
    EXPECT_EQ(readAll(mOut + "/Unstructs/Dense/status.1i").size(), 36u);

    // A second export into the same folder fails at "Images" and writes no
    // project file.
    QuintarcProjectExporter again(mDocument);
    EXPECT_FALSE(again.exportProject((mOut + "/again.qtcprj").toStdString()));
    EXPECT_FALSE(QFileInfo::exists(mOut + "/again.qtcprj"));
}

TEST_F(QuintarcExport, AnEmptyProjectGetsEmptyFoldersAndGroups)
{
    const QString project = mOut + "/empty.qtcprj";
    // Calls the writer directly with a document whose vectors are all empty.
    QuintarcProjectWriter writer(mDocument);
    ASSERT_TRUE(writer.write(project.toStdString()));
    for (const char* folder : {"Images", "Meshes", "Unstructs"}) {
        // Asked before isEmpty(), which alone would not tell an empty folder from one that does
        // not exist.
        EXPECT_TRUE(QFileInfo(mOut + "/" + folder).isDir()) << folder;
        EXPECT_TRUE(QDir(mOut + "/" + folder).isEmpty()) << folder;
    }
    const QStringList tree = elementTree(project);
    // Depth 2 is where the items of a group stand, so the pattern finds none when the groups are
    // present but empty.
    EXPECT_EQ(tree.filter(QRegularExpression("^2:(TMItem|UPCItem|PerspectiveCameraItem)$")).size(), 0);
    EXPECT_TRUE(tree.contains("1:Cameras_GroupItem"));
}

// A textured mesh is an item of the mesh group like a mesh, with its
// texture coordinates (v up) and its atlas beside its data.
TEST_F(QuintarcExport, ATexturedMeshGoesWithItsTexture)
{
    WorkspaceStereoTexturedMeshPtr skin(new WorkspaceStereoTexturedMesh(ExportTest::texturedQuad(16, 8, 5)));
    skin->setName("Skin");
    mDocument.textured.push_back(skin);
    const QString project = mOut + "/p.qtcprj";
    QuintarcProjectExporter exporter(mDocument);
    ASSERT_TRUE(exporter.exportProject(project.toStdString()));

    const QString item = mOut + "/Meshes/Skin.qtm";
    const QXmlStreamAttributes indexed = elementAttributes(item, "IndexedMesh");
    EXPECT_EQ(indexed.value("IsTextured"), QString("1"));
    EXPECT_EQ(indexed.value("NumberVertexes"), QString("4"));
    EXPECT_EQ(indexed.value("NumberTriangles"), QString("2"));
    // The path starts at the folder of the item file, so it has to be joined to "Meshes" before
    // the image can be opened.
    EXPECT_EQ(indexed.value("TextureURL"), QString("Skin_qtm/GridMesh/texture.png"));
    EXPECT_EQ(QImage(mOut + "/Meshes/" + indexed.value("TextureURL").toString()).size(), QSize(16, 8));
    const QString data = mOut + "/Meshes/Skin_qtm/GridMesh/";
    // Two floats for each of the four vertices: (0, 1), (1, 1), (1, 0), (0, 0). With v pointing
    // up, v = 1 is the top row of the image.
    EXPECT_EQ(readArray<float>(data + "vtexcoords.2f"), std::vector<float>({0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(readArray<std::int32_t>(data + "triangles.3i"), std::vector<std::int32_t>({0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(readArray<float>(data + "vertexes.3f").size(), 12u);
    const QXmlStreamAttributes listed = elementAttributes(project, "TMItem");
    EXPECT_EQ(listed.value("Name"), QString("Skin"));
    EXPECT_EQ(listed.value("Filename"), QString("Meshes/Skin.qtm"));
    EXPECT_EQ(listed.value("DrawTexture"), QString("1"));
}

// The exporter makes its own subfolders but not the folder the project file is to lie in. A mesh
// is added so that there would be something to write if the check came too late.
TEST_F(QuintarcExport, AMissingFolderGivesFalseAndCreatesNothing)
{
    addMesh("m", true);
    QuintarcProjectExporter exporter(mDocument);
    EXPECT_FALSE(exporter.exportProject((mOut + "/missing/p.qtcprj").toStdString()));
    EXPECT_FALSE(QFileInfo::exists(mOut + "/missing"));
    EXPECT_TRUE(QDir(mOut).isEmpty());
}

// Both names are "Wall" before the first dot, so both would write their data to Wall_qtm. The
// export stops instead of mixing two meshes in one folder.
TEST_F(QuintarcExport, MeshesSharingADataFolderStopTheExport)
{
    addMesh("Wall.north", true);
    addMesh("Wall.south", true);
    QuintarcProjectExporter exporter(mDocument);
    EXPECT_FALSE(exporter.exportProject((mOut + "/p.qtcprj").toStdString()));
    // Nothing of the failed export stays.
    EXPECT_EQ(QDir(mOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The list still names the first mesh, which was written before the second failed, although
    // its files are gone again. It tells how far the export came, not what is on disk.
    EXPECT_EQ(exporter.meshes().size(), 1u);
}

// Sparse and dense clouds share the folder Unstructs, so two clouds of one name would need the
// same data folder and the same .qup file, although they are of different kinds.
TEST_F(QuintarcExport, ASparseAndADenseCloudOfOneNameFail)
{
    addSparseCloud("Cloud");
    addDenseCloud("Cloud", 3, 0);
    QuintarcProjectExporter exporter(mDocument);
    EXPECT_FALSE(exporter.exportProject((mOut + "/p.qtcprj").toStdString()));
    EXPECT_EQ(QDir(mOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(QuintarcExport, CamerasSharingAPhotographNameFail)
{
    addCamera("IMG_0001.JPG", 0, true);
    addCamera("IMG_0001.tif", 1, true);
    // Gives both cameras their observations. Without it they would not be oriented, no photograph
    // would be exported and the common name IMG_0001.jpg would not matter.
    addSparseCloud("Sparse");
    QuintarcProjectExporter exporter(mDocument);
    EXPECT_FALSE(exporter.exportProject((mOut + "/p.qtcprj").toStdString()));
    EXPECT_EQ(QDir(mOut).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Feeds each kind of item a name that would lead out of the project folder if it were joined to a
// path as it is, and then looks at the surrounding folders. The export has to succeed with changed
// file names, not refuse the names.
TEST_F(QuintarcExport, EveryPathStaysInsideTheProjectFolder)
{
    // An absolute name in the temporary folder.
    const QString evil = QDir::temp().absoluteFilePath("evil.jpg");
    addCamera("..", 0, true);
    addCamera(evil.toStdString(), 1, true);
    addSparseCloud("../../escape");
    // Mixes both separators with parent folders, so handling only one of them would not be enough.
    addMesh("..\\up/../../mesh", true);
    QuintarcProjectExporter exporter(mDocument);
    ASSERT_TRUE(exporter.exportProject((mOut + "/p.qtcprj").toStdString()));
    // The parent of the output folder still holds just what SetUp() put there.
    EXPECT_EQ(QDir(mTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"cache", "out", "photos"}));
    EXPECT_FALSE(QFileInfo::exists(evil));
    // Two files also mean that ".." and the absolute name were given different file names.
    EXPECT_EQ(QDir(mOut + "/Images").entryList(QDir::Files).size(), 2);
    // Names that start with a point stay names of entries in the folder.
    const auto entries = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    // Hidden entries are asked for because on Unix a name that starts with a dot is left out of a
    // listing otherwise. The two entries are the item file and its data folder.
    EXPECT_EQ(QDir(mOut + "/Unstructs").entryList(entries).size(), 2);
    EXPECT_EQ(QDir(mOut + "/Meshes").entryList(entries).size(), 2);
    // The names themselves are kept in the project file.
    EXPECT_EQ(elementAttributes(mOut + "/p.qtcprj", "UPCItem").value("Name"), QString("../../escape"));
}

// The export of the rendered object ring's project: its 24 true cameras,
// the sparse cloud, the object's true mesh and the dense cloud of its
// vertices. The sparse cloud is renamed with an ampersand, the mesh
// "Wall.north" and one camera "../x"; then a second mesh "Wall.south".
TEST(QuintarcExportOnTheObjectRing, TheRingWithItsTrueCamerasThenASecondWallFails)
{
    // Works on a real document instead of the fixture, so the temporary folder, the settings and
    // the application have to be set up here again.
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    QDir().mkpath(temp.path() + "/cache");
    QDir().mkpath(temp.path() + "/out");
    const QString out = temp.path() + "/out";
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/cache/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, true);
    // A fatal failure inside a called function only leaves that function; without this check the
    // test would go on with a half-built project.
    ASSERT_FALSE(HasFatalFailure());
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    // Fatal, as are the counts that follow: the loops below index 24 cameras and the code takes
    // the front of each list.
    ASSERT_EQ(cameras.size(), 24);
    ASSERT_EQ(scene.cameras.size(), 24u);
    ASSERT_EQ(document.pointClouds().size(), 1);
    ASSERT_EQ(document.stereoPointClouds().size(), 1);
    ASSERT_EQ(document.stereoMeshes().size(), 1);
    const int renamed = 5;
    cameras[renamed]->setName("../x");
    const WorkspacePointCloudPtr sparse = document.pointClouds().front();
    sparse->setName("Sparse & Cloud");
    const WorkspaceStereoMeshPtr wall = document.stereoMeshes().front();
    wall->setName("Wall.north");
    const WorkspaceStereoPointCloudPtr dense = document.stereoPointClouds().front();
    // The dense cloud keeps the name it came with, so its file name is obtained through the
    // exporter's own rule. The checks on it show that the files are consistent, not what the rule
    // does.
    const QString denseFile = QuintarcProjectExporter::fileNameOf(dense->getName());

    const QString project = out + "/ring.qtcprj";
    QuintarcProjectExporter exporter(document);
    ASSERT_TRUE(exporter.exportProject(project.toStdString()));

    // The folder tree; "../x" became x.jpg inside Images, nothing outside.
    QStringList photos;
    // Kept in camera order, because entry k is compared with the k-th exported camera later; the
    // folder listing needs the sorted copy.
    for (int k = 0; k < 24; ++k)
        photos << (k == renamed ? QString("x.jpg")
                                : QuintarcProjectExporter::cameraFileNameOf(scene.cameras[k].name) + ".jpg");
    QStringList sortedPhotos = photos;
    sortedPhotos.sort();
    EXPECT_EQ(QDir(out + "/Images").entryList(QDir::Files, QDir::Name), sortedPhotos);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"cache", "out"}));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Images", "Meshes", "Unstructs", "ring.qtcprj"}));
    EXPECT_EQ(QDir(out + "/Meshes").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Wall.north.qtm", "Wall_qtm"}));
    QStringList clouds = {"Sparse & Cloud", "Sparse & Cloud.qup", denseFile, denseFile + ".qup"};
    clouds.sort();
    EXPECT_EQ(QDir(out + "/Unstructs").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), clouds);

    // The project file: well formed, the ampersand escaped in the text and
    // the name read back whole.
    const QStringList tree = elementTree(project);
    EXPECT_EQ(tree.filter(QRegularExpression("^2:PerspectiveCameraItem$")).size(), 24);
    EXPECT_EQ(tree.filter(QRegularExpression("^2:TMItem$")).size(), 1);
    EXPECT_EQ(tree.filter(QRegularExpression("^2:UPCItem$")).size(), 2);
    const std::string text = readAll(project);
    EXPECT_NE(text.find("Name=\"Sparse &amp; Cloud\""), std::string::npos);
    EXPECT_NE(text.find("Filename=\"Unstructs/Sparse &amp; Cloud.qup\""), std::string::npos);
    EXPECT_EQ(elementAttributes(project, "UPCItem", 0).value("Name"), QString("Sparse & Cloud"));
    EXPECT_EQ(elementAttributes(project, "TMItem", 0).value("Filename"), QString("Meshes/Wall.north.qtm"));

    // The mesh's data read back: vertices within float precision of the
    // true surface after the item's offset, the triangles as they are.
    const VeskBramor::StereoMesh& mesh = *wall->getStereoMesh();
    const QString item = out + "/Meshes/Wall.north.qtm";
    EXPECT_EQ(elementAttributes(item, "TMModel").value("NumVertexes").toLongLong(), mesh.vertices().cols());
    EXPECT_EQ(elementAttributes(item, "TMModel").value("NumTriangles").toLongLong(), mesh.triangles().size() / 3);
    const QXmlStreamAttributes meshOffset = elementAttributes(item, "Offset");
    const Eigen::Vector3d offset(meshOffset.value("X").toDouble(), meshOffset.value("Y").toDouble(),
                                 meshOffset.value("Z").toDouble());
    const std::vector<float> vertices = readArray<float>(out + "/Meshes/Wall_qtm/GridMesh/vertexes.3f");
    ASSERT_EQ(vertices.size(), static_cast<std::size_t>(3 * mesh.vertices().cols()));
    // The offset is the exact centre written at six digits.
    const double extent = (mesh.vertices().rowwise().maxCoeff() - mesh.vertices().rowwise().minCoeff()).norm();
    // Only the largest error is kept and checked once, so a wrong offset gives one failure and not
    // one for each vertex.
    double worstVertex = 0;
    for (Eigen::Index j = 0; j < mesh.vertices().cols(); ++j) {
        const Eigen::Vector3d back =
            Eigen::Vector3d(vertices[3 * j], vertices[3 * j + 1], vertices[3 * j + 2]) + offset;
        worstVertex = std::max(worstVertex, (back - mesh.vertices().col(j)).norm());
    }
    EXPECT_LT(worstVertex, 1e-5 * extent);
    const std::vector<std::int32_t> triangles = readArray<std::int32_t>(out + "/Meshes/Wall_qtm/GridMesh/triangles.3i");
    ASSERT_EQ(triangles.size(), static_cast<std::size_t>(mesh.triangles().size()));
    // The sizes were compared first, since std::equal() takes the second range's length for
    // granted. The file holds signed integers and the mesh unsigned ones, hence the cast.
    EXPECT_TRUE(std::equal(triangles.begin(), triangles.end(), mesh.triangles().data(),
                           [](std::int32_t a, std::uint32_t b) { return a == static_cast<std::int32_t>(b); }));

    // The clouds' data: every point back after the offset, the colours.
    const auto cloudBack = [&](const QString& name, const Eigen::Matrix<double, 3, Eigen::Dynamic>& positions,
                               const Eigen::Matrix<unsigned char, 3, Eigen::Dynamic>& colours) {
        // `name` is the file name, not the cloud's own. The expected columns must be in the order
        // in which the points are written, as point j is compared with column j. A failing ASSERT
        // in here leaves only the lambda, and the test goes on.
        SCOPED_TRACE(name.toStdString());
        const QString cloudItem = out + "/Unstructs/" + name + ".qup";
        EXPECT_EQ(elementAttributes(cloudItem, "UPCModel").value("NumPoints").toLongLong(), positions.cols());
        const QXmlStreamAttributes o = elementAttributes(cloudItem, "Offset");
        const Eigen::Vector3d c(o.value("X").toDouble(), o.value("Y").toDouble(), o.value("Z").toDouble());
        const std::vector<float> p = readArray<float>(out + "/Unstructs/" + name + "/points.3f");
        const std::string rgb = readAll(out + "/Unstructs/" + name + "/colorsRGB.3b");
        ASSERT_EQ(p.size(), static_cast<std::size_t>(3 * positions.cols()));
        ASSERT_EQ(rgb.size(), p.size());
        double worst = 0;
        bool sameColours = true;
        for (Eigen::Index j = 0; j < positions.cols(); ++j) {
            const Eigen::Vector3d back = Eigen::Vector3d(p[3 * j], p[3 * j + 1], p[3 * j + 2]) + c;
            worst = std::max(worst, (back - positions.col(j)).norm());
            for (int k = 0; k < 3; ++k)
                sameColours = sameColours && static_cast<unsigned char>(rgb[3 * j + k]) == colours(k, j);
        }
        EXPECT_LT(worst, 1e-5 * extent);
        EXPECT_TRUE(sameColours);
        EXPECT_EQ(readAll(out + "/Unstructs/" + name + "/status.1i").size(), 4u * positions.cols());
    };
    {
        // Brings the sparse cloud into the same matrix form as the dense one, in the cloud's own
        // point order, so that one check serves both.
        const auto& points = sparse->getPointCloud()->getPoints();
        Eigen::Matrix<double, 3, Eigen::Dynamic> positions(3, static_cast<Eigen::Index>(points.size()));
        Eigen::Matrix<unsigned char, 3, Eigen::Dynamic> colours(3, static_cast<Eigen::Index>(points.size()));
        for (std::size_t j = 0; j < points.size(); ++j) {
            const Eigen::MatrixXd& X = points[j]->getPosition();
            positions.col(static_cast<Eigen::Index>(j)) << X(0), X(1), X(2);
            const unsigned char* rgb = points[j]->getColor();
            colours.col(static_cast<Eigen::Index>(j)) << rgb[0], rgb[1], rgb[2];
        }
        // Keeps the comparison from passing on an empty or nearly empty cloud.
        ASSERT_GT(positions.cols(), 100);
        cloudBack("Sparse & Cloud", positions, colours);
    }
    ASSERT_GT(dense->getStereoPointCloud()->getAllPositions().cols(), 100);
    cloudBack(denseFile, dense->getStereoPointCloud()->getAllPositions(), dense->getStereoPointCloud()->getAllColors());

    // The cameras against the truth. From RowOrder (the rows of
    // diag(1,-1,-1,1) [R t]) back to R and t; one similarity for all
    // centres, as an orientation leaves it: the identity here, since the
    // project holds the true cameras.
    std::vector<Eigen::Matrix3d> rotations(24);
    // One column for each camera: the true centre in rows 0 to 2, the centre recovered from the
    // export in rows 3 to 5. The transform computed from them maps the second onto the first, as
    // its use below shows.
    Eigen::MatrixXd correspondences(6, 24);
    // The largest distance between two true centres, against which errors of position are
    // measured.
    double diameter = 0;
    for (const auto& a : scene.cameras)
        for (const auto& b : scene.cameras)
            diameter = std::max(diameter, (a.centre() - b.centre()).norm());
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const VeskTest::SceneCamera& truth = scene.cameras[static_cast<std::size_t>(k)];
        const QXmlStreamAttributes cameraItem = elementAttributes(project, "PerspectiveCameraItem", k);
        EXPECT_EQ(cameraItem.value("Name"), photos[k]);
        const QXmlStreamAttributes camera = elementAttributes(project, "Camera", k + 1);
        EXPECT_EQ(camera.value("ImageWidth").toInt(), scene.width);
        EXPECT_EQ(camera.value("ImageHeight").toInt(), scene.height);
        EXPECT_EQ(QImage(out + "/Images/" + photos[k]).size(), QSize(scene.width, scene.height));
        EXPECT_EQ(elementAttributes(project, "Image", k + 1).value("Filename"), "Images/" + photos[k]);
        const double fov = elementAttributes(project, "PerspectiveProjection", k + 1).value("FOVY").toDouble();
        EXPECT_NEAR(fov, 2 * std::atan(0.5 * scene.height / truth.K(1, 1)) * 180 / M_PI, 1e-4);
        const std::vector<double> row =
            numbers(elementAttributes(project, "Matrix4x4", k + 1).value("RowOrder").toString());
        ASSERT_EQ(row.size(), 16u);
        Eigen::Matrix4d M;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                M(r, c) = row[static_cast<std::size_t>(4 * r + c)];
        EXPECT_EQ(M.row(3), Eigen::RowVector4d(0, 0, 0, 1));
        // The flip is its own inverse, so applying it to the exported rows diag(1,-1,-1) [R t]
        // gives R and t back.
        const Eigen::Matrix3d flip = Eigen::Vector3d(1, -1, -1).asDiagonal();
        rotations[static_cast<std::size_t>(k)] = flip * M.topLeftCorner<3, 3>();
        const Eigen::Vector3d t = flip * M.topRightCorner<3, 1>();
        // The centre from R and t, C = -R^T t; the transpose serves as the inverse because R is a
        // rotation.
        correspondences.col(k) << truth.centre(), -rotations[static_cast<std::size_t>(k)].transpose() * t;
    }
    VeskCore::Absolute absolute(true);
    ASSERT_TRUE(absolute.compute(correspondences));
    const Eigen::Matrix4d T = absolute.getMatrix();
    // The upper left block is s times a rotation, and its determinant is s^3 because a rotation
    // has determinant 1. The cube root therefore gives the scale, and a mirrored solution would
    // show as a negative s.
    const double s = std::cbrt(T.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d Rs = T.topLeftCorner<3, 3>() / s;
    EXPECT_NEAR(s, 1.0, 1e-5);
    EXPECT_LT((Rs - Eigen::Matrix3d::Identity()).norm(), 1e-5);
    const Eigen::Vector3d Ts = T.block<3, 1>(0, 3);
    EXPECT_LT(Ts.norm(), 1e-5 * diameter);
    for (int k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const VeskTest::SceneCamera& truth = scene.cameras[static_cast<std::size_t>(k)];
        const Eigen::Vector3d centre =
            T.topLeftCorner<3, 3>() * correspondences.col(k).tail<3>() + Ts;
        EXPECT_LT((centre - truth.centre()).norm(), 1e-5 * diameter);
        // The exported rotation maps the aligned world: R' = R Rs^T.
        const Eigen::Matrix3d R = rotations[static_cast<std::size_t>(k)] * Rs;
        // For equal rotations the product is the identity and the angle 0, so the angle in radians
        // is the error of the exported rotation.
        const double angle = Eigen::AngleAxisd(R * truth.R.transpose()).angle();
        EXPECT_LT(angle, 1e-5);
    }

    // A second mesh whose name shares the part before the first point
    // shares the data folder: Wall.north is written, Wall.south stops the
    // export, and the folders the export made go again.
    Document walls;
    // The hand-filled document takes the cameras and clouds of the real one by shared pointer;
    // only the list of meshes differs.
    walls.cameras = cameras;
    walls.clouds = document.pointClouds();
    walls.dense = document.stereoPointClouds();
    // Both wrappers hold the same mesh data. The name belongs to the wrapper, so the renaming
    // below leaves "Wall.north" as it is, which the expected list of written meshes depends on.
    walls.meshes = {wall, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(wall->getStereoMesh()))};
    walls.meshes.back()->setName("Wall.south");
    // A new folder is needed: `out` already has an "Images" folder, and the export would fail
    // there before it came to the meshes.
    const QString second = temp.path() + "/second";
    QDir().mkpath(second);
    QuintarcProjectExporter failing(walls);
    EXPECT_FALSE(failing.exportProject((second + "/ring.qtcprj").toStdString()));
    EXPECT_EQ(failing.meshes(), std::vector<QString>({"Wall.north"}));
    EXPECT_EQ(QDir(second).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace QuintarcExportTest
