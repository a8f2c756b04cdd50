// The sample job's model against its scene's truth: reads the project the
// batch host wrote and the rendered scene, aligns the project's cameras on
// the true ones (a similarity on the centres), and prints
//   accuracy: the share of the textured mesh's area within the tolerance of
//             the true surfaces (mesh.ply);
//   coverage: the share of the true object's area (object.ply) that two
//             photographs see and that lies within the tolerance of the mesh;
//   PSNR:     every sixth view held out: the mesh textured again without
//             that photo, rendered through the project's camera and
//             compared with the photo, on the object.
// It also prints those distances in rings around the scene's vertical axis,
// for the mesh, the dense cloud and the object's seen area, the share of
// the seen area within four tolerances of a dense point (holes in the cloud
// rather than in the mesh), and with
// --parts FILE (tools/scenes/scene-parts: a name and a triangle count per
// part, in object.ply's order) the coverage of each part, and the image
// positions that more than one sparse point observes (a goal: none).
// The tolerance is 0.25 % of the object's size (its bounding box's longest
// side). Exit status 0 when the figures reach the goals given
//   vesk-sample-figures PROJECT SCENE_FOLDER [ACCURACY COVERAGE PSNR] [--parts FILE]
// (shares in per cent, PSNR in dB), 1 when not, 2 when a file does not read.
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "ProjectToScene.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "TextureSceneRender.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "support/SceneRender.h"
#include "support/SyntheticDataset.h"

namespace {

Eigen::Vector3d corner(const Eigen::MatrixXd& v, const std::vector<std::uint32_t>& t, std::size_t f, int k)
{
    return v.col(t[3 * f + std::size_t(k)]);
}

// `count` points uniform over the area of the triangles, with their
// triangles' unit normals and, when given, their triangles.
void sampleSurface(const Eigen::MatrixXd& v, const std::vector<std::uint32_t>& t, int count,
                   VeskTest::SyntheticRandom& random, std::vector<Eigen::Vector3d>& points,
                   std::vector<Eigen::Vector3d>& normals, std::vector<std::size_t>* triangles = nullptr)
{
    const std::size_t faces = t.size() / 3;
    std::vector<double> cumulative(faces);
    double total = 0.0;
    for (std::size_t f = 0; f < faces; ++f) {
        total += 0.5 * (corner(v, t, f, 1) - corner(v, t, f, 0)).cross(corner(v, t, f, 2) - corner(v, t, f, 0)).norm();
        cumulative[f] = total;
    }
    for (int i = 0; i < count && faces; ++i) {
        const std::size_t f = std::min<std::size_t>(
            std::lower_bound(cumulative.begin(), cumulative.end(), random.uniform() * total) - cumulative.begin(),
            faces - 1);
        double a = random.uniform(), b = random.uniform();
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const Eigen::Vector3d A = corner(v, t, f, 0), B = corner(v, t, f, 1), C = corner(v, t, f, 2);
        points.push_back(A + a * (B - A) + b * (C - A));
        normals.push_back((B - A).cross(C - A).normalized());
        if (triangles)
            triangles->push_back(f);
    }
}

// Distances to the true surfaces in rings of the distance from the scene's
// vertical axis: the share within the tolerance and the median, per ring,
// to show where a figure is lost.
void printRings(const char* what, const std::vector<Eigen::Vector3d>& points, const std::vector<double>& distances,
                double tolerance)
{
    static const double edges[] = {0.0, 0.7, 1.1, 1.6, 2.4, 1e9};
    std::printf("  %s by distance from the axis:", what);
    for (int ring = 0; ring + 1 < int(std::size(edges)); ++ring) {
        std::vector<double> in;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double r = points[i].head<2>().norm();
            if (r >= edges[ring] && r < edges[ring + 1])
                in.push_back(distances[i]);
        }
        if (in.empty())
            continue;
        std::sort(in.begin(), in.end());
        const double within = double(std::upper_bound(in.begin(), in.end(), tolerance) - in.begin());
        std::printf(" [%.1f, %.1f) m: %.1f %% of it, %.1f %% within, median %.2f mm;", edges[ring],
                    std::min(edges[ring + 1], 99.0), 100.0 * double(in.size()) / double(points.size()),
                    100.0 * within / double(in.size()), 1000.0 * in[in.size() / 2]);
    }
    std::printf("\n");
}

struct Part {
    std::string name;
    std::size_t firstTriangle = 0, triangles = 0;
    long seen = 0, covered = 0, reached = 0;
};

// The parts file's lines, "name triangles"; false when it does not read or
// its counts do not add up to the object's triangles.
bool readParts(const char* path, std::size_t objectTriangles, std::vector<Part>& parts)
{
    std::ifstream in(path);
    Part part;
    std::size_t next = 0;
    while (in >> part.name >> part.triangles) {
        part.firstTriangle = next;
        next += part.triangles;
        parts.push_back(part);
    }
    return in.eof() && !parts.empty() && next == objectTriangles;
}

std::vector<std::uint32_t> cornersOf(const Eigen::MatrixXi& faces)
{
    std::vector<std::uint32_t> out;
    for (Eigen::Index f = 0; f < faces.cols(); ++f)
        for (int k = 0; k < 3; ++k)
            out.push_back(static_cast<std::uint32_t>(faces(k, f)));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::setlocale(LC_ALL, "C");
    VeskCore::InitTerm::executeInitializers();
    const char* partsPath = nullptr;
    if (argc >= 5 && std::string(argv[argc - 2]) == "--parts") {
        partsPath = argv[argc - 1];
        argc -= 2;
    }
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr,
                     "usage: vesk-sample-figures PROJECT SCENE_FOLDER [ACCURACY COVERAGE PSNR] [--parts FILE]\n");
        return 2;
    }
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[2], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    PlyFileReader all, object;
    if (!all.read(scene.meshPath) || !object.read(scene.objectMeshPath)) {
        std::fprintf(stderr, "the scene's meshes do not read\n");
        return 2;
    }
    std::vector<Part> parts;
    if (partsPath && !readParts(partsPath, std::size_t(object.getFaces().cols()), parts)) {
        std::fprintf(stderr, "the parts file %s does not read or does not count the object's %ld triangles\n",
                     partsPath, long(object.getFaces().cols()));
        return 2;
    }

    const ApplicationContext context;
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(QString::fromLocal8Bit(argv[1]), false, context);
    if (!loader.load(stream) || !loader.serializer()) {
        std::fprintf(stderr, "the project %s does not read\n", argv[1]);
        return 2;
    }
    delete stream;
    WorkspaceSerializer& root = *loader.serializer();
    // The geometry the project delivers: its textured mesh's, else its mesh's.
    const bool hasTextured =
        !root.stereoTexturedMeshes().isEmpty() && root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
    const bool hasMesh = !root.stereoMeshes().isEmpty() && root.stereoMeshes().front()->getStereoMesh();
    if (!hasTextured && !hasMesh) {
        std::fprintf(stderr, "the project holds no mesh\n");
        return 2;
    }
    Eigen::MatrixXd meshVertices;
    std::vector<std::uint32_t> meshCorners;
    if (hasTextured) {
        const VeskBramor::StereoTexturedMesh& textured = *root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        meshVertices = textured.mVertices.topRows(3);
        meshCorners.assign(textured.mTriangles.data(), textured.mTriangles.data() + textured.mTriangles.rows());
    } else {
        const VeskBramor::StereoMesh& mesh = *root.stereoMeshes().front()->getStereoMesh();
        meshVertices = mesh.vertices();
        meshCorners.assign(mesh.triangles().data(), mesh.triangles().data() + mesh.triangles().rows());
    }

    // The similarity from the project's frame to the scene's, on the centres
    // of the oriented cameras.
    const VeskTest::SceneAlignment alignment = VeskTest::projectToScene(root, scene);
    if (!alignment.fitted) {
        std::fprintf(stderr, "%zu oriented cameras: too few to align\n", alignment.cameras);
        return 1;
    }
    const Eigen::Matrix4d& T = alignment.T;
    const double residual = alignment.largestCentreError;
    for (Eigen::Index v = 0; v < meshVertices.cols(); ++v)
        meshVertices.col(v) = T.topLeftCorner<3, 3>() * meshVertices.col(v) + T.block<3, 1>(0, 3);

    const Eigen::MatrixXd& objectVertices = object.getVertices();
    const double size = (objectVertices.rowwise().maxCoeff() - objectVertices.rowwise().minCoeff()).maxCoeff();
    const double tolerance = 0.0025 * size;
    VeskTest::SyntheticRandom random(23);

    // Accuracy: the mesh's area near the true surfaces.
    const VeskTest::SurfaceDistance toTruth(all.getVertices().cast<float>(), all.getFaces().cast<std::uint32_t>());
    std::vector<Eigen::Vector3d> onMesh, unused;
    sampleSurface(meshVertices, meshCorners, 100000, random, onMesh, unused);
    std::vector<double> distances;
    for (const Eigen::Vector3d& x : onMesh)
        distances.push_back(toTruth(x));
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    const double accuracy =
        100.0 * double(std::upper_bound(sorted.begin(), sorted.end(), tolerance) - sorted.begin()) /
        double(std::max<std::size_t>(sorted.size(), 1));
    printRings("mesh's area", onMesh, distances, tolerance);
    // The dense cloud's main points, in the scene's frame; all its points
    // (main and densification) for the cloud's reach below.
    Eigen::Matrix3Xd densePoints(3, 0);
    if (!root.stereoPointClouds().isEmpty() && root.stereoPointClouds().front()->getStereoPointCloud()) {
        const VeskBramor::StereoPointCloud& dense = *root.stereoPointClouds().front()->getStereoPointCloud();
        std::vector<Eigen::Vector3d> points;
        std::vector<double> toSurface;
        for (Eigen::Index i = 0; i < dense.positions().cols(); ++i) {
            points.push_back(T.topLeftCorner<3, 3>() * dense.positions().col(i) + T.block<3, 1>(0, 3));
            toSurface.push_back(toTruth(points.back()));
        }
        printRings("dense points", points, toSurface, tolerance);
        const auto& extra = dense.densificationPositions();
        densePoints.resize(3, Eigen::Index(points.size()) + extra.cols());
        for (std::size_t i = 0; i < points.size(); ++i)
            densePoints.col(Eigen::Index(i)) = points[i];
        for (Eigen::Index i = 0; i < extra.cols(); ++i)
            densePoints.col(Eigen::Index(points.size()) + i) = T.topLeftCorner<3, 3>() * extra.col(i) + T.block<3, 1>(0, 3);
    }
    const VeskCore::NFKdTree<double, 3> denseTree(densePoints);
    // Whether a dense point lies within four tolerances of x (the cloud's
    // points are sparser than the tolerance): where none does, the hole is
    // in the cloud, not only in the mesh.
    const double reach = 4.0 * tolerance;
    const auto reached = [&](const Eigen::Vector3d& x) {
        std::vector<double> d(1);
        std::vector<std::size_t> i(1);
        return VeskCore::computeKNN(denseTree, x.data(), d, i, 1, 0.0f, true) == 1 && d[0] <= reach * reach;
    };

    // Coverage: the object's area that two photographs see, near the mesh.
    std::vector<VeskTest::SceneRender> depths;
    for (const VeskTest::SceneCamera& c : scene.cameras)
        depths.emplace_back(c, scene.width, scene.height, all.getVertices(), all.getFaces());
    const VeskTest::Triangles meshFaces = Eigen::Map<const VeskTest::Triangles>(
        meshCorners.data(), 3, Eigen::Index(meshCorners.size() / 3));
    const VeskTest::SurfaceDistance toMesh(meshVertices.cast<float>(), meshFaces);
    std::vector<Eigen::Vector3d> onObject, normals;
    std::vector<std::size_t> objectTriangles;
    sampleSurface(objectVertices, cornersOf(object.getFaces()), 100000, random, onObject, normals,
                  &objectTriangles);
    long seen = 0, covered = 0, cloudReached = 0;
    std::vector<Eigen::Vector3d> seenPoints;
    std::vector<double> toOwnMesh;
    for (std::size_t i = 0; i < onObject.size(); ++i) {
        int views = 0;
        for (std::size_t c = 0; c < scene.cameras.size() && views < 2; ++c) {
            const VeskTest::SceneCamera& camera = scene.cameras[c];
            if ((camera.centre() - onObject[i]).normalized().dot(normals[i]) < 0.2)
                continue;
            const double depth = camera.depth(onObject[i]);
            const double nearest = depths[c].at(camera.project(onObject[i], false));
            views += depth > 0 && nearest > 0 && depth <= nearest + 0.004 * depth;
        }
        if (views < 2)
            continue;
        ++seen;
        seenPoints.push_back(onObject[i]);
        toOwnMesh.push_back(toMesh(onObject[i]));
        covered += toOwnMesh.back() <= tolerance;
        const bool inCloud = reached(onObject[i]);
        cloudReached += inCloud;
        for (Part& part : parts)
            if (objectTriangles[i] >= part.firstTriangle && objectTriangles[i] < part.firstTriangle + part.triangles) {
                ++part.seen;
                part.covered += toOwnMesh.back() <= tolerance;
                part.reached += inCloud;
            }
    }
    const double coverage = 100.0 * double(covered) / double(std::max<long>(seen, 1));
    printRings("object's seen area", seenPoints, toOwnMesh, tolerance);
    std::printf("  object's seen area within %.1f mm of a dense point: %.1f %%\n", 1000.0 * reach,
                100.0 * double(cloudReached) / double(std::max<long>(seen, 1)));
    // Per part: its share of the seen area, the share of it covered, what
    // its gap costs the coverage, and the share the dense cloud reaches.
    for (const Part& part : parts)
        if (part.seen)
            std::printf("  %s: %.1f %% of the seen area, %.1f %% of it covered (%.1f points of coverage missed), "
                        "%.1f %% of it near the dense cloud\n",
                        part.name.c_str(), 100.0 * double(part.seen) / double(std::max<long>(seen, 1)),
                        100.0 * double(part.covered) / double(part.seen),
                        100.0 * double(part.seen - part.covered) / double(std::max<long>(seen, 1)),
                        100.0 * double(part.reached) / double(part.seen));

    // Held-out views: the project's mesh textured again as the project's
    // texture was made (its recorded Texture settings) from every oriented
    // camera but one, then rendered through that camera (its refined
    // calibration, in the project's frame, so that what the alignment leaves
    // does not count) and compared with its photograph.
    std::vector<double> psnr;
    if (hasTextured && hasMesh) {
        const VeskBramor::StereoMesh& mesh = *root.stereoMeshes().front()->getStereoMesh();
        VeskCore::SettingsXml settings;
        for (const ElementProperty& property : root.stereoTexturedMeshes().front()->getProperties())
            if (property.first != "ElapsedTime" && property.first != "AppId" && property.first != "Date" &&
                property.first != "Log")
                settings.setValue("Texture", property.first, property.second);
        const QTemporaryDir temp;
        settings.setValue("Workspace", "TempPath", (temp.path() + "/").toStdString());
        std::map<std::string, VeskCore::Pointer0<DozuViD::Camera>> own;
        for (const auto& element : root.cameras())
            if (element->getCamera() && element->getCamera()->isOriented())
                own[element->getCamera()->getName()] = element->getCamera();
        VeskTest::RenderedScene projected = scene;
        for (VeskTest::SceneCamera& c : projected.cameras)
            if (own.count(c.name)) {
                const DozuViD::Camera& camera = *own[c.name];
                c.K = Eigen::Matrix3d(camera.getCalibration()->getK());
                c.R = Eigen::Matrix3d(camera.getRotation());
                c.t = -c.R * Eigen::Vector3d(camera.getCenter().head<3>());
            }
        for (std::size_t view = 3; view < scene.cameras.size(); view += 6) {
            const std::string& name = scene.cameras[view].name;
            if (!own.count(name))
                continue;
            VeskBramor::StereoTexturedMesh::CameraList others;
            for (const auto& [otherName, camera] : own)
                if (otherName != name)
                    others.push_back(camera);
            std::atomic<bool> abort{false}, pause{false};
            const VeskBramor::StereoTexturedMesh textured(mesh, others, &settings, &abort, &pause, nullptr);
            const TextureTest::ViewComparison c = TextureTest::compareWithPhoto(projected, int(view), textured);
            std::printf("  %s held out: PSNR %.2f dB over %ld pixels\n", name.c_str(), c.psnr, c.pixels);
            psnr.push_back(c.pixels > 1000 ? c.psnr : 0.0);
        }
    }
    const double worstPsnr = psnr.empty() ? 0.0 : *std::min_element(psnr.begin(), psnr.end());

    // One image position of a photograph is one feature: it belongs to one
    // point of the sparse cloud.
    std::size_t shared = 0;
    if (!root.pointClouds().isEmpty() && root.pointClouds().front()->getPointCloud()) {
        std::map<std::tuple<const DozuViD::Camera*, double, double>, int> seen;
        for (const DozuViD::Point* point : root.pointClouds().front()->getPointCloud()->getPoints())
            if (point)
                for (const auto& [camera, x] : point->getObservations())
                    if (x.size() >= 2 && ++seen[{camera, x(0), x(1)}] == 2)
                        ++shared;
    }

    std::printf("mesh: %u triangles, %zu cameras aligned (largest centre error %.2f mm); tolerance %.2f mm (0.25 %% "
                "of %.3f m)\n",
                unsigned(meshCorners.size() / 3), alignment.cameras, 1000.0 * residual, 1000.0 * tolerance, size);
    std::printf("accuracy: %.1f %% of the mesh's area within the tolerance (distance median %.2f mm, 90th "
                "percentile %.2f mm)\n",
                accuracy, 1000.0 * sorted[sorted.size() / 2], 1000.0 * sorted[sorted.size() * 90 / 100]);
    std::printf("coverage: %.1f %% of the object's seen area within the tolerance of the mesh\n", coverage);
    std::printf("PSNR: worst view %.2f dB\n", worstPsnr);
    std::printf("sparse cloud: %zu image positions in more than one point\n", shared);
    if (argc == 6)
        return accuracy >= std::atof(argv[3]) && coverage >= std::atof(argv[4]) && worstPsnr >= std::atof(argv[5]) &&
                       shared == 0
                   ? 0
                   : 1;
    return 0;
}
