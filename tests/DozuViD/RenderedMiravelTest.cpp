// The whole orientation through the engine's facade, as the driver runs it,
// on rendered scenes with known cameras (and the Middlebury rings when they
// are present), judged against the truth after a similarity alignment.
#include "SceneTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/LogCapture.h"
#include "support/RenderedScene.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Records which stage texts reached the interface.
class RecordingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char* text) override { add(text); }
    void resetGlobalTicks(unsigned int, const char* text) override { add(text); }
    void update(const char* text) override { add(text); }
    void updateGlobal(const char* text) override { add(text); }
    bool saw(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTexts.count(text) != 0;
    }
    std::atomic<int> calls{0};

private:
    void add(const char* text)
    {
        ++calls;
        std::lock_guard<std::mutex> lock(mMutex);
        mTexts.insert(text ? text : "");
    }
    std::mutex mMutex;
    std::set<std::string> mTexts;
};

struct Errors {
    int oriented = 0;
    double medianRotationDegrees = 0.0;
    double medianCentre = 0.0; // scene units
    double maxCentre = 0.0;
    double reprojection = 0.0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct SceneJob {
    std::string temp = SceneTest::tempDir() + "/";
    VeskCore::SettingsXml settings;
    std::vector<Pointer0<Camera>> cameras;
    std::vector<VeskTest::SceneCamera> truth;

    // focalScale and principalShift perturb the starting calibration; with
    // adjustable the engine refines it. One calibration shared by all views.
    SceneJob(const std::vector<VeskTest::SceneCamera>& sceneCameras, double focalScale = 1.0,
             bool adjustable = false)
        : truth(sceneCameras)
    {
        settings.setValue("Workspace", "TempPath", temp);
        settings.setValue("Miravel", "MaxResolution", 1024);
        Pointer0<CameraCalibration> calibration(new CameraCalibration);
        Eigen::MatrixXd K = sceneCameras.front().K;
        K(0, 0) *= focalScale;
        K(1, 1) *= focalScale;
        calibration->setK(K);
        calibration->setAdjustInternalParameters(adjustable);
        calibration->setAdjustRadialDistortion(false);
        calibration->setAdjustTangentialDistortion(false);
        for (const VeskTest::SceneCamera& s : sceneCameras) {
            Pointer0<Camera> c(new Camera);
            EXPECT_TRUE(c->loadImage(s.imagePath)) << s.imagePath;
            c->setName(s.name);
            c->setCalibration(calibration);
            cameras.push_back(c);
        }
    }
    // The run's log goes to the file VESK_MIRAVEL_LOG names, when set.
    ~SceneJob()
    {
        if (const char* path = std::getenv("VESK_MIRAVEL_LOG")) {
            std::ofstream out(path, std::ios::app);
            out << log.text();
        }
        std::filesystem::remove_all(temp);
    }
    VeskTest::LogCapture log;

    Errors judge(const Miravel& engine) const
    {
        Errors e;
        std::vector<int> index;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            if (cameras[i]->isOriented())
                index.push_back(static_cast<int>(i));
        e.oriented = static_cast<int>(index.size());
        if (index.size() < 3)
            return e;
        Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(index.size()));
        for (std::size_t k = 0; k < index.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(index[k]);
            const Eigen::VectorXd& c = cameras[i]->getCenter();
            correspondences.col(static_cast<Eigen::Index>(k)) << truth[i].centre(), c(0), c(1), c(2);
        }
        VeskCore::Absolute absolute(true);
        EXPECT_TRUE(absolute.compute(correspondences));
        const Eigen::Matrix4d T = absolute.getMatrix();
        const double scale = std::cbrt(T.topLeftCorner<3, 3>().determinant());
        const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / scale;
        std::vector<double> rotations, centres;
        for (std::size_t k = 0; k < index.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(index[k]);
            const Eigen::VectorXd& c = cameras[i]->getCenter();
            const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * Eigen::Vector3d(c(0), c(1), c(2)) +
                                            T.block<3, 1>(0, 3);
            centres.push_back((aligned - truth[i].centre()).norm());
            const Eigen::Matrix3d R = Eigen::Matrix3d(cameras[i]->getRotation()) * Rw.transpose();
            const Eigen::Matrix3d D = R * truth[i].R.transpose();
            rotations.push_back(std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI);
        }
        e.medianRotationDegrees = median(rotations);
        e.medianCentre = median(centres);
        e.maxCentre = *std::max_element(centres.begin(), centres.end());
        if (engine.getPointCloud())
            e.reprojection = engine.getPointCloud()->getReprojectionError();
        return e;
    }
};

double ringDiameter(const std::vector<VeskTest::SceneCamera>& cameras)
{
    double d = 0.0;
    for (const auto& a : cameras)
        for (const auto& b : cameras)
            d = std::max(d, (a.centre() - b.centre()).norm());
    return d;
}

void report(const char* what, const Errors& e, std::size_t views)
{
    std::printf("[%s] oriented %d of %zu, median rotation %.4f deg, median centre %.6g, max centre %.6g, "
                "reprojection %.3f px\n",
                what, e.oriented, views, e.medianRotationDegrees, e.medianCentre, e.maxCentre, e.reprojection);
}

} // namespace

TEST(RenderedMiravel, OrientsTheObjectRingIncrementally)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    job.settings.setValue("Miravel", "GlobalReconstruction", false);
    RecordingProgress progress;
    Miravel engine(job.cameras, &job.settings, &progress);
    ASSERT_TRUE(engine.runPipeline());
    const Errors e = job.judge(engine);
    report("ring incremental", e, scene.cameras.size());
    const double diameter = ringDiameter(scene.cameras);
    EXPECT_EQ(e.oriented, 24);
    EXPECT_LT(e.medianRotationDegrees, 0.05);
    EXPECT_LT(e.medianCentre, 0.002 * diameter);
    EXPECT_LT(e.reprojection, 0.5);
    // Every stage reported to the progress interface.
    for (const char* text : {"Ovt Miravel", "Multimatch Step 1/5", "Extracting Keypoints", "Matching views... ",
                             "Generating final tracks...", "Hierarchical Clustering", "Finalizing", "All Done!"})
        EXPECT_TRUE(progress.saw(text)) << text;
}

TEST(RenderedMiravel, OrientsTheObjectRingGlobally)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    job.settings.setValue("Miravel", "GlobalReconstruction", true);
    job.settings.setValue("Miravel", "IncrementalAfterGlobalReconstruction", false);
    Miravel engine(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(engine.runPipeline());
    const Errors e = job.judge(engine);
    report("ring global", e, scene.cameras.size());
    const double diameter = ringDiameter(scene.cameras);
    EXPECT_EQ(e.oriented, 24);
    EXPECT_LT(e.medianRotationDegrees, 0.05);
    EXPECT_LT(e.medianCentre, 0.002 * diameter);
    EXPECT_LT(e.reprojection, 0.5);
}
