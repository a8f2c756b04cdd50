/*
 * Checks that a worker's stage 0 calls the virtual run, so a subclass's override answers, and that
 * stages registered in the constructor follow it in the order they were added.
 */
#include <gtest/gtest.h>

#include "Cuda/HybridWorker.h"

namespace {

class TwoStageWorker : public Cuda::HybridWorker {
public:
    TwoStageWorker()
    {
        addStage(&TwoStageWorker::first, this, "first");
        addStep("second", &TwoStageWorker::second);
    }
    unsigned run() override { return 7; }
    unsigned first() { return 11; }
    unsigned second() { return 13; }
};

} // namespace

TEST(HybridWorker, StageZeroCallsRunAndAddedStagesFollowInOrder)
{
    Cuda::HybridWorker base;
    EXPECT_EQ(base.stageCount(), 1u);
    EXPECT_EQ(base.stageName(0), "");
    EXPECT_EQ(base.stageFunction(0)(), 0u);
    EXPECT_EQ(base.deviceId(), -1);
    EXPECT_FALSE(base.autoDelete());

    TwoStageWorker worker;
    ASSERT_EQ(worker.stageCount(), 3u);
    EXPECT_EQ(worker.stageFunction(0)(), 7u); // the subclass's run
    EXPECT_EQ(worker.stageName(1), "first");
    EXPECT_EQ(worker.stageFunction(1)(), 11u);
    EXPECT_EQ(worker.stageName(2), "second");
    EXPECT_EQ(worker.stageFunction(2)(), 13u);
    EXPECT_EQ(worker.stageName(3), "");
    // One past the last stage gives an empty name and an empty function, so a caller can test the
    // function before calling it.
    EXPECT_FALSE(worker.stageFunction(3));
}
