// The orthophoto wizard's geometry without a view (window clamp, output
// size from the ground sample distance, the extent of a drawn rectangle,
// the pixel-to-map affine) and the output files: the naming rule, the world
// file in any locale, and that an unfinished run or an unwritable folder
// writes nothing and says so.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <QFile>
#include <QFileInfo>

#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Output/EpsgCode.h"
#include "Output/WorldFile.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Threads/JobResult.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace {

// These strings go to withFilterSuffix exactly as spelled, uneven spaces included. The cases below
// expect the first pattern of the filter to become the suffix: ".tif", ".png", ".jpg" and ".bmp".
const QString kGeoTiff = "GeoTiff Image ( *.tif *.tiff )";
const QString kPng = "Png Image ( *.png ) ";
const QString kJpeg = "Jpeg Image ( *.jpg *.jpeg )";
const QString kBitmap = "Bitmap Image (*.bmp )";

// A view straight down on x in [cx - hw, cx + hw], y in [cy - hh, cy + hh]
// (the centres of the edge pixels on its border), plane z = 0.
OrthoPhotoOptions downwardView(int W, int H, double cx, double cy, double hw, double hh)
{
    OrthoPhotoOptions o;
    o.outputWidth = W;
    o.outputHeight = H;
    o.viewportWidth = W;
    o.viewportHeight = H;
    o.referencePlane = VeskCore::Plane(Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ());
    // Eigen's comma initialiser fills row by row, so clip point (x, y, z, 1) maps to (hw*x + cx,
    // hh*y + cy, -z, 1). With hw = 2 and W = 21 the pixel centres lie 4 / 20 = 0.2 apart.
    o.inverseViewProjection << hw, 0, 0, cx, 0, hh, 0, cy, 0, 0, -1, 0, 0, 0, 0, 1;
    // Off by default here; a test that expects an image file must switch it on before it
    // constructs the builder, or the write reports the image as an error.
    o.composeImage = false;
    return o;
}

std::string fileText(const std::string& path)
{
    // A file that cannot be opened yields an empty string instead of an error, so a comparison
    // with non-empty expected text also fails when the file is missing.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


// The builder's run to its end, nothing shown.
void runFilesBuilder(OrthoPhotoBuilder& builder)
{
    // The control is constructed from this recorder, so the recorder is declared first and
    // outlives it. The job's result is dropped on purpose: callers check builder.isCompleted()
    // instead.
    InterfaceTest::ProgressRecorder quiet;
    VeskCore::JobControl control(quiet);
    (void)VeskCore::runJob("Orthophoto", control, [&builder](VeskCore::JobControl& c) { return builder.run(c); });
}
} // namespace

TEST(OrthoPhotoFiles, NamesFollowTheChosenFilter)
{
    struct Case {
        QString chosen, filter, file, dem;
        bool geoTiff;
    };
    // The suffix test is case-sensitive and narrower than the filter: "ortho.TIF" gains ".tif",
    // and "photo.jpeg" gains ".jpg" although the filter lists "*.jpeg", while ".tiff" is kept. The
    // elevation model's name is cut at the first dot, so "my.ortho.tif" gives "my_dem.tiff", not
    // "my.ortho_dem.tiff".
    const Case cases[] = {
        {"/d/ortho", kGeoTiff, "/d/ortho.tif", "/d/ortho_dem.tiff", true},
        {"/d/ortho.TIF", kGeoTiff, "/d/ortho.TIF.tif", "/d/ortho_dem.tiff", true},
        {"/d/ortho.tiff", kGeoTiff, "/d/ortho.tiff", "/d/ortho_dem.tiff", true},
        {"/d/my.ortho.tif", kGeoTiff, "/d/my.ortho.tif", "/d/my_dem.tiff", true},
        {"/d/photo.jpeg", kJpeg, "/d/photo.jpeg.jpg", "/d/photo_dem.tiff", false},
        {"/d/map", kPng, "/d/map.png", "/d/map_dem.tiff", false},
        {"/d/map", kBitmap, "/d/map.bmp", "/d/map_dem.tiff", false},
    };
    for (const Case& c : cases) {
        // The other two helpers take the suffixed name, not the name the user typed: "/d/ortho"
        // counts as a GeoTIFF because it has become "/d/ortho.tif" by then.
        const QString file = OrthoPhotoOutputFiles::withFilterSuffix(c.chosen, c.filter);
        EXPECT_EQ(file, c.file) << c.chosen.toStdString();
        EXPECT_EQ(OrthoPhotoOutputFiles::demFileName(file), c.dem) << c.chosen.toStdString();
        EXPECT_EQ(OrthoPhotoOutputFiles::isGeoTiffName(file), c.geoTiff) << c.chosen.toStdString();
    }
    // The "w" is appended to the full name instead of replacing the suffix, and ".wtk" is in turn
    // appended to the world file's name.
    EXPECT_EQ(OrthoPhotoOutputFiles::worldFileName("/d/ortho.tif"), "/d/ortho.tifw");
    EXPECT_EQ(OrthoPhotoOutputFiles::projectionFileName("/d/ortho.tif"), "/d/ortho.tifw.wtk");
}

TEST(OrthoPhotoFiles, WorldFileHasSixCLocaleLinesInItsOrder)
{
    VeskTest::TempFolder temp("ortho_world");
    // A locale with a decimal comma, where one is installed.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null for a locale that is not installed, so French is tried after German
    // and the test still runs when neither exists. The earlier name was copied into a string
    // because these calls may overwrite the buffer it came from.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    const std::string path = temp.path("a.tifw");
    const bool written =
        OrthoPhotoOutputFiles::writeWorldFile(QString::fromStdString(path), {0.05, 0.001, 499970.025, -0.002, -0.05,
                                                                             5000019.975});
    // The locale is process-wide and a failed ASSERT leaves the test at once, so it is restored
    // before the first check; otherwise later tests would run with a decimal comma.
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_TRUE(written);
    // The argument holds the affine row by row, (A, B, C, D, E, F), while the file runs A, D, B,
    // E, C, F: -0.002 is fourth in the argument but second in the file. Swapping the middle terms
    // would go unnoticed with zero rotation, hence the two different values.
    EXPECT_EQ(fileText(path), "0.05\n-0.002\n0.001\n-0.05\n499970.025\n5000019.975\n")
        << (comma ? "under a decimal-comma locale" : "no decimal-comma locale installed");
    // Every term reads back as it was: the far pixel of a large raster at
    // map scale stays where it was.
    const std::array<double, 6> awkward = {0.1 / 3, 1e-9 / 7, 555123.45678912345, -0.2 / 3, -2.0 / 3, 3720000.1234567891};
    // This writes to the same path again, so it also needs the second call to replace the six
    // lines already there.
    ASSERT_TRUE(OrthoPhotoOutputFiles::writeWorldFile(QString::fromStdString(path), awkward));
    WorldFileTerms terms;
    std::string reason;
    ASSERT_TRUE(WorldFile::read(path, terms, reason)) << reason;
    // EXPECT_EQ compares the doubles exactly. A value such as 0.1 / 3 has no short decimal form,
    // so a writer that rounds to a fixed small number of digits fails here.
    EXPECT_EQ(terms.A, awkward[0]);
    EXPECT_EQ(terms.B, awkward[1]);
    EXPECT_EQ(terms.C, awkward[2]);
    EXPECT_EQ(terms.D, awkward[3]);
    EXPECT_EQ(terms.E, awkward[4]);
    EXPECT_EQ(terms.F, awkward[5]);

    // The folder "none" does not exist; the writer must return false rather than create it.
    EXPECT_FALSE(OrthoPhotoOutputFiles::writeWorldFile(QString::fromStdString(temp.path("none/a.tifw")),
                                                       {1, 0, 0, 0, -1, 0}));
    // Empty projection text counts as a failure and must not leave an empty file behind.
    EXPECT_FALSE(OrthoPhotoOutputFiles::writeProjectionFile(QString::fromStdString(temp.path("b.wtk")), ""));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp.path("b.wtk"))));
    const QString projection = QString::fromStdString(temp.path("c.wtk"));
    ASSERT_TRUE(OrthoPhotoOutputFiles::writeProjectionFile(projection, "PROJCS[\"x\"]"));
    // The text is stored as given, without a line end added.
    EXPECT_EQ(fileText(temp.path("c.wtk")), "PROJCS[\"x\"]");
}

TEST(OrthoPhotoGeometry, WindowSizeAndOutputSizeFollowThePart)
{
    // The sign is dropped first (-20 gives 20), then the value is held between 0.1 and 500. The
    // lower bound is 0.1 in single precision widened to double, which is why the exact comparison
    // needs the long literal.
    for (const auto& [value, window] : std::vector<std::pair<double, double>>{
             {0, 0.10000000149011612}, {0.05, 0.10000000149011612}, {-20, 20}, {1000, 500}})
        EXPECT_EQ(OrthoCameraPlacement::orthoWindow(value), window) << value;

    // dU = 10, dV = 5, g = 0.01: diagonal sqrt(125), aspect 0.5, 1000 x 500.
    const Eigen::Vector2d ad = OrthoCameraPlacement::axisAspectAndDiagonal({0, 10, 0, 5, 0});
    // The first component is height over width, 5 / 10; the second is the length of the diagonal.
    EXPECT_DOUBLE_EQ(ad(0), 0.5);
    EXPECT_DOUBLE_EQ(ad(1), std::sqrt(125.0));
    int W = 0, H = 0;
    // Aspect and diagonal are enough to recover both sides: the width is sqrt(125) / sqrt(1 + 0.5
    // * 0.5) = 10, so 10 / 0.01 = 1000 columns, and half as many rows.
    ASSERT_TRUE(OrthoCameraPlacement::outputSize(ad(1), ad(0), 0.01, W, H));
    EXPECT_EQ(W, 1000);
    EXPECT_EQ(H, 500);
    // 60 x 40 at 0.1: exact counts, though the quotient falls just below.
    const Eigen::Vector2d e = OrthoCameraPlacement::axisAspectAndDiagonal({-30, 30, -20, 20, 0});
    // The aspect 2 / 3 and the diagonal sqrt(5200) are both rounded, so plain truncation of the
    // quotient could give 599 columns instead of 600.
    ASSERT_TRUE(OrthoCameraPlacement::outputSize(e(1), e(0), 0.1, W, H));
    EXPECT_EQ(W, 600);
    EXPECT_EQ(H, 400);
    // The way back from a pixel count to the ground distance: sqrt(5200) over the pixel diagonal
    // sqrt(600 * 600 + 400 * 400) is 0.1.
    EXPECT_NEAR(OrthoCameraPlacement::groundSampleDistance(e(1), W, H), 0.1, 1e-12);
    // A non-positive extent changes nothing.
    const Eigen::Vector2d flat = OrthoCameraPlacement::axisAspectAndDiagonal({0, 10, 5, 5, 0});
    // The v range 5 to 5 has no height, so the aspect is exactly zero. Callers have to look at the
    // result of outputSize before they use W and H.
    EXPECT_EQ(flat(0), 0.0);
    EXPECT_FALSE(OrthoCameraPlacement::outputSize(flat(1), flat(0), 0.01, W, H));
}

TEST(OrthoPhotoGeometry, AxisFramesAndExtentsOfABox)
{
    const Eigen::Quaterniond I = Eigen::Quaterniond::Identity();
    // The frame is right-handed, u x v = n, with n along the chosen axis. For +Z, v is the Y axis
    // and u the X axis.
    const OrthoCameraPlacement::Frame z = OrthoCameraPlacement::axisFrame(OrthoPhotoAxis::PlusZ, I);
    EXPECT_TRUE(z.n.isApprox(Eigen::Vector3d::UnitZ()) && z.v.isApprox(Eigen::Vector3d::UnitY()) &&
                z.u.isApprox(Eigen::Vector3d::UnitX()));
    // For a side view v points up along Z, and u follows from the handedness: seen from -X, u is
    // -Y, since (-Y) x Z = -X.
    const OrthoCameraPlacement::Frame mx = OrthoCameraPlacement::axisFrame(OrthoPhotoAxis::MinusX, I);
    EXPECT_TRUE(mx.n.isApprox(-Eigen::Vector3d::UnitX()) && mx.v.isApprox(Eigen::Vector3d::UnitZ()) &&
                mx.u.isApprox(-Eigen::Vector3d::UnitY()));

    // Along X the box's u range is its y range (2 to 6) and its v range is its z range (3 to 9).
    // The depth is the middle of the x range, (1 + 5) / 2 = 3.
    const Eigen::Vector3d min(1, 2, 3), max(5, 6, 9);
    const OrthoCameraPlacement::Extent x = OrthoCameraPlacement::extentOfBox(OrthoPhotoAxis::PlusX, min, max);
    EXPECT_EQ((Eigen::Matrix<double, 5, 1>() << x.u0, x.u1, x.v0, x.v1, x.depth).finished(),
              (Eigen::Matrix<double, 5, 1>() << 2, 6, 3, 9, 3).finished());
    // The points are the matrix's columns, so row 0 holds their x coordinates, which must equal
    // the depth of 3 for a plane across X.
    const Eigen::Matrix3d points = OrthoCameraPlacement::axisPlanePoints(OrthoPhotoAxis::PlusX, x);
    EXPECT_TRUE(points.row(0).isApprox(Eigen::RowVector3d::Constant(3)));
}

// A rectangle drawn over the view of an axis plane: the origins of its
// corner rays (on the camera's near plane, off the reference plane) give
// the same extent in either drawing direction, on the plane of the extent.
TEST(OrthoPhotoGeometry, RectangleCornersGiveTheExtentOnTheAxisPlane)
{
    struct Case {
        const char* name;
        OrthoPhotoAxis axis;
        // This extent serves to place the plane. Its depth must survive, while its u and v ranges
        // are replaced by those of the drawn rectangle.
        OrthoCameraPlacement::Extent before;
        Eigen::Vector3d a, b; // opposite corners' ray origins
        OrthoCameraPlacement::Extent expected;
    };
    // Ranges are world coordinates sorted low to high, also for the negative axes: in the -Z case
    // the corners x = 2 and x = -3 give u from -3 to 2, with no change of sign. The ray origins'
    // own heights (900, -50) must not show up in the depth.
    const std::vector<Case> cases = {
        {"+Z, far above", OrthoPhotoAxis::PlusZ, {-30, 30, -20, 20, 31}, {500012, 4999994, 900}, {499992, 5000009, 900},
         {499992, 500012, 4999994, 5000009, 31}},
        {"-Z, from below", OrthoPhotoAxis::MinusZ, {0, 1, 0, 1, 4}, {2, 7, -50}, {-3, 1, -50}, {-3, 2, 1, 7, 4}},
        {"+X", OrthoPhotoAxis::PlusX, {0, 1, 0, 1, 3}, {50, 6, 1}, {50, 2, 9}, {2, 6, 1, 9, 3}},
        {"-Y", OrthoPhotoAxis::MinusY, {0, 1, 0, 1, -2}, {5, -40, 3}, {1, -40, 8}, {1, 5, 3, 8, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskCore::Plane plane;
        // extentOfCorners receives this plane and not the old extent, so the depth it returns can
        // come from nowhere else. The plane is fitted from points, hence the tolerance in the
        // comparison below.
        plane.fit(OrthoCameraPlacement::axisPlanePoints(c.axis, c.before));
        for (bool reversed : {false, true}) {
            const OrthoCameraPlacement::Extent e =
                OrthoCameraPlacement::extentOfCorners(c.axis, plane, reversed ? c.b : c.a, reversed ? c.a : c.b);
            // Flattening both extents lets the failure message give an index: 0 to 3 are u0, u1,
            // v0, v1 and 4 is the depth.
            const double got[] = {e.u0, e.u1, e.v0, e.v1, e.depth};
            const double expected[] = {c.expected.u0, c.expected.u1, c.expected.v0, c.expected.v1,
                                       c.expected.depth};
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR(got[i], expected[i], 1e-6) << (reversed ? "reversed, " : "") << "value " << i;
        }
    }
}

// The view projection of a camera looking down, and the affine its run
// gives: pixel centres step by the extent over (count - 1) from the corner
// pixel's centre.
TEST(OrthoPhotoGeometry, PixelToWorldOfADownwardView)
{
    const Eigen::Vector3d position(500000, 5000000, 100);
    // The window is 59.9 by 39.9, not 60 by 40, because it spans the centres of the edge pixels:
    // 600 columns at 0.1 have 599 steps between them, and 400 rows have 399.
    const Eigen::Matrix4d vp = OrthoCameraPlacement::viewProjection(Eigen::Matrix4d::Identity(), position,
                                                                    Eigen::Quaterniond::Identity(), 59.9, 39.9, 0,
                                                                    200);
    // The centre and half sizes passed here do not matter, since the matrix built from them is
    // replaced on the next line; the pixel counts and the plane z = 0 are what is kept.
    OrthoPhotoOptions options = downwardView(600, 400, 0, 0, 1, 1);
    options.inverseViewProjection = vp.inverse();
    options.startDepth = 0;
    const std::array<double, 6> t = OrthoCameraPlacement::pixelToWorld(options);
    // Row 0 lies at the largest y, so the row step is negative. The numbers are a step of 0.1, a
    // first centre at x = 499970.05 and y = 5000019.95, and no rotation.
    const std::array<double, 6> expected = {59.9 / 599, 0, 500000 - 29.95, 0, -39.9 / 399, 5000000 + 19.95};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(t[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-6) << i;
    // The opposite direction, from map to pixel: y = 4999980.05 lies 39.9 below the first row's
    // centre, and 39.9 / 0.1 = 399 is the last row.
    const Eigen::Vector3d pixel =
        OrthoCameraPlacement::pixelOfPoint(options, vp, Eigen::Vector3d(500000 - 29.95, 5000000 - 19.95, 0));
    EXPECT_NEAR(pixel(0), 0, 1e-6);
    EXPECT_NEAR(pixel(1), 399, 1e-6);
}

// Only a completed run writes; a folder that cannot be written to is
// reported file by file and leaves nothing.
// A flat square at height 1 under the downward view.
VeskCore::Pointer0<WorkspaceStereoMesh> orthoFlatSquare()
{
    // One vertex per column, filled row by row: four x values, four y values, then the height. The
    // square reaches 3 to each side and the views used with it reach 2, so the mesh covers the
    // whole picture.
    Eigen::MatrixXd vertices(3, 4);
    vertices << -3, 3, 3, -3, -3, -3, 3, 3, 1, 1, 1, 1;
    VeskBramor::StereoMesh::IndexVector triangles(6);
    // Two triangles share the diagonal from vertex 0 to vertex 2. Both run counter-clockwise seen
    // from above, in agreement with the upward normals.
    triangles << 0, 1, 2, 0, 2, 3;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh(
        vertices, triangles, Eigen::Vector3f::UnitZ().replicate(1, 4), VeskBramor::StereoMesh::ByteMatrix()));
    return VeskCore::Pointer0<WorkspaceStereoMesh>(new WorkspaceStereoMesh(mesh));
}

TEST(OrthoPhotoFiles, UnfinishedRunsAndUnwritableFilesAreReported)
{
    const VeskCore::Pointer0<WorkspaceStereoMesh> element = orthoFlatSquare();

    OrthoPhotoOutputFiles::Request request;
    VeskTest::TempFolder temp("ortho_files");
    request.fileName = QString::fromStdString(temp.path("ortho.tif"));
    request.exportWorldFile = true;
    request.exportDem = true;
    request.coordinateSystem = "PROJCS[\"x\"]";
    {
        // This builder is constructed but not run. The request is otherwise valid and the folder
        // writable, so the refusal can be put down to the missing run alone.
        OrthoPhotoBuilder notRun(downwardView(21, 21, 0, 0, 2, 2), element, {}, nullptr);
        const OrthoPhotoOutputFiles::Outcome outcome = OrthoPhotoOutputFiles::write(notRun, request);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_TRUE(outcome.written.isEmpty());
        EXPECT_TRUE(std::filesystem::is_empty(temp.dir()));
    }
    OrthoPhotoOptions options = downwardView(21, 21, 0, 0, 2, 2);
    options.composeImage = true;
    OrthoPhotoBuilder builder(options, element, {}, nullptr);
    runFilesBuilder(builder);
    // The error and file counts below presuppose a finished run, so the test stops here if there
    // is none.
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();

    // The folder "missing" is not created beforehand, and the writer must not create it either, as
    // the empty check on the parent folder shows.
    request.fileName = QString::fromStdString(temp.path("missing/ortho.tif"));
    const OrthoPhotoOutputFiles::Outcome failed = OrthoPhotoOutputFiles::write(builder, request);
    // Eight comes from two rasters, the image and the elevation model, with four files apiece: the
    // raster, its world file, the ".wtk" and the ".prj". An error on one must not stop the others
    // from being tried and reported.
    EXPECT_EQ(failed.errors.size(), 8) << failed.errors.join("\n").toStdString();
    for (const char* name : {"ortho.tif", "ortho.tifw", "ortho.tifw.wtk", "ortho.prj", "ortho_dem.tiff",
                             "ortho_dem.tiffw", "ortho_dem.tiffw.wtk", "ortho_dem.prj"})
        EXPECT_TRUE(failed.errors.join("\n").contains(name)) << name;
    EXPECT_TRUE(std::filesystem::is_empty(temp.dir()));

    // The same finished builder is written again after the failure and several times below, so a
    // write must not use up its results.
    request.fileName = QString::fromStdString(temp.path("ortho.tif"));
    const OrthoPhotoOutputFiles::Outcome written = OrthoPhotoOutputFiles::write(builder, request);
    EXPECT_TRUE(written.succeeded()) << written.errors.join("\n").toStdString();
    EXPECT_EQ(written.written.size(), 8);
    // The ESRI side files beside the world files hold the system as given;
    // the elevation model's world file is the image's.
    EXPECT_EQ(fileText(temp.path("ortho.prj")), request.coordinateSystem.toStdString());
    EXPECT_EQ(fileText(temp.path("ortho_dem.prj")), request.coordinateSystem.toStdString());
    EXPECT_EQ(fileText(temp.path("ortho_dem.tiffw.wtk")), request.coordinateSystem.toStdString());
    EXPECT_EQ(fileText(temp.path("ortho_dem.tiffw")), fileText(temp.path("ortho.tifw")));
    // A project without a coordinate system: the world file, no side file.
    request.fileName = QString::fromStdString(temp.path("plain.tif"));
    // An empty system has to be skipped, not attempted: writeProjectionFile returns false for
    // empty text, yet the outcome here must still count as a success.
    request.coordinateSystem.clear();
    const OrthoPhotoOutputFiles::Outcome plain = OrthoPhotoOutputFiles::write(builder, request);
    EXPECT_TRUE(plain.succeeded());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(temp.path("plain.tifw"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(temp.path("plain_dem.tiffw"))));
    for (const char* name : {"plain.tifw.wtk", "plain.prj", "plain_dem.tiffw.wtk", "plain_dem.prj"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp.path(name)))) << name;

    // A WGS 84 UTM zone: GDAL reads its EPSG code from both GeoTIFFs and
    // from the .prj beside the world file.
    request.fileName = QString::fromStdString(temp.path("utm.tif"));
    request.coordinateSystem = QString::fromStdString(EpsgCode::utmZoneText(32611));
    ASSERT_TRUE(OrthoPhotoOutputFiles::write(builder, request).succeeded());
    int status = 0;
    // The shell's "command -v" fails when the tool is absent. In that case just the read-back is
    // left out; the rest of the test still runs.
    VeskTest::runCommand("command -v gdalsrsinfo", status);
    if (status == 0)
        for (const char* name : {"utm.tif", "utm_dem.tiff", "utm.prj", "utm_dem.prj"}) {
            const std::string out = VeskTest::runCommand("gdalsrsinfo -e -o epsg '" + temp.path(name) + "'", status);
            EXPECT_EQ(status, 0) << out;
            EXPECT_NE(out.find("EPSG:32611"), std::string::npos) << name << ": " << out;
        }
    else
        std::cout << "gdalsrsinfo is not installed: the EPSG read-back is skipped" << std::endl;
    // Back to a non-empty system, because the count of seven files below includes the ".wtk" and
    // ".prj" files.
    request.coordinateSystem = "PROJCS[\"x\"]";

    // A run that composed no image writes the rest and names the image.
    OrthoPhotoBuilder demOnly(downwardView(21, 21, 0, 0, 2, 2), element, {}, nullptr);
    // downwardView leaves composeImage off, so this run completes without an image.
    runFilesBuilder(demOnly);
    request.fileName = QString::fromStdString(temp.path("dem_only.tif"));
    const OrthoPhotoOutputFiles::Outcome noImage = OrthoPhotoOutputFiles::write(demOnly, request);
    // An ASSERT, since first() on an empty list is not allowed. One error and seven written files
    // make up the usual eight: the image's side files are still written without it.
    ASSERT_EQ(noImage.errors.size(), 1);
    EXPECT_TRUE(noImage.errors.first().contains("dem_only.tif"));
    EXPECT_EQ(noImage.written.size(), 7);
}

// The ".prj" holds the ESRI text GIS programs read, with the datum shift,
// whatever form the project's system was given in (WKT 1, WKT2 or
// PROJJSON): gdalsrsinfo reads it, and so does ogrinfo beside a shapefile,
// as the WKT 1 with TOWGS84; the ".wtk" keeps the project's text.
TEST(OrthoPhotoFiles, TheProjFileIsReadWithItsDatumShiftWhateverFormTheProjectHas)
{
    int status = 0;
    // The chain fails if one of the four tools is missing, and the whole test is then skipped.
    VeskTest::runCommand("command -v gdalsrsinfo && command -v ogrinfo && command -v ogr2ogr && command -v projinfo",
                         status);
    if (status != 0)
        GTEST_SKIP() << "gdal-bin or proj-bin is not installed";
    VeskTest::TempFolder temp("ortho_prj");
    OrthoPhotoOptions options = downwardView(21, 21, 0, 0, 2, 2);
    options.composeImage = true;
    OrthoPhotoBuilder builder(options, orthoFlatSquare(), {}, nullptr);
    runFilesBuilder(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
    // A shapefile of one point without a system of its own.
    std::ofstream(temp.path("point.csv")) << "x,y\n500000,3700000\n";
    // The stream that wrote the CSV was a temporary, closed at the end of its statement, so the
    // content is on disk before ogr2ogr reads it. The two open options turn the columns x and y
    // into point geometry.
    const std::string made = VeskTest::runCommand("cd '" + temp.dir().string() +
                                                      "' && ogr2ogr -f 'ESRI Shapefile' point.shp point.csv "
                                                      "-oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y",
                                                  status);
    ASSERT_EQ(status, 0) << made;

    const VeskTest::DatumShiftSystem shifted = VeskTest::datumShiftSystems()[0];
    // The reference comes from the same tool that later reads the ".prj", so differences in how a
    // GDAL version prints PROJ strings cancel out.
    const std::string expected =
        VeskTest::runCommand("gdalsrsinfo -o proj4 '" + shifted.wkt + "'", status);
    // Without this check, a reference that had itself lost the shift would equal a ".prj" that
    // lost it too, and the test would prove nothing.
    ASSERT_NE(expected.find("+towgs84=100,200,300"), std::string::npos) << expected;
    for (const char* format : {"WKT1_GDAL", "WKT2_2019", "PROJJSON"}) {
        SCOPED_TRACE(format);
        OrthoPhotoOutputFiles::Request request;
        request.fileName = QString::fromStdString(temp.path("ortho.tif"));
        request.exportWorldFile = true;
        // The same system is given in three notations, and the tool's output is used unedited as
        // the project's text, since the ".wtk" has to match it character for character.
        request.coordinateSystem = QString::fromStdString(
            VeskTest::runCommand(std::string("projinfo -q -o ") + format + " '" + shifted.wkt + "'", status));
        ASSERT_EQ(status, 0);
        const OrthoPhotoOutputFiles::Outcome outcome = OrthoPhotoOutputFiles::write(builder, request);
        ASSERT_TRUE(outcome.succeeded()) << outcome.errors.join("\n").toStdString();
        EXPECT_EQ(fileText(temp.path("ortho.tifw.wtk")), request.coordinateSystem.toStdString());
        const std::string prj = fileText(temp.path("ortho.prj"));
        // rfind with position 0 matches at the very start only. This rules out WKT2, which begins
        // with "PROJCRS[", and PROJJSON, which begins with a brace.
        EXPECT_EQ(prj.rfind("PROJCS[", 0), 0u) << prj;
        EXPECT_EQ(VeskTest::runCommand("gdalsrsinfo -o proj4 '" + temp.path("ortho.prj") + "'", status), expected)
            << prj;
        // A shapefile takes its system from the ".prj" with the same base name, hence the copy to
        // "point.prj". From the second format on that file already exists, and copy_file would
        // throw without the overwrite option.
        std::filesystem::copy_file(temp.path("ortho.prj"), temp.path("point.prj"),
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string layer = VeskTest::runCommand("ogrinfo -so '" + temp.path("point.shp") + "' point", status);
        EXPECT_EQ(status, 0) << layer;
        // ogrinfo prints "(unknown)" for a layer without a system, so this shows the copied file
        // was understood. The 300 looked for below is the third term of the datum shift.
        EXPECT_EQ(layer.find("(unknown)"), std::string::npos) << layer;
        EXPECT_NE(layer.find("UTM_11N_on_a_custom_datum"), std::string::npos) << layer;
        EXPECT_NE(layer.find("PARAMETER[\"Z-axis translation\",300"), std::string::npos) << layer;
    }
}

// A full folder is found before the run; a write that fails part-way (the
// elevation model at half of its bytes) replaces none of the files and
// leaves nothing beside them.
TEST(OrthoPhotoFiles, AFullFolderFailsFirstAndAFailedWriteReplacesNothing)
{
    VeskTest::TempFolder temp("ortho_full");
    const QString name = QString::fromStdString(temp.path("ortho.tif"));
    // An empty string means that the folder can take the files.
    EXPECT_EQ(OrthoPhotoOutputFiles::checkFolder(name, 100, 100, true, true), QString());
    // 1 << 30 still fits an int, but the pixel count, 2^60, does not, so the size estimate must be
    // made in a wider type to arrive at this message instead of wrapping to a small number.
    EXPECT_EQ(OrthoPhotoOutputFiles::checkFolder(name, 1 << 30, 1 << 30, true, true).toStdString(),
              "Cannot write into " + temp.dir().string() + ": No space left on device");
    // The message names the folder rather than the file, together with the system's own reason.
    EXPECT_EQ(OrthoPhotoOutputFiles::checkFolder(QString::fromStdString(temp.path("gone/ortho.tif")), 10, 10, true, false)
                  .toStdString(),
              "Cannot write into " + temp.path("gone") + ": No such file or directory");

    OrthoPhotoOptions options = downwardView(21, 21, 0, 0, 2, 2);
    options.composeImage = true;
    OrthoPhotoBuilder builder(options, orthoFlatSquare(), {}, nullptr);
    runFilesBuilder(builder);
    ASSERT_TRUE(builder.isCompleted()) << builder.summary().line();
    OrthoPhotoOutputFiles::Request request;
    request.fileName = name;
    request.exportWorldFile = true;
    request.exportDem = true;
    request.coordinateSystem = "PROJCS[\"x\"]";
    const std::vector<std::string> files = {"ortho.tif",      "ortho.tifw",      "ortho.tifw.wtk",      "ortho.prj",
                                            "ortho_dem.tiff", "ortho_dem.tiffw", "ortho_dem.tiffw.wtk", "ortho_dem.prj"};
    // Every target gets its own earlier content, so a file that was replaced, emptied or removed
    // shows up in the comparison after the failed write.
    for (const std::string& file : files)
        std::ofstream(temp.path(file)) << "previous " << file;
    {
        // The fault lasts to the end of this block, which is why the last write of the test,
        // outside it, can succeed.
        VeskCore::AtomicOutputFile::ScopedFault fault({"/ortho_dem.tiff", 200, false, false});
        const OrthoPhotoOutputFiles::Outcome outcome = OrthoPhotoOutputFiles::write(builder, request);
        // The set is written as a whole: one write that breaks off yields one error and an empty
        // list, even for files that could have been written. This differs from a run without an
        // image, where the remaining files are kept.
        EXPECT_TRUE(outcome.written.isEmpty());
        ASSERT_EQ(outcome.errors.size(), 1);
        EXPECT_EQ(outcome.errors.front().toStdString(), temp.path("ortho_dem.tiff") + ": No space left on device");
    }
    for (const std::string& file : files)
        EXPECT_EQ(fileText(temp.path(file)), "previous " + file);
    // Counting regular files of whatever name catches a leftover temporary without knowing how
    // temporaries are named.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.dir()))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, files.size()) << "no temporary stays";
    // The same builder and request now succeed over the existing files, so the failed attempt left
    // nothing that blocks a retry.
    const OrthoPhotoOutputFiles::Outcome outcome = OrthoPhotoOutputFiles::write(builder, request);
    EXPECT_EQ(outcome.written.size(), 8) << outcome.errors.join("\n").toStdString();
    EXPECT_NE(fileText(temp.path("ortho_dem.tiff")), "previous ortho_dem.tiff");
}
