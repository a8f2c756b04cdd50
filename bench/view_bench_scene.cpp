// Writes the scene of the 3-D view's benchmark (bench/view.cmake) into a
// folder: a dense cloud of 10 M points (1 M regular points on a terrain of
// 100 m x 100 m, each with nine densification points around it, stored
// level by level so that every chunk covers the whole terrain) and a
// textured mesh of about 1 M triangles on the terrain beside it.
//   cloud.cvn   the dense cloud alone
//   cloud-regular.cvn  the same points as cloud.ply, every one a regular
//               point: the whole cloud is the base display while moving
//   scene.cvn   the dense cloud and the textured mesh
//   mesh.cvn    the textured mesh alone
//   cloud.ply   the same 10 M points (binary, x y z and colour) for the peers
//   mesh.obj    the same mesh with mesh.mtl and mesh.png, and as mesh.ply
// Usage: view_bench_scene FOLDER [regular points per side] [mesh vertices per side]
// With --textured-ply NAME.cvn it writes a batch job's textured mesh as
// NAME-textured.ply (with its texture, NAME-textured.png) beside the
// project instead: the form meshlab reads (its OBJ reader of Debian 12
// stops on an assertion).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>

#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskIO/MeshWriter.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

double terrainHeight(double x, double y)
{
    return 3.0 * std::sin(x / 9.0) * std::cos(y / 13.0) + 0.02 * x;
}

// A saturated colour that runs through the hues across the terrain.
void terrainColour(double x, double y, std::uint8_t* rgb)
{
    const double h = std::fmod((x + 0.6 * y) / 40.0, 1.0) * 6.0;
    const int sector = int(h);
    const double f = h - sector;
    const double up = 255.0 * f, down = 255.0 * (1.0 - f);
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = 255; g = up; break;
    case 1: r = down; g = 255; break;
    case 2: g = 255; b = up; break;
    case 3: g = down; b = 255; break;
    case 4: r = up; b = 255; break;
    default: r = 255; b = down; break;
    }
    rgb[0] = std::uint8_t(r);
    rgb[1] = std::uint8_t(g);
    rgb[2] = std::uint8_t(b);
}

VeskCore::Pointer0<VeskBramor::StereoPointCloud> makeCloud(long side)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName("Dense Point Cloud");
    const long regular = side * side;
    const double step = 100.0 / double(side);
    cloud->positions().resize(3, regular);
    cloud->normals().resize(3, regular);
    cloud->colors().resize(3, regular);
    for (long j = 0; j < side; ++j)
        for (long i = 0; i < side; ++i) {
            const long k = j * side + i;
            // A small deterministic jitter keeps the grid from aliasing.
            const double x = (double(i) + 0.5 + 0.2 * std::sin(double(k) * 12.9898)) * step;
            const double y = (double(j) + 0.5 + 0.2 * std::cos(double(k) * 78.233)) * step;
            cloud->positions().col(k) << x, y, terrainHeight(x, y);
            cloud->normals().col(k) << 0.f, 0.f, 1.f;
            terrainColour(x, y, &cloud->colors()(0, k));
        }
    // Nine densification points per regular point, one level per offset.
    const long levels = 9;
    cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
    cloud->densificationPositions().resize(3, regular * levels);
    cloud->densificationColors().resize(3, regular * levels);
    cloud->densificationParents().resize(std::size_t(regular * levels));
    for (long level = 0; level < levels; ++level) {
        const double dx = (double(level % 3) - 1.0) * step / 3.0 + step / 6.0;
        const double dy = (double(level / 3) - 1.0) * step / 3.0 + step / 6.0;
        for (long k = 0; k < regular; ++k) {
            const long d = level * regular + k;
            const double x = cloud->positions()(0, k) + dx, y = cloud->positions()(1, k) + dy;
            cloud->densificationPositions().setCol(d, Eigen::Vector3d(x, y, terrainHeight(x, y)));
            terrainColour(x, y, &cloud->densificationColors()(0, d));
            cloud->densificationParents()[std::size_t(d)] = std::int32_t(k);
        }
    }
    return cloud;
}

// A grid of side x side vertices over 100 m x 100 m beside the cloud, with
// a procedural atlas of texels x texels.
VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> makeMesh(long side, std::uint32_t texels)
{
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
    mesh->setName("Textured Mesh");
    mesh->mVertices.resize(3, side * side);
    mesh->mTexCoords.resize(2, side * side);
    for (long j = 0; j < side; ++j)
        for (long i = 0; i < side; ++i) {
            const long k = j * side + i;
            const double u = double(i) / double(side - 1), v = double(j) / double(side - 1);
            const double x = 110.0 + 100.0 * u, y = 100.0 * v;
            mesh->mVertices.col(k) << x, y, terrainHeight(x, y);
            mesh->mTexCoords.col(k) << float((u * (texels - 1) + 0.5) / texels), float((v * (texels - 1) + 0.5) / texels);
        }
    mesh->mTriangles.resize(6 * (side - 1) * (side - 1));
    long t = 0;
    for (long j = 0; j + 1 < side; ++j)
        for (long i = 0; i + 1 < side; ++i) {
            const std::uint32_t a = std::uint32_t(j * side + i), b = a + 1, c = a + std::uint32_t(side) + 1,
                                d = a + std::uint32_t(side);
            mesh->mTriangles.segment<6>(t) << a, b, c, a, c, d;
            t += 6;
        }
    mesh->computeNormals();
    mesh->mTextureWidth = texels;
    mesh->mTextureHeight = texels;
    mesh->mTexture.resize(std::size_t(texels) * texels);
    for (std::uint32_t y = 0; y < texels; ++y)
        for (std::uint32_t x = 0; x < texels; ++x) {
            std::uint8_t rgb[3];
            terrainColour(110.0 + 100.0 * x / texels, 100.0 * y / texels, rgb);
            // A checker of 64 texels darkens every other square.
            const bool dark = ((x / 64) + (y / 64)) % 2 == 1;
            for (std::uint8_t& c : rgb)
                c = dark ? std::uint8_t(c * 3 / 5) : c;
            mesh->mTexture[std::size_t(y) * texels + x] =
                0xFF000000u + std::uint32_t(rgb[0]) * 65536u + std::uint32_t(rgb[1]) * 256u + rgb[2];
        }
    return mesh;
}

// The cloud's points in cloud.ply's order (regular points, then each
// densification level), every one a regular point.
VeskCore::Pointer0<VeskBramor::StereoPointCloud> allRegular(const VeskBramor::StereoPointCloud& cloud)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> regular(new VeskBramor::StereoPointCloud);
    regular->setName("Dense Point Cloud");
    regular->positions() = cloud.getAllPositions();
    regular->normals() = cloud.getAllNormals();
    regular->colors() = cloud.getAllColors();
    return regular;
}

bool writePly(const VeskBramor::StereoPointCloud& cloud, const std::string& path)
{
    const long r = cloud.positions().cols(), d = cloud.densificationPositions().cols();
    Eigen::MatrixXd vertices(3, r + d);
    VeskIO::MeshWriter::ByteMatrix colours(3, r + d);
    vertices.leftCols(r) = cloud.positions();
    vertices.rightCols(d) = cloud.densificationPositions().toMatrix();
    colours.leftCols(r) = cloud.colors();
    colours.rightCols(d) = cloud.densificationColors();
    VeskIO::MeshWriter writer(false);
    writer.setVertices(vertices);
    writer.setColors(colours);
    return writer.writeToPly(path, true);
}

bool saveProject(const std::string& path, const WorkspaceStereoPointCloudPtr& cloud,
                 const WorkspaceStereoTexturedMeshPtr& mesh)
{
    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts);
    WorkspaceDocument document(context);
    if (cloud)
        addStereoPointCloud(document, cloud);
    if (mesh)
        addStereoTexturedMesh(document, mesh);
    const bool saved = document.save(QString::fromStdString(path), true, false).ok;
    document.cleanup();
    return saved;
}

// Whether the project's dense cloud holds these points as regular points
// (none a densification point), in this order.
bool holdsAsRegular(const std::string& path, const VeskBramor::StereoPointCloud& points)
{
    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts);
    WorkspaceDocument document(context);
    bool same = false;
    if (document.load(QString::fromStdString(path), true) && document.stereoPointClouds().size() == 1) {
        const auto cloud = document.stereoPointClouds().front()->getStereoPointCloud();
        same = cloud && cloud->getNumDensificationPoints() == 0 && cloud->positions() == points.positions() &&
               cloud->colors() == points.colors();
    }
    document.cleanup();
    if (!same)
        std::fprintf(stderr, "%s does not hold the cloud's points as regular points\n", path.c_str());
    return same;
}

// The project's first textured mesh as NAME-textured.ply beside it.
int writeTexturedPly(const std::filesystem::path& project)
{
    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts);
    WorkspaceDocument document(context);
    if (!document.load(QString::fromStdString(project.string()), true)) {
        std::fprintf(stderr, "cannot open %s\n", project.string().c_str());
        return 1;
    }
    const auto meshes = document.stereoTexturedMeshes();
    const auto mesh = meshes.isEmpty() || !meshes.front() ? VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>()
                                                           : meshes.front()->getStereoTexturedMesh();
    if (!mesh) {
        std::fprintf(stderr, "%s holds no textured mesh\n", project.string().c_str());
        return 1;
    }
    const std::string name = project.stem().string() + "-textured";
    const bool ok = mesh->exportPLY(project.parent_path().string(), name, true, true);
    std::printf("%s %s\n", (project.parent_path() / (name + ".ply")).string().c_str(), ok ? "written" : "FAILED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--textured-ply") {
        QCoreApplication application(argc, argv);
        VeskCore::InitTerm::executeInitializers();
        const int status = writeTexturedPly(std::filesystem::absolute(argv[2]));
        VeskCore::InitTerm::executeTerminators();
        return status;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [regular points per side] [mesh vertices per side]\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    VeskCore::InitTerm::executeInitializers();
    const std::filesystem::path folder(argv[1]);
    const long cloudSide = argc > 2 ? std::atol(argv[2]) : 1000;
    const long meshSide = argc > 3 ? std::atol(argv[3]) : 708;
    std::filesystem::create_directories(folder);

    const auto cloud = makeCloud(cloudSide);
    const auto mesh = makeMesh(meshSide, 4096);
    std::printf("dense cloud: %ld regular + %ld densification points; mesh: %u vertices, %u triangles\n",
                long(cloud->positions().cols()), long(cloud->densificationPositions().cols()),
                mesh->getNumVertices(), mesh->getNumTriangles());
    WorkspaceStereoPointCloudPtr cloudElement(new WorkspaceStereoPointCloud(cloud));
    cloudElement->setName("Dense Point Cloud");
    WorkspaceStereoTexturedMeshPtr meshElement(new WorkspaceStereoTexturedMesh(mesh));
    meshElement->setName("Textured Mesh");

    bool ok = saveProject((folder / "cloud.cvn").string(), cloudElement, WorkspaceStereoTexturedMeshPtr());
    ok = saveProject((folder / "scene.cvn").string(), cloudElement, meshElement) && ok;
    ok = saveProject((folder / "mesh.cvn").string(), WorkspaceStereoPointCloudPtr(), meshElement) && ok;
    {
        const auto points = allRegular(*cloud);
        WorkspaceStereoPointCloudPtr regular(new WorkspaceStereoPointCloud(points));
        regular->setName("Dense Point Cloud");
        const std::string path = (folder / "cloud-regular.cvn").string();
        ok = saveProject(path, regular, WorkspaceStereoTexturedMeshPtr()) && holdsAsRegular(path, *points) && ok;
    }
    ok = writePly(*cloud, (folder / "cloud.ply").string()) && ok;
    ok = mesh->exportOBJ(folder.string(), "mesh", true) && ok;
    ok = mesh->exportPLY(folder.string(), "mesh", true, true) && ok;
    VeskCore::InitTerm::executeTerminators();
    std::printf("%s\n", ok ? "written" : "FAILED");
    return ok ? 0 : 1;
}
