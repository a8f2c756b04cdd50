// The engine's facade, settings and stages on small hand-made fixtures.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/CameraNetwork.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MiravelIODebug.h"
#include "DozuViD/MiravelSettings.h"
#include "DozuViD/MiravelSettingsOverlay.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ScaledReprojectionThresholds.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// A settings store that counts the defaults written to it and passes each on to the base class. It
// counts calls, not keys, so a key written twice counts twice. The using declaration keeps the
// base overloads that are not overridden here from being hidden.
class CountingSettings : public VeskCore::SettingsXml {
public:
    using VeskCore::SettingsXml::setDefault;
    void setDefault(const std::string& c, const std::string& k, double v) override
    {
        ++writes;
        VeskCore::SettingsXml::setDefault(c, k, v);
    }
    void setDefault(const std::string& c, const std::string& k, int v) override
    {
        ++writes;
        VeskCore::SettingsXml::setDefault(c, k, v);
    }
    void setDefault(const std::string& c, const std::string& k, bool v) override
    {
        ++writes;
        VeskCore::SettingsXml::setDefault(c, k, v);
    }
    int writes = 0;
};

// Cameras on a photo of their own in a temporary folder, one shared
// calibration, centres along x.
struct MiravelFolder {
    // Declared first because folder is built from it, and members are initialised in the order of
    // their declaration.
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string folder = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    Pointer0<CameraCalibration> calibration{new CameraCalibration};
    std::vector<Pointer0<Camera>> cameras;

    explicit MiravelFolder(int n)
    {
        settings.setValue("Workspace", "TempPath", folder);
        MobImage<unsigned char> image(64, 48, 3, 1, 128);
        const std::string photo = folder + "photo.png";
        EXPECT_TRUE(PhotoFile::savePlanar(image, photo));
        Eigen::MatrixXd K(3, 3);
        // Focal length 50 pixels, with the principal point in the middle of a 64 by 48 image when
        // pixels are counted from 0: 63 / 2 = 31.5 and 47 / 2 = 23.5.
        K << 50, 0, 31.5, 0, 50, 23.5, 0, 0, 1;
        calibration->setK(K);
        for (int i = 0; i < n; ++i) {
            Pointer0<Camera> c(new Camera);
            EXPECT_TRUE(c->loadImage(photo));
            c->setName("view_" + std::to_string(i));
            c->setCalibration(calibration);
            Eigen::MatrixXd Rt(3, 4);
            // No rotation, so the last column is the negative of the camera centre: camera i
            // stands at x = 0.1 * i and looks along z.
            Rt << 1, 0, 0, -0.1 * i, 0, 1, 0, 0, 0, 0, 1, 0;
            c->setProjectionMatrix(K * Rt);
            cameras.push_back(c);
        }
    }
    ~MiravelFolder() { std::filesystem::remove_all(folder); }

    // Adds a keypoint to the camera's list, where buildTracks() picks it up, and returns it for
    // linking. It may be deleted by buildTracks(), so the pointer is good for use afterwards just
    // when its track survives.
    FeaturePointFrame* keypoint(int camera, float x, float y)
    {
        FeaturePointFrame* k = new FeaturePointFrame(cameras[static_cast<std::size_t>(camera)], x, y, 1.0f, 0.0f,
                                                     nullptr, 1.0f, true, 0);
        cameras[static_cast<std::size_t>(camera)]->getFeaturePoints().push_back(k);
        return k;
    }
};

// A link has to be entered on both keypoints, since each holds its own list.
void link(FeaturePointFrame* a, FeaturePointFrame* b)
{
    a->addConjugate(b);
    b->addConjugate(a);
}

} // namespace

TEST(MiravelSettings, CodeDefaultsDifferFromTheDocumentsAndAreWrittenInOnePass)
{
    CountingSettings store;
    setDefaultMiravelSettings(store);
    // A key written a second time would raise the count above 64, so this number has to follow
    // when a default is added or removed.
    EXPECT_EQ(store.writes, 64);
    EXPECT_DOUBLE_EQ(store.getDefaultDouble("Miravel", "ReprojectionThreshold"), 3.0);
    EXPECT_EQ(store.getDefaultInt("Miravel", "KeypointNumberOfLevels"), 16);
    EXPECT_EQ(store.getDefaultInt("Miravel", "MatchingPreemptiveNeighborFeatures"), 8);
    EXPECT_TRUE(store.getDefaultBool("Miravel", "GlobalReconstruction"));
    EXPECT_EQ(store.getDefaultInt("Miravel", "MaximumTracksPerCameraOnBA"), 500);
    // Two settings that are left without a default in code; a reader of this store cannot count on
    // finding one.
    EXPECT_FALSE(store.hasDefault("Miravel", "MinResolution"));
    EXPECT_FALSE(store.hasDefault("Miravel", "AdjustablePreReconstructionStep"));
    EXPECT_TRUE(store.keys("Miravel").empty()); // defaults only, no values
    // A store without them reads the document's defaults.
    VeskCore::SettingsXml empty;
    // The same key gives 2.0 here and 3.0 above: which default applies depends on whether
    // setDefaultMiravelSettings() has filled the store.
    EXPECT_DOUBLE_EQ(MiravelDefaults::getDouble(&empty, "ReprojectionThreshold"), 2.0);
    EXPECT_EQ(MiravelDefaults::getInt(&empty, "MatchingPreemptiveNeighborFeatures"), 0);
    EXPECT_FALSE(MiravelDefaults::getBool(&empty, "GlobalReconstruction"));
}

// Thresholds meant for 3000 px widen for larger photographs and stay as set
// (at least 1 px) for smaller ones; the run's values go back afterwards.
TEST(MiravelSettings, ReprojectionThresholdsFollowTheWorkingResolution)
{
    // Two cameras that know just a path and a size. No photo exists there, so the resolution has
    // to come from the stored size.
    const auto cameras = [](unsigned w, unsigned h) {
        std::vector<Pointer0<Camera>> list;
        for (int i = 0; i < 2; ++i) {
            Pointer0<Camera> c(new Camera);
            c->setImagePath(std::string("/nowhere.jpg"), w, h);
            list.push_back(c);
        }
        return list;
    };
    using T = ScaledReprojectionThresholds;
    // The longer side counts, cut down to the limit: 6000 becomes 4000, while 1000 stays. A limit
    // of 0 means no limit, so 5000 is kept, and a list without cameras gives 0.
    EXPECT_DOUBLE_EQ(T::workingResolution(cameras(6000, 4000), 4000), 4000);
    EXPECT_DOUBLE_EQ(T::workingResolution(cameras(1000, 800), 4000), 1000);
    EXPECT_DOUBLE_EQ(T::workingResolution(cameras(3000, 5000), 0), 5000);
    EXPECT_DOUBLE_EQ(T::workingResolution({}, 4000), 0);
    // The threshold grows by resolution / 3000 above 3000 pixels: 2 px at 4000 becomes 8/3, and
    // 0.5 px at 9000 becomes 1.5. At 3000 or less it is not scaled, but 0.5 is raised to 1. A
    // resolution of 0, as an empty list gives, leaves 2 px as it was.
    const struct {
        double threshold, resolution, scaled;
    } cases[] = {{2.0, 640, 2.0}, {2.0, 3000, 2.0}, {2.0, 4000, 8.0 / 3.0}, {3.0, 6000, 6.0},
                 {0.5, 640, 1.0}, {0.5, 9000, 1.5}, {2.0, 0, 2.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(T::scaled(c.threshold, c.resolution), c.scaled) << c.threshold << " px at " << c.resolution;

    VeskCore::SettingsXml settings;
    settings.setValue("Miravel", "ReprojectionThreshold", 2.0);
    {
        // The object changes the settings when it is made and puts them back when its block ends,
        // so it needs a name: a temporary would restore them at once.
        const T small(cameras(640, 480), settings);
        EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "ReprojectionThreshold"), 2.0);
        // This key was not set above, so its value comes from the defaults.
        EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "FinalMaxReprojectionError"), 3.0);
    }
    {
        const T large(cameras(6000, 4000), settings);
        // The working resolution is 4000, not 6000, so both thresholds grow by 4/3: 2 becomes 8/3
        // and 3 becomes 4.
        EXPECT_NEAR(settings.getDouble("Miravel", "ReprojectionThreshold"), 8.0 / 3.0, 1e-5);
        EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "FinalMaxReprojectionError"), 4.0);
    }
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "ReprojectionThreshold"), 2.0);
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "FinalMaxReprojectionError"), 3.0);
}

TEST(MiravelSettings, OverlayKeepsItsWritesAndReadsThroughToTheStore)
{
    VeskCore::SettingsXml base;
    // One key with a value and one with a mere default: the overlay must read both kinds through
    // to the store.
    base.setValue("Miravel", "NCamerasToAdjustFocalLength", 15);
    base.setDefault("Miravel", "LocalBa", true);
    MiravelSettingsOverlay overlay(&base);
    EXPECT_EQ(overlay.getInt("Miravel", "NCamerasToAdjustFocalLength"), 15);
    EXPECT_TRUE(overlay.getBool("Miravel", "LocalBa"));
    // From here on the overlay's own value hides the one below it. The second key exists in the
    // overlay alone.
    overlay.setValue("Miravel", "NCamerasToAdjustFocalLength", 3);
    overlay.setValue("Miravel", "AdjustablePreReconstructionStep", true);
    EXPECT_EQ(overlay.getInt("Miravel", "NCamerasToAdjustFocalLength"), 3);
    EXPECT_TRUE(overlay.contains("Miravel", "AdjustablePreReconstructionStep"));
    // The store must keep its 15 and gain no new key, since settings made for one run may not
    // reach the user's settings.
    EXPECT_EQ(base.getInt("Miravel", "NCamerasToAdjustFocalLength"), 15);
    EXPECT_FALSE(base.contains("Miravel", "AdjustablePreReconstructionStep"));
    // Dropping the overlay's writes uncovers the store's value again.
    overlay.clear();
    EXPECT_EQ(overlay.getInt("Miravel", "NCamerasToAdjustFocalLength"), 15);
}

TEST(Miravel, IntakeKeepsCamerasWithCalibrationAndImage)
{
    MiravelFolder f(2);
    // This camera lacks an image as well as a calibration; the expected warning names the
    // calibration.
    Pointer0<Camera> uncalibrated(new Camera);
    uncalibrated->setName("nocal");
    Pointer0<Camera> noImage(new Camera);
    noImage->setName("noimage");
    noImage->setCalibration(f.calibration);
    VeskTest::LogCapture log;
    // The two unusable cameras stand between the good ones, so leaving them out must not disturb
    // the others.
    Miravel engine({f.cameras[0], uncalibrated, noImage, f.cameras[1]}, &f.settings, nullptr);
    EXPECT_EQ(engine.getCameras().size(), 2u);
    const std::string text = log.text();
    EXPECT_NE(text.find("Warning: nocal cannot be processed (Camera Calibration Missing)."), std::string::npos);
    EXPECT_NE(text.find("Warning: noimage cannot be processed (Image does not exist)."), std::string::npos);
    EXPECT_NE(text.find("view_0 added for processing."), std::string::npos);
    EXPECT_EQ(engine.getPointCloud(), nullptr);
    EXPECT_TRUE(engine.getOrientedCameras().empty());
}

TEST(Miravel, RunsFailWithTooFewImagesOrAfterAbort)
{
    MiravelFolder f(2);
    {
        VeskTest::LogCapture log;
        // One camera cannot form a pair, so every run has to stop before any matching.
        Miravel engine({f.cameras[0]}, &f.settings, nullptr);
        EXPECT_FALSE(engine.runPipeline());
        EXPECT_FALSE(engine.runTriangulation(false));
        EXPECT_FALSE(engine.isSuccessful());
        EXPECT_NE(log.text().find("Aborting Miravel: Too few images"), std::string::npos);
        EXPECT_NE(log.text().find("No Cuda Device selected. Computation will run on CPU."), std::string::npos);
    }
    Miravel engine(f.cameras, &f.settings, nullptr);
    // The abort comes before the run. Starting a run does not clear it, so both entry points fail
    // and the flag is still set at the end.
    engine.abort();
    EXPECT_FALSE(engine.runPipeline());
    EXPECT_FALSE(engine.runFromMatches({}));
    EXPECT_TRUE(engine.isAborted());
}

TEST(Miravel, CameraNetworkIsAMaximumSpanningForest)
{
    // Two components: 0-1-2 (with the weak pair 0-2) and 3-4.
    const std::vector<CandidatePair> candidates = {
        {0.9, 1, 0}, {0.1, 2, 0}, {0.8, 2, 1}, {0.5, 4, 3}};
    // Pairs are taken by falling score as long as they join two separate groups: 0-1 with 0.9, 1-2
    // with 0.8 and 3-4 with 0.5. Pair 0-2 would close a loop and is left out. Nothing joins the
    // two groups, so the result is a forest. The pairs come out with the smaller index first,
    // though the candidates name the larger one first.
    const CameraNetwork network = buildCameraNetwork(candidates);
    EXPECT_EQ(network, (CameraNetwork{{0, 1}, {1, 2}, {3, 4}}));
    EXPECT_TRUE(buildCameraNetwork({}).empty());
}

TEST(Miravel, SequenceOrderingsPairNeighboursInListOrder)
{
    MiravelFolder f(10);
    struct Case {
        int sequence;
        int pairs;
        bool wraps;
    };
    // Each camera is paired with the next three. In an open sequence of ten that makes 9 + 8 + 7 =
    // 24 pairs; in a closed one every camera has three successors, which makes 30.
    for (const Case c : {Case{1, 24, false}, Case{2, 30, true}}) {
        f.settings.setValue("Miravel", "StructSequence", c.sequence);
        Miravel engine(f.cameras, &f.settings, nullptr);
        const Eigen::MatrixXd M = engine.findNeighborViews();
        ASSERT_EQ(M.rows(), 10);
        int pairs = 0;
        for (int i = 0; i < 10; ++i)
            for (int j = i + 1; j < 10; ++j)
                pairs += M(i, j) > 0.0 ? 1 : 0;
        EXPECT_EQ(pairs, c.pairs) << c.sequence;
        // Cameras 0 and 7 are seven apart in the list but three apart around the ring, as are 2
        // and 9.
        EXPECT_EQ(M(0, 7) > 0.0, c.wraps);
        EXPECT_EQ(M(2, 9) > 0.0, c.wraps);
        EXPECT_GT(M(3, 6), 0.0);
        // Four places apart is too far. Such pairs are marked by a negative number, not by zero,
        // so test for greater than zero when looking for neighbours.
        EXPECT_LT(M(3, 7), 0.0);
    }
    // A value that stands for no ordering gives an empty matrix, which callers must expect before
    // they index it.
    f.settings.setValue("Miravel", "StructSequence", 7);
    Miravel engine(f.cameras, &f.settings, nullptr);
    EXPECT_EQ(engine.findNeighborViews().size(), 0);
}

TEST(Miravel, NeighboursByCentresScoreFromDistance)
{
    MiravelFolder f(3);
    Miravel engine(f.cameras, &f.settings, nullptr);
    const Eigen::MatrixXd M = engine.findNeighborViewsByCenters();
    // The centres lie at 0, 0.1 and 0.2. Both scores fit 1.1 minus the distance over the largest
    // distance: 1.1 - 1 = 0.1 for the outer pair and 1.1 - 0.5 = 0.6 for neighbours. The diagonal
    // is 0, so no camera is its own neighbour.
    EXPECT_NEAR(M(0, 2), 0.1, 1e-12);
    EXPECT_NEAR(M(0, 1), 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(M(1, 1), 0.0);
}

TEST(Miravel, TracksCutTheWorstLinkAndDropShortTracks)
{
    MiravelFolder f(3);
    // P (view 0) - Q (view 1) - R (view 0): Q-R lies far off the epipolar
    // line of the pair, so it is cut; P-Q stays a track of two.
    FeaturePointFrame* P = f.keypoint(0, 10, 10);
    FeaturePointFrame* Q = f.keypoint(1, 12, 10);
    FeaturePointFrame* R = f.keypoint(0, 30, 40);
    link(P, Q);
    link(Q, R);
    // A, B, C in three views, linked in a triangle: one track, one Point,
    // added once to every pair.
    FeaturePointFrame* A = f.keypoint(0, 5, 5);
    FeaturePointFrame* B = f.keypoint(1, 6, 5);
    FeaturePointFrame* C = f.keypoint(2, 7, 5);
    link(A, B);
    link(B, C);
    link(A, C);
    Miravel engine(f.cameras, &f.settings, nullptr);
    Pointer0<ViewMatch> m01(new ViewMatch(f.cameras[0].get(), f.cameras[1].get(), &f.settings));
    Pointer0<ViewMatch> m12(new ViewMatch(f.cameras[1].get(), f.cameras[2].get(), &f.settings));
    Pointer0<ViewMatch> m02(new ViewMatch(f.cameras[0].get(), f.cameras[2].get(), &f.settings));
    // Horizontal epipolar lines: F = [e]x with e = (1, 0, 0).
    Eigen::MatrixXd F(3, 3);
    // For a point (x, y, 1) this gives the line y' = y, so a link's error is the difference in
    // rows: 0 for P-Q, but 30 for Q-R with rows 10 and 40. The matrix must be set before
    // buildTracks(), which needs it to find the worst link.
    F << 0, 0, 0, 0, 0, -1, 0, 1, 0;
    for (auto& m : {m01, m12, m02})
        m->setFundamentalMatrix(F);
    // The getter returns a reference, so this assignment replaces the engine's own list.
    engine.getViewMatches() = {m01, m12, m02};
    ASSERT_TRUE(engine.buildTracks());
    // buildTracks() takes the keypoints out of the cameras' lists and leaves their number in
    // getIndex(); the surviving keypoints are reached through their Points.
    for (const Pointer0<Camera>& c : f.cameras)
        EXPECT_TRUE(c->getFeaturePoints().empty());
    EXPECT_EQ(f.cameras[0]->getIndex(), 2); // P and A kept, R deleted
    EXPECT_EQ(f.cameras[2]->getIndex(), 1);
    // The pair 0-1 holds both tracks, P-Q and the triangle, while the other two pairs hold the
    // triangle alone.
    ASSERT_EQ(m01->getPoints().size(), 2u);
    ASSERT_EQ(m12->getPoints().size(), 1u);
    ASSERT_EQ(m02->getPoints().size(), 1u);
    Point* triple = m12->getPoints().front();
    EXPECT_EQ(triple->getFeaturePoints().size(), 3u);
    // The same object, not an equal copy: a Point is shared by all view matches it belongs to.
    EXPECT_EQ(m02->getPoints().front(), triple);
    EXPECT_EQ(P->getPoint(), Q->getPoint());
    EXPECT_TRUE(P->getConjugates().size() == 1 && P->getConjugates().front() == Q);
    // The pair 0-1 contains both tracks, so its list is enough to delete every Point once.
    std::set<Point*> points(m01->getPoints().begin(), m01->getPoints().end());
    for (Point* p : points)
        delete p;
}

TEST(Miravel, OversizedComponentFallsApart)
{
    MiravelFolder f(2);
    // Three keypoints of two photographs in one component: more keypoints
    // than photographs, so every link goes and all are deleted.
    FeaturePointFrame* a = f.keypoint(0, 1, 1);
    FeaturePointFrame* b = f.keypoint(1, 1, 1);
    FeaturePointFrame* c = f.keypoint(0, 2, 2);
    link(a, b);
    link(b, c);
    Miravel engine(f.cameras, &f.settings, nullptr);
    // Succeeds although no track is left. The three keypoints no longer exist after this call, so
    // the checks below go by the cameras' counts and leave a, b and c alone.
    ASSERT_TRUE(engine.buildTracks());
    EXPECT_EQ(f.cameras[0]->getIndex(), 0);
    EXPECT_EQ(f.cameras[1]->getIndex(), 0);
}

TEST(Miravel, TriangulationKeepsValidTracksAndDeletesTheRest)
{
    MiravelFolder f(3);
    Miravel engine(f.cameras, &f.settings, nullptr);
    Pointer0<ViewMatch> m01(new ViewMatch(f.cameras[0].get(), f.cameras[1].get(), &f.settings));
    Pointer0<ViewMatch> m12(new ViewMatch(f.cameras[1].get(), f.cameras[2].get(), &f.settings));
    // Two good tracks in front of the cameras, one seen once (NaN position),
    // one behind the cameras.
    auto track = [&](const Eigen::Vector3d& X, std::vector<int> views) {
        Point* p = new Point;
        for (int v : views) {
            const Eigen::MatrixXd& Pm = f.cameras[static_cast<std::size_t>(v)]->getProjectionMatrix();
            const Eigen::Vector3d x = Pm * X.homogeneous();
            Eigen::MatrixXd o(2, 1);
            o << x(0) / x(2), x(1) / x(2);
            p->addObservation(f.cameras[static_cast<std::size_t>(v)].get(), o);
        }
        return p;
    };
    Point* good1 = track({0.1, 0.0, 2.0}, {0, 1, 2});
    Point* good2 = track({0.0, 0.1, 3.0}, {0, 1});
    Point* single = track({0.0, 0.0, 2.0}, {1});
    Point* behind = track({0.1, 0.1, -2.0}, {1, 2});
    for (Point* p : {good1, good2, single})
        m01->addPoint(p);
    // Here good1 is added twice and single stands in both lists, so the lists name seven entries
    // but four different tracks. Each must be triangulated, counted and perhaps deleted once.
    for (Point* p : {good1, good1, single, behind})
        m12->addPoint(p);
    engine.getViewMatches() = {m01, m12};
    VeskTest::LogCapture log;
    ASSERT_TRUE(engine.triangulateTracks(false));
    EXPECT_NE(log.text().find("4 total tracks."), std::string::npos);
    // The track seen once has no position that can be computed, and the one at depth -2 lies
    // behind its cameras; good1 and good2 remain.
    EXPECT_NE(log.text().find("2 points after validation."), std::string::npos);
    ASSERT_NE(engine.getPointCloud(), nullptr);
    EXPECT_EQ(engine.getPointCloud()->getName(), "Sparse Point Cloud");
    ASSERT_EQ(engine.getPointCloud()->getPoints().size(), 2u);
    const Eigen::MatrixXd& X = good1->getPosition();
    // The observations carry no noise, so the position must be recovered almost exactly.
    EXPECT_NEAR(X(0), 0.1, 1e-6);
    EXPECT_NEAR(X(2), 2.0, 1e-6);
    EXPECT_EQ(good1->getCameras().size(), 3u);
    // Camera 2 saw good1 and the deleted track behind it, so just one Point may be left in its
    // list.
    EXPECT_EQ(f.cameras[2]->getPoints().size(), 1u);
    // The deleted tracks left the lists.
    for (const auto& m : {m01, m12})
        for (Point* p : m->getPoints())
            EXPECT_TRUE(p == good1 || p == good2);
    // With nothing to triangulate the cloud is empty and the stage fails.
    Miravel empty(f.cameras, &f.settings, nullptr);
    EXPECT_FALSE(empty.triangulateTracks(false));
    ASSERT_NE(empty.getPointCloud(), nullptr);
    EXPECT_TRUE(empty.getPointCloud()->getPoints().empty());
}

TEST(Miravel, ReconstructionLeavesTheStoreAndTheCalibrationFlagsAlone)
{
    MiravelFolder f(2);
    // The three flags are given definite values here so that a run which switches them for its own
    // use, and does not put them back, is noticed below.
    f.calibration->setAdjustInternalParameters(true);
    f.calibration->setAutocalibrated(true);
    f.calibration->setUsePrecalibration(false);
    f.settings.setValue("Miravel", "NCamerasToAdjustFocalLength", 15);
    // The list of keys is compared as well as a value, so a setting newly added by the run would
    // also show.
    const std::vector<std::string> keysBefore = f.settings.keys("Miravel");
    Miravel engine(f.cameras, &f.settings, nullptr);
    VeskTest::LogCapture log;
    // No match: every camera stays alone, nothing is reconstructed.
    EXPECT_FALSE(engine.runFromMatches({}));
    EXPECT_NE(log.text().find("Nothing has been reconstructed... Sorry"), std::string::npos);
    EXPECT_EQ(f.settings.keys("Miravel"), keysBefore);
    EXPECT_EQ(f.settings.getInt("Miravel", "NCamerasToAdjustFocalLength"), 15);
    EXPECT_TRUE(f.calibration->getAdjustInternalParameters());
    EXPECT_TRUE(f.calibration->isAutocalibrated());
    EXPECT_FALSE(f.calibration->getUsePrecalibration());
}

TEST(MiravelIODebug, CameraNamesStayInsideTheFolder)
{
    // Slashes become underscores, which leaves one file name with no folder in it. Dots may stay,
    // except when the name is exactly two dots: that would mean the parent folder, so it gets an
    // underscore in front. An empty name becomes a single underscore, so there is a file name in
    // any case.
    EXPECT_EQ(MiravelIODebug::safeComponent("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(MiravelIODebug::safeComponent(".."), "_..");
    EXPECT_EQ(MiravelIODebug::safeComponent(""), "_");
    const std::string path = MiravelIODebug::pathIn("/tmp/run", "../x.txt");
    // The name asks for the parent folder, yet the file must lie directly in the given one.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path("/tmp/run"));
    // Without a folder there is no path at all; callers have to take the empty string as a sign
    // not to write.
    EXPECT_TRUE(MiravelIODebug::pathIn("", "x").empty());
}
