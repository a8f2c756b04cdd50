// The PSZ archive import: extraction, the derived photo list and visibility
// file, and the cameras, clouds and mesh built from them.
#include "VeskIO/PszImporter.h"

#include "support/LogCapture.h"
#include "support/PszFixture.h"
#include "support/TempFolder.h"

#include "DozuViD/Point.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using VeskTest::PszFixture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// Packs small PSZ archives from a PszFixture, imports them and checks the files the importer
// leaves behind as well as the cameras, clouds and mesh it returns. A test alters the PszFixture,
// passes it to archive(), which writes it into the test's own folder, and hands the resulting path
// to load(). That call extracts into the temp subfolder, where photos.txt and visibility.txt can
// be read afterwards. The folder and the settings last for one whole test, so several imports in
// one test share the same temp folder and whatever earlier ones left there.
class PszImporter_ : public ::testing::Test {
protected:
    PszImporter_() : dir("pszimport")
    {
        fs::create_directories(dir.path("temp"));
        // Fills the settings that load() passes with every import; this runs in the constructor
        // body, when both members already exist.
        BramorEngine::setDefaultDenseSettings(&settings);
    }
    std::string archive(const PszFixture& fixture, const std::string& name = "project.psz")
    {
        const std::string path = dir.path(name);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function returning a string. After a failed write the path is still returned, and
        // the load then fails on it.
        EXPECT_TRUE(fixture.write(path));
        return path;
    }
    bool load(PszImporter& importer, const std::string& path) { return importer.load(temp(), path, &settings); }
    std::string temp() const { return dir.path("temp"); }

    TempFolder dir;
    VeskCore::SettingsXml settings;
};

TEST_F(PszImporter_, ChunkListArchiveBuildsCamerasCloudsAndMeshInSceneCoordinates)
{
    // Must exist before load(), since the order of the logged steps is checked at the end of the
    // test.
    VeskTest::LogCapture log;
    PszImporter importer;
    ASSERT_TRUE(load(importer, archive(PszFixture())));
    EXPECT_TRUE(importer.isChunkListLayout());

    // Photo list: aligned cameras only (camera 2 has two poses), the image
    // path over the frame's photo, relative paths beside the archive, a
    // blank inside a path kept.
    const std::string folder = fs::path(dir.path("project.psz")).parent_path().string();
    EXPECT_EQ(TempFolder::read(dir.path("temp/photos.txt")),
              "0 " + folder + "/img/a.png\n1 " + folder + "/photos dir/b c.png\n");
    // Visibility: flags 1 1 0 1 without ids give the point table [0, 1, -, 2];
    // the later projections entry of camera 0 wins, track 2 is refused.
    EXPECT_EQ(TempFolder::read(dir.path("temp/visibility.txt")),
              "ZuzVisibility0.1\n2\n"
              "3 0 12.5000000000000 20.0000000000000 1 13.0000000000000 20.0000000000000 2 15.0000000000000 "
              "20.0000000000000 \n"
              "2 2 16.0000000000000 20.0000000000000 1 17.0000000000000 20.0000000000000 \n");

    const auto cameras = importer.getCameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->getName(), "IMG_0");
    EXPECT_EQ(cameras[1]->getName(), "IMG_1");
    // Compares the pointers, not the values: both cameras must share one calibration object.
    EXPECT_EQ(cameras[0]->getCalibration().get(), cameras[1]->getCalibration().get());
    EXPECT_EQ(cameras[0]->getImagePath(), folder + "/img/a.png");
    EXPECT_EQ(cameras[0]->getWidth(), 400u);
    // The chunk transform (scale 2, translation (1, 2, 3)) moves the centre,
    // the scale leaves the rotation.
    EXPECT_TRUE(cameras[0]->getRotation().isApprox(Eigen::MatrixXd::Identity(3, 3), 1e-12));
    // The translation is -R * centre. With R the identity and the centre moved from the chunk's
    // origin to (1, 2, 3), it is (-1, -2, -3).
    EXPECT_TRUE(Eigen::Vector3d(cameras[0]->getTranslation()).isApprox(Eigen::Vector3d(-1, -2, -3), 1e-12));
    Eigen::Matrix3d r1;
    r1 << 0, 0, -1, 0, 1, 0, 1, 0, 0;
    EXPECT_TRUE(cameras[1]->getRotation().isApprox(r1, 1e-12));
    // Turns the translation back into a centre, c = -R^T * t. Taking the chunk transform off (-7,
    // 2, 3) gives (-4, 0, 0) in chunk coordinates: 2 * -4 + 1 = -7.
    const Eigen::Vector3d c1 = -r1.transpose() * Eigen::Vector3d(cameras[1]->getTranslation());
    EXPECT_TRUE(c1.isApprox(Eigen::Vector3d(-7, 2, 3), 1e-12));
    // The second calibration of the sensor; absent children are 0.
    const auto& calibration = *cameras[0]->getCalibration();
    Eigen::Matrix3d K;
    K << 300, 0, 200, 0, 300, 150, 0, 0, 1;
    EXPECT_TRUE(calibration.getK().isApprox(K, 1e-12));
    ASSERT_EQ(calibration.getDistortion().size(), 5);
    EXPECT_DOUBLE_EQ(calibration.getDistortion()(0), 0.01);
    EXPECT_DOUBLE_EQ(calibration.getDistortion()(1), 0.002);

    // Sparse cloud: the flagged vertex dropped, the rest moved by T, seen as
    // the visibility file says.
    const auto cloud = importer.getPointCloud();
    ASSERT_TRUE(cloud);
    ASSERT_EQ(cloud->getPoints().size(), 3u);
    const auto& points = cloud->getPoints();
    EXPECT_TRUE(Eigen::Vector3d(points[2]->getPosition().col(0).head<3>()).isApprox(Eigen::Vector3d(0, 3, 15), 1e-6));
    // The counts follow from the visibility lines above: camera 0 lists points 0, 1 and 2, camera
    // 1 lists 2 and 1, so only point 0 is seen once.
    EXPECT_EQ(points[0]->getCameras().size(), 1u);
    EXPECT_EQ(points[1]->getCameras().size(), 2u);
    EXPECT_EQ(points[2]->getCameras().size(), 2u);

    // Dense cloud: each point takes the cameras of its nearest sparse point,
    // found in scene coordinates, and is moved by T.
    const auto dense = importer.getDensePointCloud();
    ASSERT_TRUE(dense);
    ASSERT_EQ(dense->getNumPoints(), 2u);
    // One camera means that the nearest sparse point was point 0, the only one seen by a single
    // camera; the second dense point lies nearest to one seen by both.
    EXPECT_EQ(dense->visibility()[0].size(), 1u);
    EXPECT_EQ(dense->visibility()[1].size(), 2u);
    // The file's point (0.01, 0, 4) under T: 2 * 0.01 + 1 = 1.02, 2 * 0 + 2 = 2 and 2 * 4 + 3 =
    // 11.
    EXPECT_TRUE(Eigen::Vector3d(dense->positions().col(0)).isApprox(Eigen::Vector3d(1.02, 2, 11), 1e-6));

    // Mesh: the file's colours and normals are taken, the vertices moved.
    const auto mesh = importer.getMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getNumVertices(), 3u);
    EXPECT_EQ(mesh->getNumTriangles(), 1u);
    EXPECT_TRUE(Eigen::Vector3d(mesh->vertices().col(1)).isApprox(Eigen::Vector3d(3, 2, 11), 1e-6));
    EXPECT_EQ(int(mesh->colors()(1, 0)), 20);

    // Reduces the log to the known steps in the order they appear; other lines are ignored.
    // "Updating colors..." and "Updating normals..." are searched for but not expected below, so
    // the test fails if the importer recomputes what the mesh file already supplies.
    std::vector<std::string> steps;
    for (const std::string& line : log.lines())
        for (const char* step : {"Extracting archive...", "Building cameras information...",
                                 "Loading cameras and calibrations...", "Building visibility information...",
                                 "Loading sparse point cloud...", "Loading dense point cloud...", "Loading mesh...",
                                 "All done!", "Updating colors...", "Updating normals..."})
            if (line.find(step) != std::string::npos)
                steps.push_back(step);
    EXPECT_EQ(steps, (std::vector<std::string>{"Extracting archive...", "Building cameras information...",
                                               "Loading cameras and calibrations...",
                                               "Building visibility information...", "Loading sparse point cloud...",
                                               "Loading dense point cloud...", "Loading mesh...", "All done!"}));
}

TEST_F(PszImporter_, SingleChunkLayoutTakesDenseAndMeshAsTheyStand)
{
    PszFixture fixture;
    fixture.chunkList = false;
    fixture.withMesh = false;
    PszImporter importer;
    ASSERT_TRUE(load(importer, archive(fixture)));
    EXPECT_FALSE(importer.isChunkListLayout());
    EXPECT_EQ(importer.getCameras().size(), 2u);
    ASSERT_TRUE(importer.getPointCloud());
    EXPECT_FALSE(importer.getMesh());
    // The dense file is in scene coordinates already.
    ASSERT_TRUE(importer.getDensePointCloud());
    // The same dense point as in the chunk list test, where it ends at (1.02, 2, 11); here T must
    // not be applied to it.
    EXPECT_TRUE(Eigen::Vector3d(importer.getDensePointCloud()->positions().col(0))
                    .isApprox(Eigen::Vector3d(0.01, 0, 4), 1e-6));
}

TEST_F(PszImporter_, ExtractionKeepsXmlAndPlyMembersInsideTheFolder)
{
    PszFixture fixture;
    // Each entry tries one rule: another extension, a name the importer writes itself, an
    // upper-case extension, a path leading out of the folder, an absolute path and a subfolder
    // that does not exist. None of them may make the import fail.
    fixture.extra = {{"notes.txt", "x"},          {"photos.txt", "7 /elsewhere.png\n"},
                     {"Extra.PLY", "ply"},         {"../escaped.ply", "ply"},
                     {"/tmp/absolute.xml", "<a/>"}, {"missing/sub.ply", "ply"}};
    PszImporter importer;
    ASSERT_TRUE(load(importer, archive(fixture)));
    EXPECT_TRUE(fs::exists(dir.path("temp/Extra.PLY")));
    EXPECT_TRUE(fs::exists(dir.path("temp/proj2.ply")));
    EXPECT_FALSE(fs::exists(dir.path("temp/notes.txt")));
    // "../escaped.ply" taken relative to temp would land here, one level above it.
    EXPECT_FALSE(fs::exists(dir.path("escaped.ply")));
    EXPECT_FALSE(fs::exists(dir.path("temp/missing")));
    // The stored photo list is not taken: the derived one lists the cameras.
    EXPECT_EQ(importer.getCameraIds(), (std::vector<std::string>{"0", "1"}));
}

TEST_F(PszImporter_, FailuresClearTheImporter)
{
    {
        VeskTest::LogCapture log;
        PszImporter importer;
        EXPECT_FALSE(load(importer, dir.path("absent.psz")));
        EXPECT_TRUE(log.contains("Invalid file."));
    }
    {
        // No projections: the visibility file announces 0 cameras for 2.
        PszFixture fixture;
        fixture.withProjections = false;
        VeskTest::LogCapture log;
        PszImporter importer;
        // This import gets as far as extracting files into temp before it fails, and the next
        // block depends on those leftovers being there.
        EXPECT_FALSE(load(importer, archive(fixture)));
        EXPECT_TRUE(importer.getCameras().empty());
        EXPECT_FALSE(importer.getPointCloud());
        EXPECT_TRUE(log.contains("Cleaning cameras...") && log.contains("Cleaning mesh..."));
    }
    {
        // Files of that failed import are not read as the next archive's:
        // this one has no sparse points and imports without a cloud.
        PszFixture fixture;
        fixture.withPoints = false;
        PszImporter importer;
        ASSERT_TRUE(load(importer, archive(fixture, "second.psz")));
        EXPECT_EQ(importer.getCameras().size(), 2u);
        EXPECT_FALSE(importer.getPointCloud());
        // Dense points take their cameras from the nearest sparse point, so without a sparse cloud
        // there is no dense one either; the mesh does not depend on it.
        EXPECT_FALSE(importer.getDensePointCloud());
        EXPECT_TRUE(importer.getMesh());
    }
}

TEST_F(PszImporter_, DenseCloudBesideTheArchiveIsUsedWhenTheArchiveHasNone)
{
    PszFixture fixture;
    fixture.withDense = false;
    fixture.chunkList = false;
    // The cloud has the archive's name with another extension, x.ply beside x.psz. The temporary
    // stream closes at the end of the statement, so the file is complete before load() looks for
    // it.
    std::ofstream(dir.path("x.ply")) << PszFixture::densePly();
    PszImporter importer;
    ASSERT_TRUE(load(importer, archive(fixture, "x.psz")));
    ASSERT_TRUE(importer.getDensePointCloud());
    EXPECT_EQ(importer.getDensePointCloud()->getNumPoints(), 2u);
}

// "points0.ply" with three vertices, and "flags" and "id" when given.
std::string sparsePly(const std::vector<int>& flags, const std::vector<int>& ids)
{
    std::ostringstream s;
    s << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    // The header must declare flags before id because the rows below write the values in that
    // order.
    if (!flags.empty())
        s << "property int flags\n";
    if (!ids.empty())
        s << "property int id\n";
    s << "end_header\n";
    // Three rows whatever the arguments, so a list that is not empty needs at least three entries.
    // The vertices are (0, 0, 5), (0.1, 0, 5) and (0.2, 0, 5).
    for (std::size_t i = 0; i < 3; ++i) {
        s << 0.1 * i << " 0 5";
        if (!flags.empty())
            s << ' ' << flags[i];
        if (!ids.empty())
            s << ' ' << ids[i];
        s << '\n';
    }
    return s.str();
}

TEST_F(PszImporter_, VisibilityMapsTracksToThePointsOfTheLoadedCloud)
{
    // Camera 1 always projects track 0 at x = 16.
    struct Case {
        const char* name;
        // An empty list leaves that property out of the PLY header altogether, which is not the
        // same as a property full of zeros.
        std::vector<int> flags, ids;
        // Track id and x of camera 0's projections, in file order; the visibility line keeps that
        // order.
        std::vector<std::pair<int, double>> projections0;
        std::string line0, line1;
        std::vector<std::size_t> camerasPerPoint; // empty: the import fails
    };
    // The blanks at both ends separate the fields, so the expected lines are joined without any
    // more; the last one is the trailing blank each line ends with.
    const std::string y = " 20.0000000000000 ";
    // In the case with ids 2 1 0 and flags 1 0 1, the middle vertex is dropped, so track 2 becomes
    // point 0, track 0 becomes point 1 and track 1 has none. Camera 0 then lists 1 and 0, camera 1
    // lists 1, and the points are seen by 1 and 2 cameras.
    const std::vector<Case> cases = {
        {"flags 1 0 1 without ids: index [0, -1, 1]", {1, 0, 1}, {}, {{2, 12.5}, {1, 13}, {0, 14}},
         "2 1 12.5000000000000" + y + "0 14.0000000000000" + y, "1 0 16.0000000000000" + y, {2, 1}},
        {"neither flags nor ids: tracks 0 to N - 1 are the points", {}, {}, {{-1, 1}, {0, 2}, {2, 3}, {3, 4}},
         "2 0 2.0000000000000" + y + "2 3.0000000000000" + y, "1 0 16.0000000000000" + y, {2, 0, 1}},
        {"ids name the tracks", {1, 1, 1}, {2, 0, 1}, {{0, 5}, {2, 6}, {7, 7}},
         "2 1 5.0000000000000" + y + "0 6.0000000000000" + y, "1 1 16.0000000000000" + y, {1, 2, 0}},
        {"ids with a flagged vertex: places among the kept points", {1, 0, 1}, {2, 1, 0}, {{0, 5}, {1, 6}, {2, 7}},
         "2 1 5.0000000000000" + y + "0 7.0000000000000" + y, "1 1 16.0000000000000" + y, {1, 2}},
        {"track ids out of range", {}, {}, {{-5, 1}, {2147483647, 2}, {3, 3}, {1, 4}},
         "1 1 4.0000000000000" + y, "1 0 16.0000000000000" + y, {1, 1, 0}},
        {"every vertex flagged: an empty cloud fails the import", {0, 0, 0}, {}, {{0, 1}}, "0 ", "0 ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PszFixture fixture;
        fixture.points = sparsePly(c.flags, c.ids);
        fixture.projection0 = PszFixture::projectionPly(c.projections0);
        fixture.projection1 = PszFixture::projectionPly({{0, 16}});
        PszImporter importer;
        const bool loaded = load(importer, archive(fixture));
        // Checked before the result of the load, because the file is written even in the last
        // case, where the import fails afterwards on the empty cloud.
        EXPECT_EQ(TempFolder::read(dir.path("temp/visibility.txt")),
                  "ZuzVisibility0.1\n2\n" + c.line0 + "\n" + c.line1 + "\n");
        // Fatal on purpose: going on after an unexpected failure would use a point cloud that may
        // not be there.
        ASSERT_EQ(loaded, !c.camerasPerPoint.empty());
        if (!loaded)
            continue;
        std::vector<std::size_t> seen;
        for (const DozuViD::Point* p : importer.getPointCloud()->getPoints())
            seen.push_back(p->getCameras().size());
        EXPECT_EQ(seen, c.camerasPerPoint);
    }
}

TEST_F(PszImporter_, ADirectChunkBesideTheChunkListClearsTheFlagButTheListedChunkIsRead)
{
    PszFixture fixture;
    // The direct chunk has no cameras, so the two found below can only come from the chunk in the
    // list, although the flag reports the other layout.
    fixture.documentTail = R"(<chunk label="direct"><cameras/></chunk>)";
    fixture.extra = {{"Doc.XML", "<document/>"}};
    PszImporter importer;
    ASSERT_TRUE(load(importer, archive(fixture)));
    EXPECT_FALSE(importer.isChunkListLayout());
    EXPECT_EQ(importer.getCameras().size(), 2u);
    // The extension test ignores case.
    EXPECT_TRUE(fs::exists(dir.path("temp/Doc.XML")));
}

} // namespace
