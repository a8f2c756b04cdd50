// What the last page of a wizard says about a run: the explanation, the
// summary's reason or message, then one line per stage.
#include <gtest/gtest.h>

#include <QString>

#include "Interface/Wizards/RunOutcomeText.h"
#include "VeskCore/RunSummary.h"

// Both texts are asked of the same summaries. The caller's choice of failed or succeeded decides
// the wording, not the termination stored in the summary: the one ended with Success still gets a
// "Reason:" line from failed.
TEST(RunOutcomeText, TheSummarysMessageAndStagesFollowTheExplanation)
{
    VeskCore::RunSummary mesh;
    mesh.task = "Mesh";
    // Times appear with one decimal, so 3.94 reads "3.9 s", and the counts follow in the order
    // they were added.
    mesh.addStage("poisson", 3.94).count("points", 53211).count("triangles", 30412);
    mesh.addStage("trimming", 0.1);
    mesh.end(VeskCore::RunSummary::Termination::Success, "30412 triangles");
    // Neither message nor stages: the explanation stands alone, with no blank line after it.
    VeskCore::RunSummary bare;
    bare.end(VeskCore::RunSummary::Termination::Failed, "");
    // Never ended, so there is no message and the stages follow the blank line directly.
    VeskCore::RunSummary stagesOnly;
    stagesOnly.addStage("level 0", 1.0);

    struct Case {
        const char* what;
        const VeskCore::RunSummary* summary;
        const char* failed;
        const char* succeeded;
    };
    const Case cases[] = {
        {"message and stages", &mesh,
         "Failed.\n\nReason: 30412 triangles\npoisson 3.9 s (53211 points, 30412 triangles)\ntrimming 0.1 s",
         "Done.\n\n30412 triangles\npoisson 3.9 s (53211 points, 30412 triangles)\ntrimming 0.1 s"},
        {"nothing", &bare, "Failed.", "Done."},
        {"stages only", &stagesOnly, "Failed.\n\nlevel 0 1.0 s", "Done.\n\nlevel 0 1.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOutcomeText::failed("Failed.", *c.summary).toStdString(), c.failed);
        EXPECT_EQ(RunOutcomeText::succeeded("Done.", *c.summary).toStdString(), c.succeeded);
    }
}
