#include <QEventLoop>
#include <QObject>

#include <gtest/gtest.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ReconstructionChain.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

using Phase = ReconstructionChain::Phase;

// Runs the chain to its end from this thread's events.
bool runToEnd(ReconstructionChain& chain)
{
    bool result = false;
    QEventLoop loop;
    QObject::connect(&chain, &ReconstructionChain::finished, &loop, [&](bool succeeded) {
        result = succeeded;
        loop.quit();
    }, Qt::QueuedConnection);
    chain.start();
    loop.exec();
    EXPECT_FALSE(chain.isRunning());
    return result;
}

} // namespace

TEST(ReconstructionChain, PhasesRunInOrderOnlyWhenChosenAndTheirInputIsThere)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, true);
    WorkspaceDocument document;
    ReconstructionChain chain(document, settings);
    std::vector<Phase> asked;
    chain.setBeforePhase([&](Phase phase) {
        asked.push_back(phase);
        return true;
    });

    // No orientation: no later phase has its input, and nothing fails.
    ReconstructionChain::Options options;
    options.orientation = false;
    chain.setOptions(options);
    EXPECT_TRUE(runToEnd(chain));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(chain.runs().isEmpty());
    for (const Phase phase : {Phase::DenseCloud, Phase::Mesh, Phase::Texture}) {
        EXPECT_TRUE(chain.wanted(phase));
        EXPECT_FALSE(chain.ready(phase));
    }

    // An orientation without photographs fails with its reason and ends
    // the chain: no later phase is asked for, nothing is added.
    options.orientation = true;
    chain.setOptions(options);
    EXPECT_FALSE(runToEnd(chain));
    EXPECT_EQ(asked, std::vector<Phase>{Phase::Orientation});
    ASSERT_EQ(chain.runs().size(), 1);
    EXPECT_EQ(chain.runs()[0].phase, Phase::Orientation);
    EXPECT_FALSE(chain.runs()[0].succeeded);
    EXPECT_NE(chain.runs()[0].summary.termination, VeskCore::RunSummary::Termination::Success);
    EXPECT_FALSE(chain.runs()[0].summary.message.empty());
    EXPECT_TRUE(chain.failed());
    EXPECT_EQ(chain.failedPhase(), Phase::Orientation);
    EXPECT_EQ(document.undoStack()->count(), 0);
}

TEST(ReconstructionChain, AHookThatRefusesOrAnAbortStopsBeforeAnyDriver)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, true);
    WorkspaceDocument document;
    ReconstructionChain chain(document, settings);
    chain.setBeforePhase([](Phase) { return false; });
    EXPECT_FALSE(runToEnd(chain));
    EXPECT_TRUE(chain.runs().isEmpty());
    EXPECT_EQ(chain.failedPhase(), Phase::Orientation);

    // An abort before the start: no phase is asked for, none runs.
    bool asked = false;
    chain.setBeforePhase([&](Phase) { return asked = true; });
    chain.abort("stopped");
    EXPECT_FALSE(runToEnd(chain));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(chain.runs().isEmpty());
    EXPECT_TRUE(chain.aborted());
}
