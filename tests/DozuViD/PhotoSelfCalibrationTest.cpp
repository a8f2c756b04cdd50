// Photographs alone, as a user gives them: the import makes the starting
// calibration (EXIF focal length, or a guess of 1.2 x the long side) and the
// orientation refines it. Judged after a similarity alignment on the camera
// centres: the real Herz-Jesus-P8 set (skipped when ../shared/data lacks
// it), with no EXIF focal length, with one 5 % too long and 5 % too short,
// and with its true calibration given; and the rendered scenes with their
// EXIF focal length removed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "DozuViD/PhotoCalibration.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/RenderedScene.h"
#include "support/RingSubsets.h"
#include "support/SharedMatching.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using DozuViD::Camera;
using DozuViD::CameraCalibration;
using VeskCore::Pointer0;

namespace {

// A true camera: K, R world to camera, centre.
struct TrueView {
    Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
};
using Truth = std::map<std::string, TrueView>;

struct Scores {
    int oriented = 0;
    double medianCentre = 0.0;   // scene units
    double largestCentre = 0.0;  // scene units
    double span = 0.0;           // largest distance between true centres
    double medianRotation = 0.0; // degrees
    double focalError = 0.0;     // per cent, the first oriented camera's mean focal length
};

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? std::nan("") : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

Scores score(const std::vector<Pointer0<Camera>>& cameras, const Truth& truth)
{
    Scores s;
    for (const auto& a : truth)
        for (const auto& b : truth)
            s.span = std::max(s.span, (a.second.centre - b.second.centre).norm());
    std::vector<const Camera*> oriented;
    for (const Pointer0<Camera>& c : cameras)
        if (c->isOriented() && truth.count(c->getName()))
            oriented.push_back(c.get());
    s.oriented = static_cast<int>(oriented.size());
    if (oriented.size() < 3)
        return s;
    const Eigen::Index n = static_cast<Eigen::Index>(oriented.size());
    Eigen::Matrix3Xd from(3, n), to(3, n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::VectorXd& c = oriented[k]->getCenter();
        from.col(k) << c(0), c(1), c(2);
        to.col(k) = truth.at(oriented[k]->getName()).centre;
    }
    const Eigen::Matrix4d T = Eigen::umeyama(from, to, true);
    const double scale = std::cbrt(T.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / scale;
    std::vector<double> centres, rotations;
    for (Eigen::Index k = 0; k < n; ++k) {
        const TrueView& t = truth.at(oriented[k]->getName());
        const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * from.col(k) + T.block<3, 1>(0, 3);
        centres.push_back((aligned - t.centre).norm());
        const Eigen::Matrix3d D = Eigen::Matrix3d(oriented[k]->getRotation()) * Rw.transpose() * t.R.transpose();
        rotations.push_back(std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI);
    }
    s.medianCentre = medianOf(centres);
    s.largestCentre = *std::max_element(centres.begin(), centres.end());
    s.medianRotation = medianOf(rotations);
    const Eigen::MatrixXd& K = oriented.front()->getCalibration()->getK();
    const Eigen::Matrix3d& Kt = truth.at(oriented.front()->getName()).K;
    s.focalError = 100.0 * ((K(0, 0) + K(1, 1)) / (Kt(0, 0) + Kt(1, 1)) - 1.0);
    return s;
}

void print(const char* what, const Scores& s, std::size_t total, double unit, const char* unitName)
{
    std::printf("[%s] oriented %d of %zu, centre error median %.2f %s, largest %.2f %s (%.3f %% of the span), "
                "rotation error median %.4f deg, focal error %+.3f %%\n",
                what, s.oriented, total, s.medianCentre / unit, unitName, s.largestCentre / unit, unitName,
                100.0 * s.largestCentre / s.span, s.medianRotation, s.focalError);
}

// The folder's photographs oriented as vesk-orient does it: every readable
// photo in name order, the import's calibrations, the engine's defaults with
// the thresholds scaled to the photographs.
struct FolderRun {
    std::vector<Pointer0<Camera>> cameras;
    std::vector<std::string> importLines;
    bool ok = false;
    // Kept: the cameras' observations (what makes them oriented) are its.
    Pointer0<DozuViD::PointCloud> cloud;
};

// The engine's matching file of its temporary folder.
const char* const kMatchingFile = "MiravelMatching.bin";

// What a run does with a matching file: match for itself and keep the
// result there, or read its matching from there.
enum class MatchingFile { None, Write, Read };

FolderRun orientFolder(const std::string& folder, const std::vector<Pointer0<CameraCalibration>>& given = {},
                       MatchingFile use = MatchingFile::None, const fs::path& matching = {}, bool global = false)
{
    FolderRun run;
    DozuViD::CamerasLoader().loadImages(folder, run.cameras, false);
    std::sort(run.cameras.begin(), run.cameras.end(),
              [](const Pointer0<Camera>& a, const Pointer0<Camera>& b) { return a->getName() < b->getName(); });
    std::vector<Pointer0<CameraCalibration>> calibrations;
    run.importLines = DozuViD::assignPhotoCalibrations(run.cameras, given, calibrations);
    const VeskTest::TempFolder temp("vesk_selfcal");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", temp.dir().string() + "/");
    if (use == MatchingFile::Read) {
        fs::copy_file(matching, temp.dir() / kMatchingFile);
        settings.setValue("Temp", "ImportMatching", true);
    } else if (use == MatchingFile::Write) {
        settings.setValue("Temp", "ExportMatching", true);
    }
    if (global)
        settings.setValue("Miravel", "GlobalReconstruction", true);
    const DozuViD::ScaledReprojectionThresholds thresholds(run.cameras, settings);
    DozuViD::Miravel engine(run.cameras, &settings, nullptr);
    run.ok = engine.runPipeline();
    run.cloud = engine.getPointCloud();
    if (run.ok && use == MatchingFile::Write) {
        // Renamed into place whole: a reader never sees part of it.
        fs::create_directories(matching.parent_path());
        const fs::path part = matching.string() + ".part";
        fs::copy_file(temp.dir() / kMatchingFile, part, fs::copy_options::overwrite_existing);
        fs::rename(part, matching);
    }
    return run;
}

bool haveExiftool()
{
    int status = 0;
    VeskTest::runCommand("exiftool -ver", status);
    return status == 0;
}

// Copies the photos (JPEG) of a folder and runs exiftool with the given
// tag arguments on the copies.
bool copyWithExif(const fs::path& from, const fs::path& to, const std::string& tags)
{
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from))
        if (e.path().extension() == ".jpg" || e.path().extension() == ".JPG")
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    int status = 0;
    const std::string out = VeskTest::runCommand(
        "exiftool -q -overwrite_original " + tags + " '" + to.string() + "'/*.jpg", status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

// --- Herz-Jesus-P8 --------------------------------------------------------

fs::path strechaFolder()
{
    const char* shared = std::getenv("VESK_SHARED_DATA");
    return fs::path(shared ? std::string(shared) : std::string(VESK_TEST_SOURCE_DIR) + "/../../shared/data") /
           "strecha" / "Herz-Jesus-P8";
}

// gt_dense_cameras/<photo>.camera: K (3 rows), distortion, R camera to world,
// centre, size.
bool readStrecha(const fs::path& folder, Truth& truth)
{
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "gt_dense_cameras", error)) {
        if (e.path().extension() != ".camera")
            continue;
        std::ifstream in(e.path());
        double v[24];
        for (double& x : v)
            in >> x;
        if (!in)
            return false;
        TrueView t;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                t.K(i, j) = v[3 * i + j];
                t.R(j, i) = v[12 + 3 * i + j];
            }
        t.centre << v[21], v[22], v[23];
        truth[e.path().stem().string()] = t;
    }
    return !error && truth.size() == 8;
}

// The matching of the eight photographs is the same in every test of the set
// (no calibration has distortion, and the matching's geometry is the
// fundamental matrix's): under CTest the photos-alone test keeps it in the
// file VESK_HERZJESUS_MATCHING names and the others read it. Without the
// variable, or without the file, each run matches for itself.
fs::path sharedMatching()
{
    const char* file = std::getenv("VESK_HERZJESUS_MATCHING");
    return file ? fs::path(file) : fs::path();
}

MatchingFile sharedMatchingUse(bool writer, const fs::path& file = sharedMatching())
{
    if (file.empty())
        return MatchingFile::None;
    if (writer)
        return MatchingFile::Write;
    return fs::exists(file) ? MatchingFile::Read : MatchingFile::None;
}

class StrechaHerzJesus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(strechaFolder() / "gt_dense_cameras"))
            GTEST_SKIP() << "the Herz-Jesus-P8 set is not in " << strechaFolder();
        ASSERT_TRUE(readStrecha(strechaFolder(), truth)) << "the Herz-Jesus-P8 set in " << strechaFolder()
                                                         << " cannot be read";
        // The photos alone: K.txt lies beside them.
        photos = temp.dir() / "photos";
        fs::create_directories(photos);
        for (const auto& t : truth)
            fs::create_symlink(strechaFolder() / "images" / t.first, photos / t.first);
    }
    // The true focal length, the mean of fx and fy.
    double trueFocal() const
    {
        const Eigen::Matrix3d& K = truth.begin()->second.K;
        return 0.5 * (K(0, 0) + K(1, 1));
    }
    // Goals: every photo, none off by more than 1 % of the span, focal within
    // 0.5 %, median centre error at most COLMAP's 8.8 mm and median rotation
    // error at most half of its 0.50 degrees.
    void expectGoals(const Scores& s) const
    {
        EXPECT_EQ(s.oriented, 8);
        EXPECT_LT(s.largestCentre, 0.01 * s.span);
        EXPECT_LT(std::abs(s.focalError), 0.5);
        EXPECT_LT(s.medianCentre, 0.0088);
        EXPECT_LT(s.medianRotation, 0.25);
    }
    // An EXIF focal length of scale times the true one: FocalLength in
    // millimetres at 200 pixels per millimetre.
    void runWithExifFocal(double scale, const char* what)
    {
        if (!haveExiftool())
            GTEST_SKIP() << "exiftool is not installed";
        const fs::path copy = temp.dir() / "exif";
        char tags[256];
        std::snprintf(tags, sizeof tags,
                      "-FocalLength=%.6f -FocalPlaneXResolution=200 -FocalPlaneYResolution=200 "
                      "-FocalPlaneResolutionUnit#=4",
                      scale * trueFocal() / 200.0);
        ASSERT_TRUE(copyWithExif(photos, copy, tags));
        const FolderRun run = orientFolder(copy.string(), {}, sharedMatchingUse(false), sharedMatching());
        ASSERT_TRUE(run.ok);
        ASSERT_FALSE(run.importLines.empty());
        EXPECT_NE(run.importLines[0].find("from the EXIF data"), std::string::npos) << run.importLines[0];
        EXPECT_NEAR(run.cameras.front()->getCalibration()->getFocals()(0), trueFocal(), 0.005 * trueFocal());
        const Scores s = score(run.cameras, truth);
        print(what, s, truth.size(), 0.001, "mm");
        expectGoals(s);
    }

    Truth truth;
    VeskTest::TempFolder temp{"vesk_herzjesus"};
    fs::path photos;
};

} // namespace

// Measured: 8 of 8, 3.84 mm, 0.070 degrees, focal -0.15 %.
TEST_F(StrechaHerzJesus, PhotosAloneRefineTheGuessedFocalLength)
{
    VeskTest::LogCapture log;
    const FolderRun run = orientFolder(photos.string(), {}, sharedMatchingUse(true), sharedMatching());
    ASSERT_TRUE(run.ok);
    // One warning for the one camera model, in the log as well.
    ASSERT_EQ(run.importLines.size(), 1u);
    EXPECT_EQ(run.importLines[0].rfind("WARNING: Unknown camera, 3072 x 2048: ", 0), 0u) << run.importLines[0];
    const Scores s = score(run.cameras, truth);
    print("Herz-Jesus, photos alone", s, truth.size(), 0.001, "mm");
    expectGoals(s);
    // The final adjustment refined the internal parameters.
    EXPECT_TRUE(log.contains("Perfoming final metric and radial adjustment."));
}

// Measured: 3.83 mm, 0.070 degrees, focal -0.15 %.
TEST_F(StrechaHerzJesus, ExifFocalLengthFivePercentLongIsRefined)
{
    runWithExifFocal(1.05, "Herz-Jesus, EXIF focal +5 %");
}

// Measured: 3.83 mm, 0.070 degrees, focal -0.15 %.
TEST_F(StrechaHerzJesus, ExifFocalLengthFivePercentShortIsRefined)
{
    runWithExifFocal(0.95, "Herz-Jesus, EXIF focal -5 %");
}

// The true calibration given in a calibration list is held as it is: the
// figures of the runs before self-calibration (3.1 mm, 0.12 degrees).
TEST_F(StrechaHerzJesus, GivenTrueCalibrationIsHeldFixed)
{
    const Eigen::Matrix3d& K = truth.begin()->second.K;
    Pointer0<CameraCalibration> given(new CameraCalibration);
    given->setWidth(3072);
    given->setHeight(2048);
    given->setFocals(K(0, 0), K(1, 1));
    given->setPrincipalPoint(K(0, 2), K(1, 2));
    const std::string list = (temp.dir() / "calibration.xml").string();
    ASSERT_TRUE(DozuViD::writeToXml(std::vector<Pointer0<CameraCalibration>>{given}, list));
    std::vector<Pointer0<CameraCalibration>> read;
    ASSERT_TRUE(DozuViD::readFromXml(read, list));
    const FolderRun run = orientFolder(photos.string(), read, sharedMatchingUse(false), sharedMatching());
    ASSERT_TRUE(run.ok);
    EXPECT_NE(run.importLines[0].find("held fixed"), std::string::npos) << run.importLines[0];
    const Scores s = score(run.cameras, truth);
    print("Herz-Jesus, true calibration", s, truth.size(), 0.001, "mm");
    EXPECT_EQ(s.oriented, 8);
    EXPECT_TRUE(run.cameras.front()->getCalibration()->getK().isApprox(Eigen::MatrixXd(K), 1e-9));
    EXPECT_LT(s.medianCentre, 0.0035);
    EXPECT_LT(s.medianRotation, 0.15);
}

// --- rendered scenes without EXIF focal length -------------------------------

namespace {

// How the run orients a scene without EXIF focal length: incremental (the
// pre-run, then the main run), global from the estimated intrinsics (no
// pre-run), or global with a photo of another scene (the same camera) that
// it leaves out, so that the run falls back to the pre-run.
enum class Route { Incremental, Global, GlobalFallsBack };

// The scene's photos with every EXIF tag a focal length could come from
// removed, oriented from the guess; all views and the focal length within
// 0.5 %, and the views reconstructed once: incrementally the main run takes
// the pre-run's cluster of every view as it is (no merge after the
// pre-run), globally no incremental step runs unless the run falls back.
// every > 1 keeps every so many views; a given order of view names renames
// the photos so that they sort that way.
void orientWithoutExifFocal(const char* name, int every, int views, const std::vector<std::string>& order = {},
                            Route route = Route::Incremental, const std::string& tags = "")
{
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    const VeskTest::RenderedScene scene = VeskTest::loadScene(name);
    const VeskTest::TempFolder temp(std::string("vesk_noexif_") + name);
    Truth truth;
    for (std::size_t i = 0; i < scene.cameras.size(); i += static_cast<std::size_t>(every)) {
        const VeskTest::SceneCamera& c = scene.cameras[i];
        std::string file = c.name;
        if (!order.empty()) {
            const auto at = std::find(order.begin(), order.end(), c.name);
            ASSERT_NE(at, order.end()) << c.name;
            const long place = static_cast<long>(at - order.begin());
            file = std::string(1, static_cast<char>('a' + place / 10)) + std::to_string(place % 10) + "_" + c.name;
        }
        fs::copy_file(c.imagePath, temp.dir() / file);
        truth[file] = TrueView{c.K, c.R, c.centre()};
    }
    if (route == Route::GlobalFallsBack)
        fs::copy_file(VeskTest::loadScene("aerial_grid").cameras.front().imagePath, temp.dir() / "foreign.jpg");
    int status = 0;
    const std::string out = VeskTest::runCommand(
        "exiftool -q -overwrite_original -FocalLength= -FocalLengthIn35mmFormat= -FocalPlaneXResolution= "
        "-FocalPlaneYResolution= -FocalPlaneResolutionUnit= " + tags + " '" + temp.dir().string() + "'/*.jpg",
        status);
    ASSERT_EQ(status, 0) << out;
    const VeskTest::LogCapture log;
    const FolderRun run = orientFolder(temp.dir().string(), {}, MatchingFile::None, {}, route != Route::Incremental);
    ASSERT_TRUE(run.ok);
    int preRuns = 0, mainRunSteps = -1, steps = 0;
    for (const std::string& line : log.lines())
        if (line.find("Starting second run with known parameters") != std::string::npos) {
            ++preRuns;
            mainRunSteps = 0;
        } else if (line.find("Reconstruction Step") != std::string::npos) {
            ++steps;
            if (mainRunSteps >= 0)
                ++mainRunSteps;
        }
    const bool fromEstimate = log.contains("refined the intrinsics from their estimate: no pre-run");
    if (route == Route::Global) {
        EXPECT_TRUE(fromEstimate);
        EXPECT_EQ(preRuns, 0);
        EXPECT_EQ(steps, 0) << "incremental steps";
    } else {
        EXPECT_FALSE(fromEstimate);
        EXPECT_EQ(preRuns, 1);
        EXPECT_EQ(mainRunSteps, 0) << "merges after the pre-run";
    }
    if (route == Route::GlobalFallsBack) {
        EXPECT_TRUE(log.contains("The global orientation from the estimated intrinsics left cameras out"));
    }
    ASSERT_EQ(run.importLines.size(), 1u);
    EXPECT_EQ(run.importLines[0].rfind("WARNING: ", 0), 0u) << run.importLines[0];
    const Scores s = score(run.cameras, truth);
    print(name, s, truth.size(), 0.001, "mm");
    EXPECT_EQ(s.oriented, views);
    EXPECT_LT(std::abs(s.focalError), 0.5);
    EXPECT_LT(s.largestCentre, 0.01 * s.span);
}

} // namespace

TEST(RenderedSelfCalibration, ObjectRingWithoutExifFocal)
{
    orientWithoutExifFocal("object_ring", 1, 24);
}

// Renamed so that the views sort in another order, which once made the
// pre-run start from a near-degenerate pair (views 20 and 9, across the
// ring) and lose the focal length.
TEST(RenderedSelfCalibration, ObjectRingWithoutExifFocalInAnotherOrder)
{
    const std::vector<std::string> order = {
        "view_21.jpg", "view_02.jpg", "view_19.jpg", "view_07.jpg", "view_23.jpg", "view_16.jpg",
        "view_08.jpg", "view_13.jpg", "view_20.jpg", "view_01.jpg", "view_17.jpg", "view_06.jpg",
        "view_09.jpg", "view_11.jpg", "view_04.jpg", "view_14.jpg", "view_05.jpg", "view_22.jpg",
        "view_18.jpg", "view_00.jpg", "view_10.jpg", "view_12.jpg", "view_15.jpg", "view_03.jpg"};
    orientWithoutExifFocal("object_ring", 1, 24, order);
}

// Tagged as mirrored top to bottom, the ring's photographs leave every
// pair's self-calibration near-degenerate (the views aim at one point), so
// that no cluster becomes metric by it: the pre-run starts again from the
// estimated focal length and refines it as it grows. Holding the estimate
// instead, the main run ended 0.56 % off.
TEST(RenderedSelfCalibration, ObjectRingMirroredWithoutExifFocal)
{
    const VeskTest::LogCapture log;
    orientWithoutExifFocal("object_ring", 1, 24, {}, Route::Incremental, "-Orientation#=4");
    EXPECT_TRUE(log.contains("the pre-run starts again from the estimated intrinsics"));
}

TEST(RenderedSelfCalibration, FacadeWalkWithoutExifFocal)
{
    orientWithoutExifFocal("facade_walk", 1, 15);
}

TEST(RenderedSelfCalibration, FacadeWalkWithoutExifFocalInReverseOrder)
{
    std::vector<std::string> order;
    for (int i = 14; i >= 0; --i)
        order.push_back("view_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    orientWithoutExifFocal("facade_walk", 1, 15, order);
}

TEST(RenderedSelfCalibration, AerialGridWithoutExifFocal)
{
    orientWithoutExifFocal("aerial_grid", 1, 25);
}

// With the global orientation on, it refines the guessed focal length in
// its own adjustments: the incremental work is not done at all. The facade
// walk's guess is 23 % off, the ring's 8 %.
TEST(RenderedSelfCalibration, GlobalOrientationRefinesTheGuessWithoutPreRun)
{
    orientWithoutExifFocal("object_ring", 1, 24, {}, Route::Global);
    orientWithoutExifFocal("facade_walk", 1, 15, {}, Route::Global);
}

// A photo the global orientation cannot place hands the run to the pre-run,
// which starts from the imported calibration again.
TEST(RenderedSelfCalibration, GlobalOrientationLeavingPhotosOutFallsBackToThePreRun)
{
    orientWithoutExifFocal("object_ring", 1, 24, {}, Route::GlobalFallsBack);
}

// --- self-calibration on subsets of the object ring -------------------------

namespace {

using VeskTest::RingSubset;
using VeskTest::kRingSubsets;

class RenderedRingSubsets : public ::testing::TestWithParam<RingSubset> {};

} // namespace

// Every view oriented; the refined principal point within 2 % of the image
// size of the truth, the focal length within its bound, and on the
// distorted ring k1 and k2 within 0.01. Measured (vesk-orient's path): 00-07
// 8 of 8, focal +1.66 %, principal point held at the centre (its height
// undetermined by one ring of views); 00-11 +0.37 %, held too; 08-15
// +0.45 %, (319.1, 237.1) px; the distorted ring k1 -0.1215, k2 0.059.
TEST_P(RenderedRingSubsets, SelfCalibrationStaysNearTheTruth)
{
    const RingSubset& subset = GetParam();
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring", "test", subset.distorted);
    const VeskTest::TempFolder temp(std::string("vesk_ring_") + subset.name);
    int views = 0;
    for (int i = subset.first; i <= subset.last && i < static_cast<int>(scene.cameras.size()); i += subset.step) {
        const VeskTest::SceneCamera& c = scene.cameras[static_cast<std::size_t>(i)];
        fs::create_symlink(c.imagePath, temp.dir() / c.name);
        ++views;
    }
    // The whole ring's matching (plain or distorted) is kept for the other
    // tests that orient those photographs (tests/DozuViD/suite.cmake).
    const bool wholeRing = subset.first == 0 && subset.step == 1 && views == static_cast<int>(scene.cameras.size());
    const fs::path shared =
        wholeRing ? VeskTest::SharedMatching(subset.distorted ? "VESK_RING_DISTORTED_MATCHING" : "VESK_RING_MATCHING").file()
                  : fs::path();
    const FolderRun run = orientFolder(temp.dir().string(), {}, sharedMatchingUse(true, shared), shared);
    ASSERT_TRUE(run.ok);
    int oriented = 0;
    for (const Pointer0<Camera>& c : run.cameras)
        oriented += c->isOriented() ? 1 : 0;
    const VeskTest::SceneCamera& truth = scene.cameras.front();
    const Pointer0<CameraCalibration> k = run.cameras.front()->getCalibration();
    const Eigen::Vector2d f = k->getFocals(), pp = k->getPrincipalPoint();
    const Eigen::VectorXd& d = k->getDistortion();
    std::printf("[%s] oriented %d of %d, focal %.2f px (%+.2f %%), principal point %.2f %.2f px, k1 %.4f k2 %.4f\n",
                subset.name, oriented, views, f(0), 100.0 * (f(0) / truth.K(0, 0) - 1.0), pp(0), pp(1), d(0), d(1));
    EXPECT_EQ(oriented, views);
    VeskTest::expectNearTheTruth(subset, scene, *k);
}

INSTANTIATE_TEST_SUITE_P(ObjectRing, RenderedRingSubsets, ::testing::ValuesIn(kRingSubsets),
                         [](const ::testing::TestParamInfo<RingSubset>& info) { return std::string(info.param.name); });
