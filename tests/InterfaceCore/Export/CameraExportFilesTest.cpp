// The camera parameter, visibility and Bundler files of the cameras-and-
// points export: the Euler extraction against recomposition, the lines of a
// camera with known geometry, the distortion orders, file names from unsafe
// camera names, a read-only folder, and the Bundler file of the rendered
// object ring reprojected against the project's cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <Eigen/Geometry>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/Export/CameraParameterFiles.h"
#include "InterfaceCore/Export/ExportSummary.h"
#include "InterfaceCore/Export/SfmExchangeFiles.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ExternalTools.h"
#include "support/SyntheticDataset.h"

namespace CameraExportFilesTest {

// Builds the rotation independently of the exporter, so the Euler test compares two separate
// calculations. Axis 0, 1 or 2 is X, Y or Z and the angle is in radians.
Eigen::Matrix3d axisRotation(unsigned axis, double angle)
{
    return Eigen::AngleAxisd(angle, Eigen::Vector3d::Unit(int(axis))).toRotationMatrix();
}

// Binary mode keeps the line endings as they were written. A file that can't be opened gives an
// empty string, so callers see a missing file as a wrong line count.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline at the end of a file adds no element, but an empty line in the middle counts:
// "a\n\nb\n" gives three entries. The line counts asserted below rely on this.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A camera of 4000 x 3000 pixels, fx = fy = 3000, R = diag(1, -1, -1) (looking
// down world -z, image top towards +y) at (1, 2, 10).
VeskCore::Pointer0<DozuViD::Camera> downwardCamera(const std::string& name)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << 3000, 0, 2000, 0, 3000, 1500, 0, 0, 1;
    calibration->setK(K);
    // The five values differ so that a swapped pair shows up in the written files. The internals
    // table prints them as 0.1 0.2 0.5 0.3 0.4 under k1 k2 k3 p1 p2, so the setter's order is k1,
    // k2, p1, p2, k3.
    calibration->setDistortion(0.1, 0.2, 0.3, 0.4, 0.5);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    camera->setImagePath("/nonexistent/" + name, 4000, 3000);
    camera->setCalibration(calibration);
    const Eigen::Matrix3d R = Eigen::Vector3d(1, -1, -1).asDiagonal();
    camera->setRotation(R);
    // The camera stores t = -R C and not its centre: here t = (-1, 2, 10). The expected
    // projection, modelview and Bundler translations below all follow from these numbers.
    camera->setTranslation(-R * Eigen::Vector3d(1, 2, 10));
    // Comes after K, R and t are set, because the projection combines all three. A test that moves
    // a camera afterwards has to call it again.
    camera->refreshProjection();
    return camera;
}

// The wrappers keep the order of the list, which matters to the tests that address cameras by
// index or expect their lines in sequence.
QVector<WorkspaceCameraPtr> workspaceCameras(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras)
{
    QVector<WorkspaceCameraPtr> out;
    for (const auto& camera : cameras)
        out.append(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
    return out;
}

// Runs the 12 orders in which neighbouring axes differ (3 x 2 x 2), each with 50 random rotations,
// and rebuilds the matrix from the three angles.
TEST(CameraExportEuler, RecomposesEveryValidOrderWithinItsRanges)
{
    VeskTest::SyntheticRandom random(11);
    for (unsigned a0 = 0; a0 < 3; ++a0)
        for (unsigned a1 = 0; a1 < 3; ++a1)
            for (unsigned a2 = 0; a2 < 3; ++a2) {
                // Two turns in a row about the same axis merge into one, which leaves too little
                // freedom to reach a general rotation. An order such as Z, X, Z stays in, since
                // only neighbours must differ.
                if (a0 == a1 || a1 == a2)
                    continue;
                for (int n = 0; n < 50; ++n) {
                    const Eigen::Matrix3d M = random.rotation(M_PI);
                    const Eigen::Vector3d e = CameraParameterFiles::eulerAngles(M, a0, a1, a2);
                    // The multiplication order fixes the convention: the first angle is the
                    // leftmost factor, so it acts last on a column vector. Reversing the product
                    // would describe other angles.
                    const Eigen::Matrix3d back = axisRotation(a0, e[0]) * axisRotation(a1, e[1]) * axisRotation(a2, e[2]);
                    ASSERT_LT((back - M).norm(), 1e-9) << a0 << a1 << a2;
                    // Several angle triples can give the same matrix, so recomposition alone
                    // doesn't pin down the result. The ranges do: the first angle lies in 0 to pi,
                    // the others within pi of zero, with a little slack for rounding at the ends.
                    EXPECT_GE(e[0], -1e-12);
                    EXPECT_LE(e[0], M_PI + 1e-12);
                    EXPECT_LE(std::abs(e[1]), M_PI + 1e-12);
                    EXPECT_LE(std::abs(e[2]), M_PI + 1e-12);
                }
            }
}

// Turning the camera's y and z axes round makes R = diag(1, -1, -1) the identity, whose angles are
// zero about whatever axes are chosen. So all 27 combinations run here, including those with
// repeated axes that the recomposition test leaves out.
TEST(CameraExportFiles, ALookDownWorldMinusZHasZeroAnglesForEveryAxisOrder)
{
    const auto camera = downwardCamera("down.jpg");
    for (unsigned a0 = 0; a0 < 3; ++a0)
        for (unsigned a1 = 0; a1 < 3; ++a1)
            for (unsigned a2 = 0; a2 < 3; ++a2) {
                // Splitting at white space works because the quoted camera name holds no blank; a
                // name with a space would yield more than the seven fields asserted next.
                const std::vector<std::string> fields = [&] {
                    std::istringstream in(CameraParameterFiles::externalsLine(*camera, a0, a1, a2));
                    std::vector<std::string> out;
                    for (std::string f; in >> f;)
                        out.push_back(f);
                    return out;
                }();
                ASSERT_EQ(fields.size(), 7u);
                EXPECT_EQ(fields[0], "\"down.jpg\"");
                EXPECT_EQ(fields[1] + " " + fields[2] + " " + fields[3], "1.000000 2.000000 10.000000");
                // The fields are the name, the centre and then the three angles. The absolute
                // value lets a printed "-0.000000" count as zero, and with six decimals a tiny
                // rounding residue disappears as well.
                for (int k = 4; k < 7; ++k)
                    EXPECT_EQ(std::abs(std::stod(fields[k])), 0.0) << a0 << a1 << a2 << ": " << fields[k];
            }
}

TEST(CameraExportFiles, WritesTheTablesThePpmAndOpenGLFilesWithTheirOrders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = QDir(dir.path()).absolutePath().toStdString();
    // The second name tries to climb out of the folder. It goes through the same writers as the
    // ordinary one, and the checks at the end look for where its files landed.
    const CameraParameterFiles files(workspaceCameras({downwardCamera("a.jpg"), downwardCamera("../evil")}));
    ExportSummary summary;
    // The axes 2, 1, 0 stand for Z, Y, X, which the third header line of externals.txt must spell
    // out in that order.
    EXPECT_TRUE(files.writeInternalsAndExternals(folder, 2, 1, 0, summary));
    EXPECT_TRUE(files.writeProjectionMatrices(folder, summary));
    EXPECT_TRUE(files.writeOpenGLMatrices(folder, summary));
    EXPECT_TRUE(files.writeInternalsXml(folder, summary));
    EXPECT_TRUE(summary.succeeded()) << summary.message();

    const auto internals = lines(readText(folder + "/internals.txt"));
    // Two header lines and one line per camera.
    ASSERT_EQ(internals.size(), 4u);
    EXPECT_EQ(internals[1], "### ImageName fx fy cx cy skew k1 k2 k3 p1 p2");
    EXPECT_EQ(internals[2], "\"a.jpg\" 3000.000000 3000.000000 2000.000000 1500.000000 0.000000 0.100000 0.200000 "
                            "0.500000 0.300000 0.400000");
    const auto externals = lines(readText(folder + "/externals.txt"));
    ASSERT_EQ(externals.size(), 5u);
    EXPECT_EQ(externals[2], "### First Axis of Rotation Z, Second Axis of Rotation Y, Third Axis of Rotation X");
    // With the project's system, a header line names it.
    CameraParameterFiles named(workspaceCameras({downwardCamera("a.jpg")}));
    // Written into the same folder, so externals.txt is replaced. The count stays at five for
    // another reason than before: four header lines and one camera instead of three and two.
    named.setCoordinateSystemName("WGS 84 / UTM zone 11N (EPSG:32611)");
    EXPECT_TRUE(named.writeInternalsAndExternals(folder, 2, 1, 0, summary));
    const auto namedExternals = lines(readText(folder + "/externals.txt"));
    ASSERT_EQ(namedExternals.size(), 5u);
    EXPECT_EQ(namedExternals[3], "### Coordinate system: WGS 84 / UTM zone 11N (EPSG:32611)");

    const auto ppm = lines(readText(folder + "/a.jpg.ppm"));
    ASSERT_EQ(ppm.size(), 4u);
    // First row of K [R t]: 3000 * (1, 0, 0, -1) + 2000 * (0, 0, -1, 10) = (3000, 0, -2000,
    // 17000).
    EXPECT_EQ(ppm[0], "3000 0 -2000 17000 ");
    // Here the distortion keeps the order in which it was set, unlike internals.txt, where the
    // third radial term moves ahead of the tangential ones.
    EXPECT_EQ(ppm[3], "0.100000 0.200000 0.300000 0.400000 0.500000 ");

    const auto gl = lines(readText(folder + "/a.jpg.opengl"));
    ASSERT_EQ(gl.size(), 3u);
    // The vertical angle is 2 atan(1500 / 3000) = 53.130102 degrees, half the image height over
    // the focal length, and the aspect is 4000 / 3000.
    EXPECT_EQ(gl[0], "fovy 53.130102 aspect 1.333333 ");
    EXPECT_EQ(gl[1], "Modelview Matrix ");
    // V = diag(1, -1, -1, 1) [R t]: the identity rotation and -O... column by column.
    EXPECT_EQ(gl[2], "1 0 0 0 0 1 0 0 0 0 1 0 -1 -2 -10 1 ");

    // The unsafe name stays one component inside the folder.
    const QStringList inside = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The listing includes hidden files because a cleaned name may still begin with a dot. Two
    // matches mean that both cameras got a file of their own in this folder.
    EXPECT_EQ(inside.filter(".ppm").size(), 2);
    EXPECT_EQ(inside.filter(".opengl").size(), 2);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../evil.ppm")));
    // The calibrations as a file xmllint reads.
    int status = 0;
    const std::string lint = VeskTest::runCommand("xmllint --noout '" + folder + "/internals.xml'", status);
    // Without xmllint the shell's message says "not found" and the exit status tells nothing about
    // the XML, so the check is passed over.
    if (lint.find("not found") == std::string::npos)
        EXPECT_EQ(status, 0) << lint;
}

TEST(CameraExportFiles, ImagePlanesSitATenthOfTheSpreadInFrontOfTheirCameras)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto a = downwardCamera("a.jpg");
    auto b = downwardCamera("b.jpg");
    const Eigen::Matrix3d R = Eigen::Vector3d(1, -1, -1).asDiagonal();
    // The centres are now (1, 2, 10) and (21, 2, 10) with their mean at x = 11. Each camera is 10
    // from it, so a tenth of the spread puts the planes at depth 1.
    b->setTranslation(-R * Eigen::Vector3d(21, 2, 10)); // 20 apart: 10 from the mean
    b->refreshProjection();
    const CameraParameterFiles files(workspaceCameras({a, b}));
    ExportSummary summary;
    ASSERT_TRUE(files.writeImagePlanesAndRigs(dir.path().toStdString(), summary));
    EXPECT_TRUE(summary.succeeded()) << summary.message();
    const auto obj = lines(readText(dir.path().toStdString() + "/a.jpg.obj"));
    ASSERT_EQ(obj.size(), 12u);
    EXPECT_EQ(obj[0], "mtllib a.jpg.mtl");
    EXPECT_EQ(obj[1], "vt 0 1");
    // Pixel (0, 0) one unit below the centre along the view, at the frame's corner.
    EXPECT_EQ(obj[5], "v 0.333333 2.500000 9.000000 ");
    // The corner opposite pixel (0, 0): pixel (4000, 3000) has the ray (2000 / 3000, 1500 / 3000,
    // 1) = (0.667, 0.5, 1). Turned into the world this is (0.667, -0.5, -1), and adding the centre
    // (1, 2, 10) gives (1.667, 1.5, 9).
    EXPECT_EQ(obj[7], "v 1.666667 1.500000 9.000000 ");
    // The texture is named without a folder, so the reader looks for the image beside the material
    // file.
    EXPECT_NE(readText(dir.path().toStdString() + "/a.jpg.mtl").find("map_Kd a.jpg\n"), std::string::npos);
    EXPECT_TRUE(QFile::exists(dir.path() + "/b.jpg_maya.txt"));
}

// A folder that takes no files: read-only, or (for a test run as root,
// which writes into read-only folders) a path through a plain file.
TEST(CameraExportFiles, AFolderThatTakesNoFilesFailsEveryFileAndWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The execute bit stays so that the folder can still be entered; only creating files in it is
    // refused.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    std::string folder = dir.path().toStdString();
    // Permission bits don't stop root, so the test tries a real write instead of trusting them. If
    // it works, a plain file takes the folder's place, and no path below a plain file can be
    // opened by any user.
    if (QFile(dir.path() + "/probe").open(QIODevice::WriteOnly)) {
        QFile::remove(dir.path() + "/probe");
        folder = (dir.path() + "/probe").toStdString();
        std::ofstream(folder) << "x";
    }
    const CameraParameterFiles files(workspaceCameras({downwardCamera("a.jpg")}));
    ExportSummary summary;
    EXPECT_FALSE(files.writeInternalsAndExternals(folder, 0, 1, 2, summary));
    EXPECT_FALSE(files.writeProjectionMatrices(folder, summary));
    EXPECT_FALSE(summary.succeeded());
    // The internals, the externals and one projection matrix: each file is reported on its own,
    // and the first failure doesn't keep the next one from being tried.
    EXPECT_EQ(summary.failures().size(), 3u) << summary.message();
    // The one file allowed is the probe, which exists only in the root case.
    EXPECT_LE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    // Gives the write permission back before the temporary folder is cleaned up, since entries
    // can't be deleted from a read-only folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(CameraExportFiles, EveryFailedFileSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This subfolder is never created, and the writers are expected to report that rather than
    // make it.
    const std::string folder = (dir.path() + "/missing").toStdString();
    const CameraParameterFiles files(workspaceCameras({downwardCamera("a.jpg")}));
    ExportSummary summary;
    EXPECT_FALSE(files.writeInternalsXml(folder, summary));
    EXPECT_FALSE(files.writeInternalsAndExternals(folder, 0, 1, 2, summary));
    EXPECT_FALSE(files.writeProjectionMatrices(folder, summary));
    // One for the XML file, two from the internals and externals call, and one for the single
    // camera's matrix.
    ASSERT_EQ(summary.failures().size(), 4u) << summary.message();
    for (const std::string& failure : summary.failures()) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix. The text after it must carry the system's reason.
        EXPECT_EQ(failure.rfind("Could not write " + folder + "/", 0), 0u) << failure;
        EXPECT_NE(failure.find(": No such file or directory"), std::string::npos) << failure;
    }
}

TEST(CameraExportFiles, NoCamerasIsAFailureNotAnEmptySuccess)
{
    QTemporaryDir dir;
    const CameraParameterFiles files({});
    ExportSummary summary;
    EXPECT_FALSE(files.writeProjectionMatrices(dir.path().toStdString(), summary));
    // Axis 3 lies outside 0 to 2. The call adds a single message about the axis, not one per file,
    // and does so even though the camera list is empty too.
    EXPECT_FALSE(files.writeInternalsAndExternals(dir.path().toStdString(), 0, 1, 3, summary));
    ASSERT_EQ(summary.failures().size(), 2u);
    EXPECT_EQ(summary.failures()[1], "Wrong Rotation Axis");
}

TEST(SfmExchangeFiles, VisibilityAndBundlerOfASmallCloud)
{
    auto a = downwardCamera("a.jpg");
    // Unequal focal lengths show how the single Bundler focal is formed: (1000 + 1002) / 2 = 1001.
    a->getCalibration()->setFocals(1000, 1002);
    auto b = downwardCamera("b.jpg");
    // A copy gives b the same numbers without sharing the object. It has to be made after
    // setFocals, or b would keep 3000.
    b->setCalibration(VeskCore::Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration(*a->getCalibration())));
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (int j = 0; j < 3; ++j) {
        auto* point = new DozuViD::Point;
        // The x value needs eight digits and z runs through 0, 1e-5 and 2e-5, so both a rounded
        // coordinate and a change to exponent notation show in the text.
        point->setPosition(1234.5678, 0.5, 1e-5 * j);
        point->setColor(10, 20, 255);
        cloud->addPoint(point);
        // The middle point stays unseen. It must be missing from the visibility list without
        // shifting the others, which keep the indices 0 and 2, and must still appear in the
        // Bundler file with no views.
        if (j != 1) {
            a->addPoint(point, Eigen::Vector2d(100.25, 7));
            point->addCamera(a.get());
            point->addObservation(a.get(), Eigen::Vector2d(100.25, 7));
        }
    }
    const QVector<WorkspaceCameraPtr> cameras = workspaceCameras({a, b});
    // Set on the workspace camera after wrapping: the visibility text has to use this name, while
    // b, which isn't renamed, shows its own.
    cameras[0]->setName("Front");
    const SfmExchangeFiles files(cameras, cloud.get());
    // The text starts with the number of cameras, and an empty line closes each block. Camera b
    // sees nothing and still gets its heading.
    EXPECT_EQ(files.visibilityText(), "2\nVisibility for camera Front\n0 100.25 7\n2 100.25 7\n\n"
                                      "Visibility for camera b.jpg\n\n");
    const auto bundle = lines(files.bundlerText());
    // Two header lines, five per camera (focal and distortion, three rows of R, t) and three per
    // point. So the cameras fill entries 2 to 11 and the points start at 12.
    ASSERT_EQ(bundle.size(), 2u + 2 * 5 + 3 * 3);
    EXPECT_EQ(bundle[0], "# Bundle file v0.3");
    EXPECT_EQ(bundle[1], "2 3");
    EXPECT_EQ(bundle[2], "1001 0 0");
    // Bundler's axes: rows 2 and 3 of R and t negated; the key point about
    // the principal point (2000, 1500) with y up; coordinates to a millionth.
    EXPECT_EQ(bundle[3], "1 0 0");
    EXPECT_EQ(bundle[4], "0 1 0");
    EXPECT_EQ(bundle[5], "0 0 1");
    // From t = (-1, 2, 10) with the second and third components negated.
    EXPECT_EQ(bundle[6], "-1 -2 -10");
    EXPECT_EQ(bundle[12], "1234.5678 0.5 0");
    EXPECT_EQ(bundle[13], "10 20 255");
    // One view, by camera 0 with key 0. The pixel (100.25, 7) becomes x = 100.25 - 2000 = -1899.75
    // and y = 1500 - 7 = 1493.
    EXPECT_EQ(bundle[14], "1 0 0 -1899.75 1493");
    EXPECT_EQ(bundle[15], "1234.5678 0.5 1e-05");
    // The third line of the middle point, entries 15 to 17: a view count of zero with nothing
    // after it.
    EXPECT_EQ(bundle[17], "0");

    ExportSummary summary;
    // A null cloud must end in a recorded failure, just as the folder that doesn't exist does in
    // the next call.
    const SfmExchangeFiles none(cameras, nullptr);
    EXPECT_FALSE(none.writeBundler("/nonexistent/bundle.rd.out", summary));
    EXPECT_FALSE(files.writeBundler("/nonexistent/bundle.rd.out", summary));
    EXPECT_EQ(summary.failures().size(), 2u);
}

// Read back as a Bundler reader does: P = R X + t, p = -P.xy / P.z, the
// pixel f p about the image centre with y up.
TEST(SfmExchangeFilesOnTheObjectRing, EveryBundlerObservationReprojectsWithBundlersFormulas)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, false);
    // A fatal assertion inside the helper returns only from the helper, so without this check the
    // test would go on with a half-built project.
    ASSERT_FALSE(HasFatalFailure());
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    ASSERT_GT(cameras.size(), 10);
    // The points' observation maps, as loading a project fills them.
    for (const WorkspaceCameraPtr& camera : cameras)
        for (const auto& observation : camera->getCamera()->getPoints())
            observation.first->addObservation(camera->getCamera().get(), Eigen::MatrixXd(observation.second));
    const DozuViD::PointCloud& cloud = *document.pointClouds().front()->getPointCloud();
    const std::string path = temp.path().toStdString() + "/bundle.rd.out";
    ExportSummary summary;
    ASSERT_TRUE(SfmExchangeFiles(cameras, &cloud).writeBundler(path, summary)) << summary.message();

    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    ASSERT_EQ(header, "# Bundle file v0.3");
    std::size_t nc = 0, np = 0;
    in >> nc >> np;
    ASSERT_EQ(nc, std::size_t(cameras.size()));
    ASSERT_EQ(np, cloud.size());
    std::vector<Eigen::Matrix3d> Rs(nc);
    std::vector<Eigen::Vector3d> ts(nc);
    for (std::size_t c = 0; c < nc; ++c) {
        double f, k1, k2;
        in >> f >> k1 >> k2;
        const Eigen::Vector2d focals = cameras[int(c)]->getCamera()->getCalibration()->getFocals();
        // The tolerance is relative to f because the file holds a limited number of digits.
        EXPECT_NEAR(f, 0.5 * (focals.x() + focals.y()), 1e-5 * f);
        for (int r = 0; r < 3; ++r)
            in >> Rs[c](r, 0) >> Rs[c](r, 1) >> Rs[c](r, 2);
        in >> ts[c].x() >> ts[c].y() >> ts[c].z();
    }
    std::size_t observations = 0;
    std::vector<double> errors;
    double worst = 0.0;
    for (std::size_t p = 0; p < np; ++p) {
        Eigen::Vector3d X;
        int r, g, b, views;
        in >> X.x() >> X.y() >> X.z() >> r >> g >> b >> views;
        // A short or garbled file stops the loop here, before values that were never read are used
        // as indices.
        ASSERT_TRUE(in) << "point " << p;
        const DozuViD::Point& point = *cloud.getPoint(std::uint32_t(p));
        EXPECT_EQ(views, int(point.getObservations().size()));
        for (int v = 0; v < views; ++v) {
            int c, key;
            Eigen::Vector2d x;
            in >> c >> key >> x.x() >> x.y();
            ASSERT_LT(std::size_t(c), nc);
            const DozuViD::Camera& camera = *cameras[c]->getCamera();
            const Eigen::Vector3d P = Rs[std::size_t(c)] * X + ts[std::size_t(c)];
            // A Bundler camera looks along its negative z axis, so a point it sees has negative
            // depth. A positive value would mean that the axis flip is missing.
            ASSERT_LT(P.z(), 0.0) << "in front of a Bundler camera";
            double f = 0;
            {
                const Eigen::Vector2d focals = camera.getCalibration()->getFocals();
                f = 0.5 * (focals.x() + focals.y());
            }
            // The minus sign cancels the negative depth: with f = 1000 and P = (1, 2, -10) the
            // pixel is (100, 200), to the right of and above the centre.
            const Eigen::Vector2d reprojected = -f * P.head<2>() / P.z();
            errors.push_back((reprojected - x).norm());
            // The key point is the project's observation in Bundler's frame.
            Eigen::Vector2d stored;
            ASSERT_TRUE(point.getObservation(&camera, stored));
            const Eigen::Vector2d c0 = camera.getCalibration()->getPrincipalPoint();
            // Undoes the project's frame by hand: x relative to the principal point, y turned
            // upwards. This compares the written key point with the stored one directly, so only
            // the rounding of the text may remain.
            worst = std::max(worst, (x - Eigen::Vector2d(stored.x() - c0.x(), c0.y() - stored.y())).norm());
            ++observations;
        }
    }
    // Guards against a file with hardly any observations, for which the error limits would say
    // nothing.
    EXPECT_GT(observations, 1000u);
    EXPECT_LT(worst, 0.01);
    // Puts the median in its place without a full sort. Reprojection also carries the measuring
    // error of the points, so its limit is a whole pixel and a few outliers don't decide the
    // result.
    std::nth_element(errors.begin(), errors.begin() + long(errors.size() / 2), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 1.0) << "median reprojection error in pixels";
}

} // namespace CameraExportFilesTest
