// Where the sample job's coverage is lost: reads the project the batch host
// wrote, meshes its dense cloud again stage by stage with the sample's
// surface settings (the Close Range default preset as the small-photo
// policy adapts it) and prints, for each stage's surface, the share of the
// object's seen area within the tolerance of it (total and per part) and
// the share of its area within the tolerance of the true surfaces:
//   the dense cloud (the seen area within one and four tolerances of a main point),
//   the Poisson surface untrimmed and trimmed, the dense mesh (long edges
//   trimmed, cropped), the refinement's first level alone and the refined
//   mesh, and the project's textured mesh;
// and per part the distances of the seen samples each surface misses (near
// misses against holes). --trim DEPTH trims the Poisson surface at that
// depth instead, --project-only measures the project's textured mesh alone;
// STAGES_LOG=FILE writes the engines' log there.
//   vesk-sample-stages PROJECT SCENE_FOLDER PRESET_FILE PARTS_FILE [--trim DEPTH] [--project-only]
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Math/OrientedBox.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "ProjectToScene.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "poisson-reconstruction/ScreenedPoissonDriver.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "support/SceneRender.h"
#include "support/SyntheticDataset.h"

namespace {

// A run of consecutive triangles in the object's mesh: indices first up to, but not including,
// first + triangles. Main derives first by summing the counts of the parts before it, so counts of
// 100 and 50 give firsts of 0 and 100.
struct Part {
    std::string name;
    std::size_t first = 0, triangles = 0;
};

// The object's seen area: samples that two photographs see.
struct SeenArea {
    // Positions in the scene's coordinates, not the project's.
    std::vector<Eigen::Vector3d> points;
    // Runs parallel to points: entry i is the index into Context::parts of the part that sample i
    // lies on.
    std::vector<int> parts;
};

// Draws count points spread evenly by area. Points, normals and faces grow in step, so entry i of
// each describes the same sample; results are appended, not replaced. With no triangles nothing is
// added.
void sampleTriangles(const Eigen::MatrixXd& v, const std::vector<std::uint32_t>& t, int count,
                     VeskTest::SyntheticRandom& random, std::vector<Eigen::Vector3d>& points,
                     std::vector<Eigen::Vector3d>& normals, std::vector<std::size_t>& faces)
{
    const std::size_t n = t.size() / 3;
    std::vector<double> cumulative(n);
    double total = 0.0;
    // The running sums of area turn a uniform draw into a choice weighted by area. With areas 1
    // and 3 the sums are 1 and 4, and a draw of 0.5 becomes 2, which lower_bound places in the
    // second triangle. A triangle of no area repeats the sum before it, so it is passed over.
    for (std::size_t f = 0; f < n; ++f) {
        const Eigen::Vector3d A = v.col(t[3 * f]), B = v.col(t[3 * f + 1]), C = v.col(t[3 * f + 2]);
        total += 0.5 * (B - A).cross(C - A).norm();
        cumulative[f] = total;
    }
    for (int i = 0; i < count && n; ++i) {
        // The cap at n - 1 keeps the index valid should the draw land beyond the last sum.
        const std::size_t f = std::min<std::size_t>(
            std::lower_bound(cumulative.begin(), cumulative.end(), random.uniform() * total) - cumulative.begin(),
            n - 1);
        double a = random.uniform(), b = random.uniform();
        // The pair (a, b) covers a parallelogram; its outer half is folded back into the triangle,
        // which keeps the spread even. For example 0.8 and 0.6 become 0.2 and 0.4.
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const Eigen::Vector3d A = v.col(t[3 * f]), B = v.col(t[3 * f + 1]), C = v.col(t[3 * f + 2]);
        points.push_back(A + a * (B - A) + b * (C - A));
        // The direction follows the order of the corners. The visibility test in main relies on it
        // pointing outwards.
        normals.push_back((B - A).cross(C - A).normalized());
        faces.push_back(f);
    }
}

// Flattens one face per column into three successive indices per triangle, the layout
// sampleTriangles and report take.
std::vector<std::uint32_t> corners(const Eigen::MatrixXi& faces)
{
    std::vector<std::uint32_t> out;
    for (Eigen::Index f = 0; f < faces.cols(); ++f)
        for (int k = 0; k < 3; ++k)
            out.push_back(std::uint32_t(faces(k, f)));
    return out;
}

// What main prepares once and report reads for every stage; it must be filled before the first
// report.
struct Context {
    // Maps project coordinates to scene coordinates. The surfaces to measure come in the former,
    // the seen samples and the true surfaces are in the latter.
    Eigen::Matrix4d T;
    // A distance in scene units.
    double tolerance = 0.0;
    SeenArea seen;
    std::vector<Part> parts;
    // Not owned: it points at a local of main, which has to outlive the calls of report.
    const VeskTest::SurfaceDistance* toTruth = nullptr;
};

// Measures one surface in both directions: from the seen samples to the mesh for coverage, and
// from samples on the mesh to the true surfaces for accuracy. The vertices are taken by value
// because they are moved into the scene's coordinates in place; callers pass them in project
// coordinates.
void report(const Context& c, const char* stage, Eigen::MatrixXd vertices, const std::vector<std::uint32_t>& t)
{
    for (Eigen::Index v = 0; v < vertices.cols(); ++v)
        vertices.col(v) = c.T.topLeftCorner<3, 3>() * vertices.col(v) + c.T.block<3, 1>(0, 3);
    const VeskTest::Triangles faces = Eigen::Map<const VeskTest::Triangles>(t.data(), 3, Eigen::Index(t.size() / 3));
    const VeskTest::SurfaceDistance toMesh(vertices.cast<float>(), faces);
    std::vector<long> partSeen(c.parts.size()), partCovered(c.parts.size());
    std::vector<std::vector<double>> missed(c.parts.size());
    long covered = 0;
    for (std::size_t i = 0; i < c.seen.points.size(); ++i) {
        const double d = toMesh(c.seen.points[i]);
        // Misses are kept in units of the tolerance, so each stored value is above 1: a distance
        // of 0.5 at a tolerance of 0.2 is stored as 2.5.
        const bool in = d <= c.tolerance;
        if (!in)
            missed[std::size_t(c.seen.parts[i])].push_back(d / c.tolerance);
        covered += in;
        ++partSeen[std::size_t(c.seen.parts[i])];
        partCovered[std::size_t(c.seen.parts[i])] += in;
    }
    // A generator with the same seed is made for each call, so a stage's accuracy does not depend
    // on which stages were reported before it.
    VeskTest::SyntheticRandom random(29);
    std::vector<Eigen::Vector3d> onMesh, normals;
    std::vector<std::size_t> unused;
    sampleTriangles(vertices, t, 50000, random, onMesh, normals, unused);
    // The truth here is the whole scene's mesh, not the object's alone, so a reconstructed surface
    // on the surroundings also counts as accurate.
    long near = 0;
    for (const Eigen::Vector3d& x : onMesh)
        near += (*c.toTruth)(x) <= c.tolerance;
    // The lower bound of 1 on the divisors makes an empty sample set print 0 instead of dividing
    // by zero.
    std::printf("%-22s coverage %5.1f %%  accuracy %5.1f %%  (%zu triangles)  parts:", stage,
                100.0 * double(covered) / double(std::max<std::size_t>(c.seen.points.size(), 1)),
                100.0 * double(near) / double(std::max<std::size_t>(onMesh.size(), 1)), t.size() / 3);
    for (std::size_t p = 0; p < c.parts.size(); ++p)
        std::printf(" %.1f", 100.0 * double(partCovered[p]) / double(std::max<long>(partSeen[p], 1)));
    std::printf("\n");
    for (std::size_t p = 0; p < c.parts.size(); ++p) {
            std::vector<double>& m = missed[p];
            // The quartiles are read by position in the sorted list, without interpolation: eight
            // misses give entries 2, 4 and 6, and a single miss gives entry 0 three times.
            std::sort(m.begin(), m.end());
            if (m.empty())
                continue;
            std::printf("   %s: %zu samples missed, their distances in tolerances: 25th %.1f, median %.1f, "
                        "75th %.1f\n",
                        c.parts[p].name.c_str(), m.size(), m[m.size() / 4], m[m.size() / 2], m[3 * m.size() / 4]);
        }
    std::fflush(stdout);
}

// The indices are already flat, three per triangle; only the type changes, to the one report
// takes.
std::vector<std::uint32_t> toCorners(const Eigen::VectorXi& triangles)
{
    return std::vector<std::uint32_t>(triangles.data(), triangles.data() + triangles.size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Set after the application object, since Qt takes up the environment's locale when it is
    // constructed on Unix. A locale with a decimal comma would change how atof reads the trim
    // depth and how printf writes the numbers.
    std::setlocale(LC_ALL, "C");
    VeskCore::InitTerm::executeInitializers();
    // Declared before the listener, which holds a pointer to it.
    std::ofstream logFile(std::getenv("STAGES_LOG") ? std::getenv("STAGES_LOG") : "/dev/null");
    VeskCore::LogListenerOStream listener(&logFile);
    VeskCore::Logger::instance().addListener(&listener, 0);
    bool projectOnly = false;
    const char* trim = nullptr;
    // The four positional arguments come first, so options start at index 5. An unknown option, or
    // --trim with no value after it, sets argc to 0, which ends this loop and leads to the usage
    // message below.
    for (int a = 5; a < argc; ++a) {
        if (std::string(argv[a]) == "--project-only")
            projectOnly = true;
        else if (std::string(argv[a]) == "--trim" && a + 1 < argc)
            trim = argv[++a];
        else
            argc = 0;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: vesk-sample-stages PROJECT SCENE_FOLDER PRESET_FILE PARTS_FILE [--trim DEPTH] "
                             "[--project-only]\n");
        return 2;
    }
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[2], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The whole scene's mesh serves as truth and as occluder; the object's mesh is the area whose
    // coverage is measured.
    PlyFileReader all, object;
    if (!all.read(scene.meshPath) || !object.read(scene.objectMeshPath)) {
        std::fprintf(stderr, "the scene's meshes do not read\n");
        return 2;
    }
    Context c;
    {
        std::ifstream in(argv[4]);
        Part part;
        std::size_t next = 0;
        // Each entry is a name without spaces and a triangle count. The entries have to follow the
        // order of the triangles in the object's mesh, because the ranges are built from the
        // counts alone.
        while (in >> part.name >> part.triangles) {
            part.first = next;
            next += part.triangles;
            c.parts.push_back(part);
        }
    }
    const ApplicationContext appContext;
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(QString::fromLocal8Bit(argv[1]), false, appContext);
    if (!loader.load(stream) || !loader.serializer()) {
        std::fprintf(stderr, "the project %s does not read\n", argv[1]);
        return 2;
    }
    // The loader receives the pointer by reference and may have set it; deleting a null pointer
    // does nothing.
    delete stream;
    WorkspaceSerializer& root = *loader.serializer();
    const VeskTest::SceneAlignment alignment = VeskTest::projectToScene(root, scene);
    if (!alignment.fitted) {
        std::fprintf(stderr, "%zu oriented cameras: too few to align\n", alignment.cameras);
        return 1;
    }
    c.T = alignment.T;
    const Eigen::MatrixXd& objectVertices = object.getVertices();
    // A quarter of a percent of the longest side of the object's bounding box: a side of 400 units
    // gives a tolerance of 1.
    c.tolerance = 0.0025 * (objectVertices.rowwise().maxCoeff() - objectVertices.rowwise().minCoeff()).maxCoeff();
    const VeskTest::SurfaceDistance toTruth(all.getVertices().cast<float>(), all.getFaces().cast<std::uint32_t>());
    c.toTruth = &toTruth;

    {
        // One depth image per camera, rendered from the whole scene so that the surroundings can
        // hide parts of the object too.
        std::vector<VeskTest::SceneRender> depths;
        for (const VeskTest::SceneCamera& camera : scene.cameras)
            depths.emplace_back(camera, scene.width, scene.height, all.getVertices(), all.getFaces());
        VeskTest::SyntheticRandom random(23);
        std::vector<Eigen::Vector3d> points, normals;
        std::vector<std::size_t> faces;
        sampleTriangles(objectVertices, corners(object.getFaces()), 100000, random, points, normals, faces);
        for (std::size_t i = 0; i < points.size(); ++i) {
            int views = 0;
            // The search stops at the second view, as more would not change the outcome.
            for (std::size_t k = 0; k < scene.cameras.size() && views < 2; ++k) {
                const VeskTest::SceneCamera& camera = scene.cameras[k];
                // Skips cameras behind the surface or more than about 78 degrees off its normal,
                // whose cosine is below 0.2.
                if ((camera.centre() - points[i]).normalized().dot(normals[i]) < 0.2)
                    continue;
                const double depth = camera.depth(points[i]);
                const double nearest = depths[k].at(camera.project(points[i], false));
                // The sample counts as visible when it lies no more than 0.4 % of its depth behind
                // the nearest rendered surface; the slack absorbs the raster's rounding. At depth
                // 10 a nearest surface at 9.97 passes (limit 10.01), while one at 9.95 hides the
                // sample (limit 9.99).
                views += depth > 0 && nearest > 0 && depth <= nearest + 0.004 * depth;
            }
            if (views < 2)
                continue;
            int part = 0;
            // Advances while the face lies at or past the start of the next part. With firsts 0
            // and 100, face 120 ends in part 1; a face beyond the last range stays in the last
            // part.
            while (part + 1 < int(c.parts.size()) && faces[i] >= c.parts[std::size_t(part) + 1].first)
                ++part;
            c.seen.points.push_back(points[i]);
            c.seen.parts.push_back(part);
        }
    }

    if (root.stereoPointClouds().isEmpty() || !root.stereoPointClouds().front()->getStereoPointCloud()) {
        std::fprintf(stderr, "the project holds no dense cloud\n");
        return 2;
    }
    const auto dense = root.stereoPointClouds().front()->getStereoPointCloud();
    {
        // The dense cloud: the seen area within the tolerance of a point.
        Eigen::Matrix3Xd p(3, dense->positions().cols());
        for (Eigen::Index i = 0; i < p.cols(); ++i)
            p.col(i) = c.T.topLeftCorner<3, 3>() * dense->positions().col(i) + c.T.block<3, 1>(0, 3);
        const VeskCore::NFKdTree<double, 3> tree(p);
        long near = 0, reached = 0;
        std::vector<double> d(1);
        std::vector<std::size_t> index(1);
        for (const Eigen::Vector3d& x : c.seen.points)
            if (VeskCore::computeKNN(tree, x.data(), d, index, 1, 0.0f, true) == 1) {
                // The search yields squared distances, hence the squared tolerance; the 16 below
                // is the square of four tolerances.
                near += d[0] <= c.tolerance * c.tolerance;
                reached += d[0] <= 16.0 * c.tolerance * c.tolerance;
            }
        std::printf("%-22s %.1f %% of the seen area within the tolerance of a point, %.1f %% within four\n",
                    "dense cloud", 100.0 * double(near) / double(c.seen.points.size()),
                    100.0 * double(reached) / double(c.seen.points.size()));
    }

    VeskCore::SettingsXml settings;
    if (!settings.load(argv[3])) {
        std::fprintf(stderr, "the preset %s does not read\n", argv[3]);
        return 2;
    }
    // The directory is removed when this object goes out of scope, so it stays alive to the end of
    // main for the engines that work in it.
    const QTemporaryDir temp;
    settings.setValue("Workspace", "TempPath", (temp.path() + "/").toStdString());
    VeskBramor::MeshOptions options = StageOptionsMapping::mesh(settings);
    // The order matters: the policy adapts the preset first, then --trim overrides the depth, and
    // only then are the options committed to the settings that the engine reads. An override
    // before the policy could be overwritten by it.
    VeskBramor::SmallPhotoPolicy::adapt(options, VeskBramor::SmallPhotoPolicy::largestSide(dense->getCameras()));
    if (trim)
        options.depthTrim = std::atof(trim);
    StageOptionsMapping::commit(options, settings);
    // The refinement stages below take these options directly rather than the settings, so they
    // need the path as well.
    options.refinement.tempPath = (temp.path() + "/").toStdString();

    const bool hasTextured =
        !root.stereoTexturedMeshes().isEmpty() && root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
    if (projectOnly && hasTextured) {
        const VeskBramor::StereoTexturedMesh& textured = *root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        // Report works on three coordinates per vertex, so only the first three rows are passed.
        report(c, "project's textured", textured.mVertices.topRows(3),
               std::vector<std::uint32_t>(textured.mTriangles.data(),
                                          textured.mTriangles.data() + textured.mTriangles.rows()));
        return 0;
    }
    // The same reconstruction runs twice, with a depth of 0 standing for no trimming. If the
    // options' own depth is 0, both runs carry the untrimmed label.
    for (double trimDepth : {0.0, options.depthTrim}) {
        VeskCore::SettingsXml copy;
        copy.load(argv[3]);
        StageOptionsMapping::commit(options, copy);
        // Set after the commit, which would otherwise put the options' depth back over it.
        copy.setValue("Surface", "DepthTrim", trimDepth);
        Poisson::PoissonContext poisson;
        // The context only points at the settings and at the cloud's arrays, so they must stay
        // alive during the call.
        poisson.settings = &copy;
        poisson.positions = &dense->positions();
        poisson.normals = &dense->normals();
        Eigen::MatrixXd v;
        Eigen::VectorXi t;
        Poisson::runScreenedPoisson(poisson, v, t, nullptr, nullptr, nullptr, nullptr);
        report(c, trimDepth > 0 ? "poisson trimmed" : "poisson untrimmed", v, toCorners(t));
    }

    VeskCore::Pointer0<DozuViD::PointCloud> sparse =
        root.pointClouds().isEmpty() ? nullptr : root.pointClouds().front()->getPointCloud();
    // Builds the dense mesh afresh from the shared settings. Refinement changes the mesh it is
    // given, so each stage below starts from a new one instead of the previous stage's result.
    const auto meshOnce = [&]() {
        BramorEngine engine(&settings, dense->getCameras(), sparse, dense, false);
        engine.runMeshing(VeskCore::OrientedBox(), nullptr, true, false);
        return engine.getStereoMesh();
    };
    const auto meshCorners = [](const VeskBramor::StereoMesh& m) {
        return std::vector<std::uint32_t>(m.triangles().data(), m.triangles().data() + m.triangles().rows());
    };
    {
        const auto mesh = meshOnce();
        report(c, "dense mesh", mesh->vertices(), meshCorners(*mesh));
    }
    {
        const auto mesh = meshOnce();
        VeskBramor::RefinementOptions first = options.refinement;
        // With no subdivisions and half the configured resolution, only the coarse first level is
        // run: a setting of 100 % becomes 50 %, one of 50 % becomes 25 %.
        first.subdivisions = 0;
        first.maxResolutionPercent = 50.0 * options.refinement.maxResolutionPercent / 100.0;
        VeskCore::RunSummary run;
        VeskBramor::StereoMesh::refinePhotoconsistency(*mesh, first, nullptr, nullptr, nullptr, &run);
        report(c, "refined, level 0", mesh->vertices(), meshCorners(*mesh));
    }
    {
        const auto mesh = meshOnce();
        VeskCore::RunSummary run;
        // The full refinement restarts from the unrefined mesh, so its figures compare directly
        // with those of the dense mesh and of level 0.
        VeskBramor::StereoMesh::refinePhotoconsistency(*mesh, options.refinement, nullptr, nullptr, nullptr, &run);
        report(c, "refined", mesh->vertices(), meshCorners(*mesh));
    }
    // Read from the project rather than computed here, so it reflects the settings the batch host
    // used, not --trim.
    if (hasTextured) {
        const VeskBramor::StereoTexturedMesh& textured = *root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        report(c, "project's textured", textured.mVertices.topRows(3),
               std::vector<std::uint32_t>(textured.mTriangles.data(),
                                          textured.mTriangles.data() + textured.mTriangles.rows()));
    }
    return 0;
}
