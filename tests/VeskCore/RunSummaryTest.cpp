/*
 * Checks the one-line report of a run: task, ending, total time, message, then each stage with its
 * counts.
 */
#include <gtest/gtest.h>

#include "VeskCore/RunSummary.h"

using VeskCore::RunSummary;

TEST(RunSummary, LineNamesTheTaskTheEndTheMessageAndEachStage)
{
    RunSummary summary;
    summary.task = "Mesh";
    summary.addStage("poisson", 3.94).count("points", 53211).count("triangles", 30412);
    summary.addStage("trimming", 0.06);
    summary.end(RunSummary::Termination::Success, "30412 triangles");
    EXPECT_TRUE(summary.succeeded());
    // No total was assigned, so it is the sum of the stage times, 3.94 + 0.06.
    EXPECT_DOUBLE_EQ(summary.seconds, 4.0);
    EXPECT_EQ(summary.line(),
              "Mesh: success in 4.0 s: 30412 triangles [poisson 3.9 s (53211 points, 30412 triangles); trimming 0.1 s]");
}

TEST(RunSummary, AFailureKeepsItsOwnTimeAndAppendedStagesFollow)
{
    RunSummary mesh;
    mesh.task = "Mesh";
    mesh.seconds = 2.0;
    mesh.addStage("poisson", 1.5);
    RunSummary refinement;
    refinement.task = "Refinement";
    refinement.seconds = 1.0;
    refinement.addStage("level 0", 1.0).count("iterations", 4);
    // Adds the other run's total and stages: 2.0 + 1.0 = 3.0 s, though the two stage times sum to
    // 2.5.
    mesh.append(refinement);
    mesh.end(RunSummary::Termination::Failed, "not enough clusters");
    EXPECT_FALSE(mesh.succeeded());
    EXPECT_EQ(mesh.line(), "Mesh: failed in 3.0 s: not enough clusters [poisson 1.5 s; level 0 1.0 s (4 iterations)]");
    // A summary with no task is called Run, and one never ended counts as not run.
    EXPECT_EQ(RunSummary().line(), "Run: not run in 0.0 s");
    EXPECT_STREQ(RunSummary::nameOf(RunSummary::Termination::Aborted), "aborted");
    EXPECT_STREQ(RunSummary::nameOf(RunSummary::Termination::InvalidInput), "invalid input");
}
