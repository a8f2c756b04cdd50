// The confidence worker: the settings each cloud's calculator sees, the
// settings left behind, and the progress display.
#include <gtest/gtest.h>

#include "Interface/ConfidenceWorker.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceTestSupport.h"
#include "DozuViD/Point.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// Notes the three "Stereo" values when a calculator opens its step ticks.
struct SettingsWatch : InterfaceTest::ProgressRecorder {
    // Must point to the worker's settings before a run, since resetTicks reads through it without
    // a check.
    SettingsQt* settings = nullptr;
    std::vector<std::string> seen;
    // The values are read at this moment because the worker changes them from cloud to cloud. The
    // call is then passed on, so the recorder's own list of calls stays complete.
    void resetTicks(unsigned int n, const char* text) override
    {
        seen.push_back(settings->getString("Stereo", "WindowSize") + " " +
                       settings->getString("Stereo", "MaxResolution") + " " +
                       settings->getString("Stereo", "NumberOfNearestCameras"));
        ProgressRecorder::resetTicks(n, text);
    }
};

// Builds an empty stereo cloud; what matters to the worker tests is the list of key and value
// pairs attached to it.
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
        progress.settings = &settings;
        // 11 is neither the default nor a value any cloud brings, so a result shows whether the
        // worker wrote the setting or left it alone.
        settings.setValue("Stereo", "WindowSize", 11);
    }
    void addSparseCloud()
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        document.addPointCloud(WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    }

    // The order of these members matters: context takes the addresses of settings and progress,
    // and document is built from context, so each must come after what it uses.
    SettingsQt settings;
    SettingsWatch progress;
    ApplicationContext context;
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(ConfidenceWorker_, EachCloudRunsWithItsOwnValuesOrTheDefaultsAndTheLastStays)
{
    addSparseCloud();
    ConfidenceWorker worker(document);
    // The second cloud has none of the three keys. It must get 7, the default, and neither the 9
    // of the cloud before it nor the 11 from the fixture.
    worker.setStereoPointClouds({denseElement({{"WindowSize", "9"}, {"MaxResolution", "2000"}, {"WindowSize", "3"}}),
                                 denseElement({{"Log", "no values"}}),
                                 denseElement({{"NumberOfNearestCameras", "5"}, {"WindowSize", "5"}})});
    worker.run();
    // The first pair of a key counts; a missing key takes its default.
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"9 2000 3", "7 4000 3", "5 4000 5"}));
    // The worker does not restore the 11 it found; the last cloud's values stay in the settings.
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "5");
    EXPECT_EQ(settings.getString("Stereo", "NumberOfNearestCameras"), "5");
    const auto calls = progress.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "start:Computing confidence");
    EXPECT_EQ(calls.back(), "finish");
}

TEST_F(ConfidenceWorker_, WithoutCloudsOrWithoutASparseCloudOnlyTheDisplayOpensAndCloses)
{
    const std::vector<std::string> startAndFinish{"start:Computing confidence", "finish"};
    {
        addSparseCloud();
        ConfidenceWorker worker(document);
        // A sparse cloud exists but no stereo clouds were set, so there is nothing to compute.
        worker.run();
        EXPECT_EQ(progress.calls(), startAndFinish);
    }
    // Removes the sparse cloud for the opposite case: a stereo cloud is set, but the project has
    // no sparse one.
    document.cleanup();
    InterfaceTest::LogRecorder log;
    // A new recorder starts with an empty list of calls, so the first run's entries do not mix
    // with the second's.
    SettingsWatch second;
    second.settings = &settings;
    context.setProgress(&second);
    ConfidenceWorker worker(document);
    worker.setStereoPointClouds({denseElement({{"WindowSize", "9"}})});
    worker.run();
    EXPECT_EQ(second.calls(), startAndFinish);
    EXPECT_TRUE(log.contains("ConfidenceWorker: the project has no sparse point cloud"));
    // The check for a sparse cloud comes before any setting is written, so the stereo cloud's 9
    // never arrives.
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    // The context outlives the local recorder, so its pointer is set back before that recorder is
    // destroyed.
    context.setProgress(&progress);
}
