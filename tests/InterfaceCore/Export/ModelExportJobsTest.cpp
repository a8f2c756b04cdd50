// The export jobs of the mesh and dense-cloud dialogs: the local frame, the
// LAS header's scale, decimation before normalisation, failures reported
// in the summary, and the object ring's mesh and dense cloud in every
// format, opened in the tools users open them in.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "InterfaceCore/Export/CloudExportRun.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/LogCapture.h"
#include "support/ExternalTools.h"

namespace ModelExportJobsTest {

// Points on a nearly straight line from x = 500 to 500 + length, with y rising by 0.001 a point
// and z fixed at -3. The line lies away from the origin, so centring has something to remove. With
// 11 points and length 2 the x values are 500, 500.2 and so on up to 502.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> lineCloud(int points, double length)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, points);
    cloud->colors().resize(3, points);
    cloud->normals().resize(3, points);
    for (int i = 0; i < points; ++i) {
        // The divisor is at least 1, so a single point gets x = 500 and not 0 / 0.
        cloud->positions().col(i) << 500 + length * i / std::max(1, points - 1), 20 + 0.001 * i, -3;
        // The red value wraps after 255, which clouds of more than 256 points reach.
        cloud->colors().col(i) << std::uint8_t(i), 7, 9;
        cloud->normals().col(i) << 0, 0, 1;
    }
    return cloud;
}

// Returns one column per point. A failed read is recorded without leaving the function, so callers
// also compare the number of columns.
Eigen::MatrixXd readBack(const std::string& path)
{
    VeskIO::MeshReader reader;
    EXPECT_TRUE(reader.read(path, 0)) << path;
    return reader.getVertices();
}

TEST(ModelExportLocalFrame, CentresAndScalesACopyToAnExtentOf1000)
{
    const auto cloud = lineCloud(11, 2.0);
    const Eigen::MatrixXd before = cloud->positions();
    // The longest side of this line is 2 along x, so the copy is enlarged 500 times, after its
    // mean has been moved to zero.
    const auto local = ModelExportJobs::normalizeToLocalFrame(*cloud);
    EXPECT_EQ(cloud->positions(), before); // the project's cloud is untouched
    EXPECT_LT(local->positions().rowwise().mean().norm(), 1e-9);
    // The scale is the same for all axes, so just the longest one reaches 1000.
    const Eigen::Vector3d extent = local->positions().rowwise().maxCoeff() - local->positions().rowwise().minCoeff();
    EXPECT_NEAR(extent.maxCoeff(), 1000.0, 1e-9);

    // All positions equal: the extent counts as 0.0001 and nothing divides by zero.
    const auto point = ModelExportJobs::normalizeToLocalFrame(*lineCloud(1, 0.0));
    EXPECT_EQ(point->positions().col(0), Eigen::Vector3d::Zero());
    EXPECT_TRUE(point->positions().allFinite());
}

// The LAS header of a written file and its records decoded as a reader would.
struct LasFileOf {
    // The bounds are kept as the header states them, to be compared with the bounds of the decoded
    // points.
    double scale[3], offset[3], max[3], min[3];
    // Decoded as raw integer times scale plus offset, one column per point. Has no columns if the
    // file is too short for a header.
    Eigen::MatrixXd points;
};

// Decodes the file without the project's own reader, so that an error shared by writer and reader
// would still show. For a file too short for its header the numbers stay unset, and callers must
// check the point count before they use them.
LasFileOf lasFileOf(const std::string& path)
{
    LasFileOf las;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 227 bytes is the header of LAS up to version 1.2, and the fields read below all lie within
    // it.
    EXPECT_GE(bytes.size(), 227u) << path;
    if (bytes.size() < 227)
        return las;
    std::uint32_t first = 0, count = 0;
    std::uint16_t length = 0;
    // Byte 96 holds the offset of the first point, 105 the length of a point record and 107 the
    // number of points. They are copied bytewise because 105 and 107 are not aligned.
    std::memcpy(&first, bytes.data() + 96, 4);
    std::memcpy(&length, bytes.data() + 105, 2);
    std::memcpy(&count, bytes.data() + 107, 4);
    std::memcpy(las.scale, bytes.data() + 131, 24);
    std::memcpy(las.offset, bytes.data() + 155, 24);
    // The header stores the bounds as max x, min x, max y, min y and so on, so one axis is 16
    // bytes from the next: max y is at 195 and min y at 203.
    for (int k = 0; k < 3; ++k) {
        std::memcpy(&las.max[k], bytes.data() + 179 + 16 * k, 8);
        std::memcpy(&las.min[k], bytes.data() + 187 + 16 * k, 8);
    }
    // The point records must fill the file to its last byte, with neither a missing nor a surplus
    // record.
    EXPECT_EQ(bytes.size(), first + std::size_t(count) * length) << path;
    las.points.resize(3, count);
    // The second condition keeps the copy inside the bytes read if the file is cut short.
    for (std::uint32_t i = 0; i < count && first + std::size_t(i + 1) * length <= bytes.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            std::int32_t raw = 0;
            // A record begins with x, y and z as signed 32-bit integers, whatever fields follow
            // them.
            std::memcpy(&raw, bytes.data() + first + std::size_t(i) * length + 4 * k, 4);
            las.points(k, i) = raw * las.scale[k] + las.offset[k];
        }
    return las;
}

TEST(ModelExportLas, KeepsEveryPointWithinHalfAStepOfAThousandthOrFiner)
{
    // A survey block in UTM, an object of a few centimetres, a single point
    // and a cloud spread over 2,000 km (the scale grows only past a million
    // units from the middle).
    struct Case {
        // Points are spread evenly from origin to origin + spread, and largestScale is the
        // coarsest step the header may state.
        const char* name;
        Eigen::Vector3d origin, spread;
        int points;
        double largestScale;
    };
    // At a step of 1e-6 a 32-bit integer reaches about 2147 units either side of the offset, which
    // is ample for the first three cases. The last reaches a million units from its middle and
    // needs a step of at least about 0.0005; up to 0.01 is allowed.
    const Case cases[] = {{"utm", {555000, 3720000, 1000}, {380, 260, 40}, 5000, 1e-6},
                          {"object", {0.3, -0.2, 0.05}, {0.04, 0.03, 0.02}, 500, 1e-6},
                          {"point", {555000.1234567, 3720000.7654321, 1000.5}, {0, 0, 0}, 1, 1e-6},
                          {"continent", {0, 0, 0}, {2.0e6, 1.0e3, 1.0e3}, 50, 0.01}};
    QTemporaryDir dir;
    // A fixed seed gives the same points on each run, so a failure can be repeated.
    std::uint32_t seed = 7;
    auto uniform = [&seed]() {
        // The unsigned product wraps modulo 2^32, which the language defines and the generator
        // relies on.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1.
        return (seed >> 8) / double(1u << 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd P(3, c.points);
        for (int i = 0; i < c.points; ++i)
            for (int k = 0; k < 3; ++k)
                P(k, i) = c.origin[k] + c.spread[k] * uniform();
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = P;
        PointCloudExportRequest request;
        request.fileName = dir.path() + "/" + c.name + ".las";
        request.cloud = cloud;
        request.format = PointCloudExportFormat::Las;
        request.colors = false;
        const ExportSummary summary = ModelExportJobs::runPointCloudExport(request, nullptr);
        ASSERT_TRUE(summary.succeeded()) << summary.message();
        const LasFileOf las = lasFileOf(request.fileName.toStdString());
        // Must hold before the header values are used: they are unset when the file was too short.
        ASSERT_EQ(las.points.cols(), P.cols());
        for (int k = 0; k < 3; ++k) {
            // The tiny factor allows for a scale that is off by rounding in its last digits.
            EXPECT_LE(las.scale[k], c.largestScale * (1 + 1e-12)) << k;
            // The offset lies in the box of the points, give or take half a unit.
            EXPECT_GE(las.offset[k], P.row(k).minCoeff() - 0.5) << k;
            EXPECT_LE(las.offset[k], P.row(k).maxCoeff() + 0.5) << k;
            // Rounding to the nearest integer moves a coordinate by at most half a step; the
            // factor leaves room for the rounding of the arithmetic itself.
            const double half = 0.5 * las.scale[k] * (1 + 1e-6);
            EXPECT_LE((las.points.row(k) - P.row(k)).cwiseAbs().maxCoeff(), half) << k;
            // The bounds are those of the stored points, within half a step of the data's.
            EXPECT_EQ(las.max[k], las.points.row(k).maxCoeff()) << k;
            EXPECT_EQ(las.min[k], las.points.row(k).minCoeff()) << k;
            // The stored bounds come from rounded points, so against the original data they may
            // differ by the same half step.
            EXPECT_NEAR(las.max[k], P.row(k).maxCoeff(), half) << k;
            EXPECT_NEAR(las.min[k], P.row(k).minCoeff(), half) << k;
        }
        // Our reader gives the same points.
        const Eigen::MatrixXd back = readBack(request.fileName.toStdString());
        ASSERT_EQ(back.cols(), P.cols());
        // The tolerance grows with the distance from zero, to about 0.004 for the UTM block, and
        // does not fall below 1e-9, which the case with its origin at zero needs.
        EXPECT_LE((back - las.points).cwiseAbs().maxCoeff(), 1e-9 * std::max(1.0, c.origin.norm()));
    }
    Eigen::Vector3d offset;
    double scale = 0;
    // An empty cloud has no box to take an offset from, and the function reports that with false.
    EXPECT_FALSE(ModelExportJobs::lasOffsetAndScale(Eigen::MatrixXd(3, 0), offset, scale));
}

TEST(ModelExportCloud, DecimatesBeforeItNormalises)
{
    QTemporaryDir dir;
    PointCloudExportRequest request;
    request.fileName = dir.path() + "/d.xyz";
    // The line is 3 units long, so both steps change it visibly: 1000 points become at most 100,
    // and the length becomes 1000.
    request.cloud = lineCloud(1000, 3.0);
    request.format = PointCloudExportFormat::Xyz;
    request.decimate = true;
    request.maxPoints = 100;
    request.local = true;
    InterfaceTest::ProgressRecorder progress;
    const ExportSummary summary = ModelExportJobs::runPointCloudExport(request, &progress);
    ASSERT_TRUE(summary.succeeded()) << summary.message();
    // The decimation must not touch the cloud of the request, which belongs to the project.
    EXPECT_EQ(request.cloud->getNumPoints(), 1000u);
    const Eigen::MatrixXd back = readBack(request.fileName.toStdString());
    // The limit is an upper bound and not an exact count; the lower check rules out a cloud
    // thinned to almost nothing.
    EXPECT_LE(back.cols(), 100);
    EXPECT_GT(back.cols(), 10);
    // Normalised after decimation: the written points themselves span 1000.
    const Eigen::Vector3d extent = back.rowwise().maxCoeff() - back.rowwise().minCoeff();
    // In the reverse order, losing an end point of the line would leave the written points short
    // of 1000 and their mean away from zero.
    EXPECT_NEAR(extent.maxCoeff(), 1000.0, 1e-3);
    EXPECT_LT(back.rowwise().mean().norm(), 1e-3);
    // The whole export reports itself as a single progress step, with no separate one for
    // decimation or normalisation.
    EXPECT_EQ(progress.calls(), std::vector<std::string>{"ticks:Exporting Dense Point Cloud"});
}

// Every vertex as Assimp reads the file, without post-processing.
Eigen::MatrixXd assimpVertices(const std::string& path)
{
    // The importer owns the scene and frees it on return, so the vertices are copied into a
    // matrix.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    EXPECT_TRUE(scene && scene->mNumMeshes == 1) << path << ": " << importer.GetErrorString();
    // EXPECT_TRUE records the failure but goes on, so this return is what prevents the use of a
    // null scene. The empty matrix then fails the caller's count.
    if (!scene || scene->mNumMeshes != 1)
        return Eigen::MatrixXd();
    const aiMesh& mesh = *scene->mMeshes[0];
    Eigen::MatrixXd v(3, mesh.mNumVertices);
    // Assimp holds single-precision coordinates by default, which is why the comparisons with this
    // matrix have tolerances.
    for (unsigned i = 0; i < mesh.mNumVertices; ++i)
        v.col(i) << mesh.mVertices[i].x, mesh.mVertices[i].y, mesh.mVertices[i].z;
    return v;
}

// The quad's four corners as two triangles (0 1 2, 0 2 3).
VeskCore::Pointer0<VeskBramor::StereoMesh> twoTriangles(const Eigen::MatrixXd& quad,
                                                        const VeskBramor::StereoMesh::ByteMatrix& colours)
{
    // Both triangles share the diagonal from corner 0 to corner 2, so corners 0 and 2 are used
    // twice and a reader may return six vertices for the four.
    VeskBramor::StereoMesh::IndexVector triangles(6);
    triangles << 0, 1, 2, 0, 2, 3;
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(quad, triangles, Eigen::MatrixXf(), colours));
}

// "Export Colors" reaches the OBJ file: assimp reads the vertex colours,
// and none without the option.
TEST(ModelExportColours, ObjCarriesTheVertexColoursWhenAsked)
{
    QTemporaryDir dir;
    Eigen::MatrixXd quad(3, 4);
    // The matrix is filled row by row: all x, then all y, then all z. The corners are (0, 0), (1,
    // 0), (1, 1) and (0, 1), at height 0.
    quad << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    VeskBramor::StereoMesh::ByteMatrix colours(3, 4);
    // Also filled by rows, so the columns are red, green, blue and a dark grey of 51 in each
    // channel.
    colours << 255, 0, 0, 51, 0, 255, 0, 51, 0, 0, 255, 51;
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked);
        MeshExportRequest mesh;
        mesh.fileName = dir.path() + (asked ? "/with.obj" : "/without.obj");
        mesh.mesh = twoTriangles(quad, colours);
        mesh.format = MeshExportFormat::ObjMtl;
        mesh.colors = asked;
        ASSERT_TRUE(ModelExportJobs::runMeshExport(mesh, nullptr).succeeded());
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(mesh.fileName.toStdString(), 0);
        ASSERT_TRUE(scene && scene->mNumMeshes == 1) << importer.GetErrorString();
        const aiMesh& read = *scene->mMeshes[0];
        // Must match in both directions: colours present when asked for, absent when not, although
        // the mesh has them both times.
        ASSERT_EQ(read.HasVertexColors(0), asked);
        // Without colours the colour array is null, so the loop body is entered just when they
        // were asked for.
        for (unsigned i = 0; asked && i < read.mNumVertices; ++i) {
            const aiVector3D& p = read.mVertices[i];
            // The reader may repeat and reorder corners, so the corner is recognised by its
            // position: (1, 1) gives 2 and (0, 1) gives 3.
            const int v = p.x < 0.5 ? (p.y < 0.5 ? 0 : 3) : (p.y < 0.5 ? 1 : 2);
            // Bytes come back as fractions, for instance 51 as 0.2. Red and green together already
            // tell the four corners apart: (1, 0), (0, 1), (0, 0) and (0.2, 0.2).
            EXPECT_NEAR(read.mColors[0][i].r, colours(0, v) / 255.0, 1e-5) << i;
            EXPECT_NEAR(read.mColors[0][i].g, colours(1, v) / 255.0, 1e-5) << i;
        }
    }
}

TEST(ModelExportYUp, TheUploadPackageTurnsZUpIntoYUpOnACopy)
{
    QTemporaryDir dir;
    Eigen::MatrixXd quad(3, 4);
    // The fourth corner is raised to 0.5, which makes the sides 1, 1 and 0.5 long and lets an
    // exchange of y and z show.
    quad << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0.5;
    MeshExportRequest mesh;
    mesh.fileName = dir.path() + "/m.obj";
    mesh.mesh = twoTriangles(quad, VeskBramor::StereoMesh::ByteMatrix());
    mesh.format = MeshExportFormat::ObjMtl;
    mesh.yUp = true;
    ASSERT_TRUE(ModelExportJobs::runMeshExport(mesh, nullptr).succeeded());
    // Exact equality, since the turn has to be made on a copy and the request's mesh keeps z up.
    EXPECT_EQ(mesh.mesh->vertices(), quad);

    PointCloudExportRequest cloud;
    cloud.fileName = dir.path() + "/c.ply";
    // lineCloud supplies normals and colours for four points, and the next line replaces the
    // positions by the four corners.
    cloud.cloud = lineCloud(4, 2.0);
    cloud.cloud->positions() = quad;
    cloud.format = PointCloudExportFormat::Ply;
    cloud.yUp = true;
    cloud.local = true;
    ASSERT_TRUE(ModelExportJobs::runPointCloudExport(cloud, nullptr).succeeded());

    // (x, y, z) is written as (x, z, -y): the rise along z is along y.
    Eigen::Matrix3d turn;
    // The rows pick x, z and -y. The raised corner (0, 1, 0.5) becomes (0, 0.5, -1).
    turn << 1, 0, 0, 0, 0, 1, 0, -1, 0;
    const Eigen::MatrixXd meshBack = assimpVertices(mesh.fileName.toStdString());
    const Eigen::MatrixXd turned = turn * quad;
    ASSERT_GE(meshBack.cols(), 4); // the Obj reader repeats shared corners
    // Each vertex read back must lie on one of the turned corners; the nearest is taken because
    // order and repetition belong to the reader.
    for (Eigen::Index i = 0; i < meshBack.cols(); ++i)
        EXPECT_LT((turned.colwise() - meshBack.col(i)).colwise().norm().minCoeff(), 1e-6) << meshBack.col(i);
    const Eigen::MatrixXd cloudBack = assimpVertices(cloud.fileName.toStdString());
    ASSERT_EQ(cloudBack.cols(), 4);
    // The sides 1, 0.5 and 1 of the turned quad are scaled by 1000 in the local frame. Without the
    // turn, the 500 would be along z.
    const Eigen::Vector3d extent = cloudBack.rowwise().maxCoeff() - cloudBack.rowwise().minCoeff();
    EXPECT_NEAR(extent(0), 1000.0, 1e-3);
    EXPECT_NEAR(extent(1), 500.0, 1e-3);
    EXPECT_NEAR(extent(2), 1000.0, 1e-3);

    // COLLADA declares the axis the vertices have: z up as the project has
    // it, y up once turned.
    mesh.format = MeshExportFormat::Collada;
    // The same mesh is written both ways, so the declared axis must follow the option and not the
    // data.
    for (const bool yUp : {false, true}) {
        mesh.fileName = dir.path() + (yUp ? "/y.dae" : "/z.dae");
        mesh.yUp = yUp;
        ASSERT_TRUE(ModelExportJobs::runMeshExport(mesh, nullptr).succeeded());
        QFile file(mesh.fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(yUp ? "<up_axis>Y_UP</up_axis>" : "<up_axis>Z_UP</up_axis>")) << yUp;
    }
}

// The folder does not exist, so opening the file fails. The job must report that through its
// summary, with the path in the message, and add the failure a single time.
TEST(ModelExportFailures, AnUnwritableTargetFailsOnce)
{
    InterfaceTest::ProgressRecorder progress;
    PointCloudExportRequest cloud;
    cloud.fileName = "/nonexistent/folder/c.ply";
    cloud.cloud = lineCloud(5, 1.0);
    ExportSummary summary = ModelExportJobs::runPointCloudExport(cloud, &progress);
    EXPECT_FALSE(summary.succeeded());
    EXPECT_EQ(summary.failures().size(), 1u);
    EXPECT_NE(summary.message().find("/nonexistent/folder/c.ply"), std::string::npos);

    MeshExportRequest mesh;
    mesh.fileName = "/nonexistent/folder/m.stl";
    mesh.format = MeshExportFormat::Stl;
    mesh.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh);
    // The columns of the identity are the corners (1, 0, 0), (0, 1, 0) and (0, 0, 1): a proper
    // triangle, so the target path is the reason for the failure.
    mesh.mesh->vertices() = Eigen::Matrix3d::Identity();
    mesh.mesh->triangles().resize(3);
    mesh.mesh->triangles() << 0, 1, 2;
    summary = ModelExportJobs::runMeshExport(mesh, &progress);
    EXPECT_EQ(summary.failures().size(), 1u);
}

TEST(ModelExportObjMtl, TheBaseNameEndsAtTheFirstDot)
{
    QString base, folder;
    // For "a.b.obj" the base is "a", not "a.b", and the folder comes back without a closing slash.
    // Files that belong to one OBJ are named from this base.
    ModelExportJobs::objMtlParts("/tmp/x/a.b.obj", base, folder);
    EXPECT_EQ(base, "a");
    EXPECT_EQ(folder, "/tmp/x");
}

// The ring's mesh and dense cloud through every format of the two dialogs.
TEST(ModelExportOnTheObjectRing, EveryFormatOpensInItsReader)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    SettingsQt settings(false, true);
    // The temporary folder is given with its closing slash, as is the tempPath of the mesh
    // requests below.
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, true);
    // A fatal assertion inside the helper returns from the helper alone. Without this check the
    // test would go on and call front() on lists that may be empty.
    ASSERT_FALSE(HasFatalFailure());
    const auto mesh = document.stereoMeshes().front()->getStereoMesh();
    const auto dense = document.stereoPointClouds().front()->getStereoPointCloud();
    // These counts are what the readers below must find again; they are held as long to match what
    // std::stol returns.
    const long vertices = long(mesh->getNumVertices());
    const long triangles = long(mesh->getNumTriangles());
    const long points = long(dense->getAllPositions().cols());
    const std::string out = temp.path().toStdString() + "/";

    // The OBJ is requested as "m.x.obj" but is looked for as "m.obj" below, since its base name
    // ends at the first dot.
    const std::pair<MeshExportFormat, const char*> meshFormats[] = {
        {MeshExportFormat::Ply, "m.ply"},       {MeshExportFormat::Stl, "m.stl"},
        {MeshExportFormat::ObjMtl, "m.x.obj"},  {MeshExportFormat::Pdf3D, "m.pdf"},
        {MeshExportFormat::Universal3D, "m.u3d"}, {MeshExportFormat::Collada, "m.dae"}};
    for (const auto& [format, name] : meshFormats) {
        MeshExportRequest request;
        request.fileName = QString::fromStdString(out + name);
        request.mesh = mesh;
        request.format = format;
        request.tempPath = temp.path() + "/";
        request.comment = "ring";
        const ExportSummary summary = ModelExportJobs::runMeshExport(request, nullptr);
        // Not fatal, so one failing format does not hide the results of the others.
        EXPECT_TRUE(summary.succeeded()) << name << ": " << summary.message();
    }
    const std::pair<PointCloudExportFormat, const char*> cloudFormats[] = {
        {PointCloudExportFormat::Ply, "c.ply"}, {PointCloudExportFormat::Pts, "c.pts"},
        {PointCloudExportFormat::Ptx, "c.ptx"}, {PointCloudExportFormat::Xyz, "c.xyz"},
        {PointCloudExportFormat::Txt, "c.txt"}, {PointCloudExportFormat::Las, "c.las"},
        {PointCloudExportFormat::E57, "c.e57"}};
    for (const auto& [format, name] : cloudFormats) {
        const ExportSummary summary = ExportTest::exportCloud(dense, out + name, format, false, true);
        EXPECT_TRUE(summary.succeeded()) << name << ": " << summary.message();
    }

    int status = 0;
    const std::string python = VeskTest::open3dPython();
    // Without a Python that has Open3D this block is left out, and the checks after it still run.
    if (!python.empty()) {
        // The script prints a line starting with "@@" for each file, with its name and counts. The
        // temporary stream is closed at the end of the statement, before Python opens the file.
        std::ofstream(out + "check.py") << R"(
import sys, open3d as o3d, numpy as np
d = sys.argv[1]
for name in ['m.ply', 'm.stl', 'm.obj']:
    m = o3d.io.read_triangle_mesh(d + name)
    print('@@', name, len(m.vertices), len(m.triangles))
for name in ['c.ply', 'c.pts', 'c.xyz']:
    print('@@', name, len(o3d.io.read_point_cloud(d + name).points), 0)
)";
        const std::string log = VeskTest::runCommand(python + " '" + out + "check.py' '" + out + "'", status);
        ASSERT_EQ(status, 0) << log;
        std::istringstream lines(log);
        int seen = 0;
        for (std::string line; std::getline(lines, line);) {
            // Skips whatever else Python or Open3D prints among the results.
            if (line.rfind("@@ ", 0) != 0)
                continue;
            std::istringstream fields(line.substr(3));
            std::string name;
            long v = 0, t = 0;
            fields >> name >> v >> t;
            if (name[0] == 'm') {
                EXPECT_EQ(t, triangles) << name;
                // The triangle count holds for all three mesh formats, but the vertex count is
                // compared for PLY alone: STL has no shared vertices, and an OBJ reader may split
                // them.
                if (name == "m.ply") {
                    EXPECT_EQ(v, vertices) << name;
                }
            } else {
                EXPECT_EQ(v, points) << name;
            }
            ++seen;
        }
        // Three meshes and three clouds; a file whose line is missing would otherwise pass
        // unnoticed.
        EXPECT_EQ(seen, 6) << log;
    }
    const std::string assimp = VeskTest::runCommand("assimp info '" + out + "m.dae'", status);
    // The check is left out when the shell reports the command as not found. Any other failure
    // goes in and ends at the assertion on "Faces:".
    if (status == 0 || assimp.find("not found") == std::string::npos) {
        const std::size_t at = assimp.find("Faces:");
        ASSERT_NE(at, std::string::npos) << assimp;
        // "Faces:" is six characters long, and std::stol skips the blanks before the number.
        EXPECT_EQ(std::stol(assimp.substr(at + 6)), triangles) << assimp;
    }
    const std::string pdf = VeskTest::runCommand("pdfinfo '" + out + "m.pdf'", status);
    // Unlike the assimp check, this one has no way round it: pdfinfo must be installed for the
    // test to pass.
    EXPECT_EQ(status, 0) << pdf;
    const std::size_t pages = pdf.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << pdf;
    EXPECT_EQ(std::stol(pdf.substr(pages + 6)), 1) << pdf;
    EXPECT_NE(pdf.find("(A4)"), std::string::npos) << pdf;
    std::ifstream u3d(out + "m.u3d", std::ios::binary);
    char magic[4] = {};
    u3d.read(magic, 4);
    // The length 4 is given so that the zero byte after "U3D" belongs to the string compared.
    EXPECT_EQ(std::string(magic, 4), std::string("U3D\0", 4));
    // The cloud formats the Open3D script does not open are read back with the project's own
    // reader.
    for (const char* name : {"c.ptx", "c.txt", "c.las", "c.e57"})
        EXPECT_EQ(readBack(out + name).cols(), points) << name;
}

} // namespace ModelExportJobsTest

namespace ModelExportJobsTest {

// Remeshing works on a copy to about the target count; a target of 3 or
// less leaves the mesh as it is. The copy keeps the mesh's colours, carried
// to its new vertices: an export does not colour it again from every photo.
TEST(ModelExportOnTheObjectRing, RemeshingReachesTheTargetOnACopy)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, true);
    // Stops here if the helper failed, before the document's first mesh is taken.
    ASSERT_FALSE(HasFatalFailure());
    const auto mesh = document.stereoMeshes().front()->getStereoMesh();
    const std::uint32_t before = mesh->getNumVertices();
    // The visibility is asserted first, so that the log check at the end is made on a mesh that
    // has it.
    ASSERT_TRUE(mesh->hasVisibility());
    // Set up before the exports, because the final check looks for a message they must not write.
    VeskTest::LogCapture log;
    // The target of 3000 may be missed by a fifth either way, 2400 to 3600. For the target of 3
    // both bounds are the original count, so the mesh must be written unchanged. The u suffixes
    // give both tuples the same type, which the list needs.
    for (const auto& [target, lo, hi] :
         {std::tuple{3000, 2400u, 3600u}, std::tuple{3, before, before}}) {
        MeshExportRequest request;
        request.fileName = temp.path() + QStringLiteral("/r%1.ply").arg(target);
        request.mesh = mesh;
        request.remesh = true;
        request.remeshTarget = target;
        const ExportSummary summary = ModelExportJobs::runMeshExport(request, nullptr);
        ASSERT_TRUE(summary.succeeded()) << summary.message();
        // Counted from the written file and not from the mesh in memory, which has to stay as it
        // was.
        const Eigen::Index written = readBack(request.fileName.toStdString()).cols();
        EXPECT_GE(written, Eigen::Index(lo)) << target;
        EXPECT_LE(written, Eigen::Index(hi)) << target;
    }
    // The remeshing ran on a copy if the project's mesh still has its old vertex count after both
    // exports.
    EXPECT_EQ(mesh->getNumVertices(), before);
    EXPECT_FALSE(log.contains("Computing colors")) << log.text();
}

} // namespace ModelExportJobsTest
