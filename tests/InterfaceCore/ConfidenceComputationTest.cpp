// The confidence computation: the settings each cloud's calculator sees,
// the application's settings untouched, and the job's progress display.
#include <gtest/gtest.h>

#include "InterfaceCore/ConfidenceComputation.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "DozuViD/Point.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "VeskCore/Threads/JobResult.h"

namespace {

// Notes the three "Stereo" values of the computation's settings when a
// calculator opens its step ticks.
struct SettingsWatch : InterfaceTest::ProgressRecorder {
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

class ConfidenceComputation_ : public ::testing::Test {
protected:
    ConfidenceComputation_() : settings(false, false), context(&settings, &progress)
    {
        InterfaceTest::ensureApplication();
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
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(ConfidenceComputation_, EachCloudRunsWithItsOwnValuesOrTheDefaultsOnACopyOfTheSettings)
{
    addSparseCloud();
    ConfidenceComputation computation(document);
    ASSERT_NE(computation.settings(), &settings);
    progress.settings = computation.settings();
    VeskCore::JobControl control(progress);
    computation.compute(control, {denseElement({{"WindowSize", "9"}, {"MaxResolution", "2000"}, {"WindowSize", "3"}}),
                                  denseElement({{"Log", "no values"}}),
                                  denseElement({{"NumberOfNearestCameras", "5"}, {"WindowSize", "5"}})});
    // The first pair of a key counts; a missing key takes its default.
    EXPECT_EQ(progress.seen, (std::vector<std::string>{"9 2000 3", "7 4000 3", "5 4000 5"}));
    // The application's store is never written: a user's change of the
    // Stereo settings during the run is neither raced nor overwritten.
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    EXPECT_FALSE(settings.contains("Stereo", "NumberOfNearestCameras"));
    // The calculator reports to the job's display; none of its own opens.
    const auto calls = progress.calls();
    ASSERT_FALSE(calls.empty());
    for (const std::string& call : calls)
        EXPECT_TRUE(call.rfind("start", 0) != 0 && call != "finish") << call;
    progress.settings = nullptr;
}

TEST_F(ConfidenceComputation_, WithoutCloudsNothingRunsAndWithoutASparseCloudTheJobFailsWithTheReason)
{
    {
        addSparseCloud();
        ConfidenceComputation computation(document);
        VeskCore::JobControl control(progress);
        computation.compute(control, {});
        EXPECT_TRUE(progress.calls().empty());
    }
    document.cleanup();
    InterfaceTest::LogRecorder log;
    ConfidenceComputation computation(document);
    progress.settings = computation.settings();
    VeskCore::JobControl control(progress);
    const VeskCore::JobResult<void> result = VeskCore::runJob(
        "Confidence", control, [&] { computation.compute(control, {denseElement({{"WindowSize", "9"}})}); });
    EXPECT_EQ(result.summary.termination, VeskCore::RunSummary::Termination::Failed);
    EXPECT_EQ(result.error(), "the project has no sparse point cloud");
    EXPECT_TRUE(progress.seen.empty());
    EXPECT_TRUE(log.contains("ConfidenceComputation: the project has no sparse point cloud"));
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    progress.settings = nullptr;
}
