/*
 * Checks the drivers behind the engines: the record kept of a generation, the numbering of element
 * names, the choice of working resolution, and a run that fails. The first three call static
 * functions on small inputs and start no engine. The last starts a driver on images that cannot be
 * read, samples the settings from the progress display during the run, then checks that settings
 * and document are as they were.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Interface/EngineDriverQt.h"
#include "Interface/MiravelDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceTestSupport.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

TEST(EngineDriver, GenerationInfoListsTheGroupThenTimeApplicationDateAndLog)
{
    SettingsQt settings(false, false);
    settings.setValue("Stereo", "WindowSize", 7);
    settings.setValue("Stereo", "MaxResolution", 2000);
    settings.setValue("Surface", "Sharp", true);
    // The group's keys come back in name order, not in the order they were set, and the Surface
    // key stays out. The time goes in as milliseconds and is cut to whole seconds: 59900 gives 59,
    // where rounding would give 60.
    const ElementProperties info = EngineDriverQt::generationInfo(settings, "Stereo", 59900);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], ElementProperty("MaxResolution", "2000"));
    EXPECT_EQ(info[1], ElementProperty("WindowSize", "7"));
    EXPECT_EQ(info[2], ElementProperty("ElapsedTime", "59"));
    EXPECT_EQ(info[3].first, "AppId");
    EXPECT_EQ(info[4].first, "Date");
    EXPECT_EQ(info[5].first, "Log");
}

TEST(EngineDriver, ElementNamesTakeTheFirstFreeCounter)
{
    InterfaceTest::ensureApplication();
    WorkspaceDocument document;
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 1");
    for (const char* name : {"Dense Point Cloud 1", "Dense Point Cloud 2"}) {
        WorkspacePointCloudPtr cloud(new WorkspacePointCloud);
        cloud->setName(name);
        document.addPointCloud(cloud);
    }
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 3");
    // Number 2 is still taken, yet 1 is offered again, so the search starts from 1 each time and
    // does not follow the number of clouds.
    document.renamePointCloud(document.pointClouds()[0], "Sparse");
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 1");
}

TEST(MiravelDriver, WorkingResolutionFollowsTheLongSidesAndTheLimit)
{
    const auto cameras = [](unsigned w, unsigned h) {
        MiravelDriverQt::CameraList list;
        for (int i = 0; i < 2; ++i) {
            VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
            c->setImagePath(std::string("/nowhere.jpg"), w, h);
            list.push_back(c);
        }
        return list;
    };
    // The longer side counts, be it width or height, cut to the limit: 6000 x 4000 gives 4000,
    // while 1000 x 800 stays at 1000. A limit of 0 means none, so 3000 x 5000 gives 5000.
    EXPECT_DOUBLE_EQ(MiravelDriverQt::workingResolution(cameras(6000, 4000), 4000), 4000);
    EXPECT_DOUBLE_EQ(MiravelDriverQt::workingResolution(cameras(1000, 800), 4000), 1000);
    EXPECT_DOUBLE_EQ(MiravelDriverQt::workingResolution(cameras(3000, 5000), 0), 5000);
}

TEST(MiravelDriver, AFailedRunRestoresTheThresholdsAndAddsNothing)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    settings.setValue("Miravel", "ReprojectionThreshold", 2.0);
    settings.setValue("Miravel", "FinalMaxReprojectionError", 3.0);
    settings.setValue("Miravel", "MaxResolution", 4000);
    WorkspaceDocument document;
    // The display opens after the thresholds were scaled for the run.
    struct Watch : InterfaceTest::ProgressRecorder {
        // A local struct cannot use the test's own variables, so the settings come in through this
        // pointer, set before the driver starts.
        SettingsQt* settings = nullptr;
        // Stays at 0 if the display never opens, which fails the checks on the scaled values.
        double during[2] = {0, 0};
        void start(const char* title, bool g, bool b) override
        {
            during[0] = settings->getDouble("Miravel", "ReprojectionThreshold");
            during[1] = settings->getDouble("Miravel", "FinalMaxReprojectionError");
            ProgressRecorder::start(title, g, b);
        }
    } progress;
    progress.settings = &settings;
    ApplicationServices::setProgressBar(&progress);
    // Two photographs that do not exist: the engine fails at once.
    MiravelDriverQt::CameraList cameras;
    for (int i = 0; i < 2; ++i) {
        VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
        c->setImagePath(std::string("/nowhere.jpg"), 6000, 4000);
        cameras.push_back(c);
    }
    MiravelDriverQt driver(&document, cameras, &settings);
    driver.start();
    ASSERT_TRUE(driver.wait(60000));
    ApplicationServices::setProgressBar(nullptr);
    EXPECT_FALSE(driver.succeeded());
    // Both thresholds are divided by the same 0.75 for the run: 2.0 becomes about 2.667 and 3.0
    // becomes 4.0.
    EXPECT_NEAR(progress.during[0], 2.0 / 0.75, 1e-9);
    EXPECT_NEAR(progress.during[1], 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "ReprojectionThreshold"), 2.0);
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "FinalMaxReprojectionError"), 3.0);
    EXPECT_TRUE(driver.orientedCameras().empty());
    driver.addToWorkspace();
    EXPECT_EQ(document.getNumberOfCameras(true), 0);
    const auto calls = progress.calls();
    // front and back need a filled list. A failed run must still close its display, hence finish
    // as the last call.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "start:Ovt Miravel");
    EXPECT_EQ(calls.back(), "finish");
    // The slots find no engine after the run.
    driver.terminate();
    driver.pause();
    driver.resume();
}
