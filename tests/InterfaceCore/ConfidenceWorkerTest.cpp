// The confidence worker: the settings each cloud's calculator sees, the
// application's settings untouched, and the progress display.
#include <gtest/gtest.h>

#include "InterfaceCore/ConfidenceWorker.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "DozuViD/Point.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// Notes the three "Stereo" values of the worker's settings when a
// calculator opens its step ticks.
struct SettingsWatch : InterfaceTest::ProgressRecorder {
    // Stays null until a test points it at a worker's settings; while null, step ticks are
    // recorded without reading any values.
    const VeskCore::Settings* settings = nullptr;
    std::vector<std::string> seen;
    void resetTicks(unsigned int n, const char* text) override
    {
        if (settings)
                seen.push_back(settings->getString("Stereo", "WindowSize") + " " +
                           settings->getString("Stereo", "MaxResolution") + " " +
                           settings->getString("Stereo", "NumberOfNearestCameras"));
        ProgressRecorder::resetTicks(n, text);
    }
};

WorkspaceStereoPointCloudPtr denseElement(const ElementProperties& info)
{
    return WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(
        VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud), info));
}

class ConfidenceWorker_ : public ::testing::Test {
protected:
    ConfidenceWorker_() : settings(false, false), context(&settings, &progress)
    {
        InterfaceTest::ensureApplication();
        // 11 is neither the default of 7 nor a value given to a cloud below, so a mix-up between
        // the application's store and the worker's settings shows in the results.
        settings.setValue("Stereo", "WindowSize", 11);
    }
    void addSparseCloud()
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    }

    SettingsQt settings;
    SettingsWatch progress;
    ApplicationContext context;
    // Built from the context, which itself holds the addresses of the settings and the progress
    // display, so these four members must keep their declaration order.
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(ConfidenceWorker_, EachCloudRunsWithItsOwnValuesOrTheDefaultsOnACopyOfTheSettings)
{
    addSparseCloud();
    ConfidenceWorker worker(document);
    ASSERT_NE(worker.settings(), &settings);
    progress.settings = worker.settings();
    // The first cloud gives 9, not 3, for its repeated WindowSize and takes the default of 3
    // cameras. The second has none of the three keys and must read 7 4000 3, which also shows that
    // the first cloud's 9 and 2000 do not carry over.
    worker.setStereoPointClouds({denseElement({{"WindowSize", "9"}, {"MaxResolution", "2000"}, {"WindowSize", "3"}}),
                                 denseElement({{"Log", "no values"}}),
                                 denseElement({{"NumberOfNearestCameras", "5"}, {"WindowSize", "5"}})});
    worker.run();
    // The first pair of a key counts; a missing key takes its default.
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"9 2000 3", "7 4000 3", "5 4000 5"}));
    // The application's store is never written: a user's change of the
    // Stereo settings during the run is neither raced nor overwritten.
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    EXPECT_FALSE(settings.contains("Stereo", "NumberOfNearestCameras"));
    const auto calls = progress.calls();
    // Stops the test here if there are too few calls, since front() and back() on an empty vector
    // are undefined.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "start:Computing confidence");
    EXPECT_EQ(calls.back(), "finish");
    // The fixture's display outlives the local worker, so the pointer is cleared before the
    // worker's settings go away.
    progress.settings = nullptr;
}

TEST_F(ConfidenceWorker_, WithoutCloudsOrWithoutASparseCloudOnlyTheDisplayOpensAndCloses)
{
    const std::vector<std::string> startAndFinish{"start:Computing confidence", "finish"};
    {
        // With a sparse cloud present, the empty list of stereo clouds is the only reason nothing
        // is computed.
        addSparseCloud();
        ConfidenceWorker worker(document);
        worker.run();
        EXPECT_EQ(progress.calls(), startAndFinish);
    }
    document.cleanup();
    InterfaceTest::LogRecorder log;
    // A fresh recorder, because the fixture's one already holds the first run's start and finish
    // and the exact comparison below would fail.
    SettingsWatch second;
    context.setProgress(&second);
    ConfidenceWorker worker(document);
    second.settings = worker.settings();
    worker.setStereoPointClouds({denseElement({{"WindowSize", "9"}})});
    worker.run();
    EXPECT_EQ(second.calls(), startAndFinish);
    EXPECT_TRUE(log.contains("ConfidenceWorker: the project has no sparse point cloud"));
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    second.settings = nullptr;
    // The context outlives the local recorder, so it must not keep its address.
    context.setProgress(&progress);
}
