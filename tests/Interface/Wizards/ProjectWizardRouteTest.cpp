// The new-project wizard's page order as a table: the welcome options,
// known camera parameters and Presets/SettingsMode, with and without the
// welcome page.
#include <gtest/gtest.h>

#include "Interface/Wizards/ProjectWizardRoute.h"

namespace {

using Page = int ProjectWizardPageIds::*;

// The wizard's numbering once every page is built: consecutive in the
// order of addition, the welcome page first when it is there.
ProjectWizardPageIds allPages(bool withWelcome)
{
    ProjectWizardPageIds ids;
    // Members are listed as pointers so that one loop can number them. With the welcome page,
    // photos is 1 and error is 21; without it they are 0 and 20. A page moved in this list changes
    // the ids after it, which the checks on fixed numbers further down depend on.
    const Page order[] = {&ProjectWizardPageIds::photos,
                          &ProjectWizardPageIds::constraints,
                          &ProjectWizardPageIds::masks,
                          &ProjectWizardPageIds::calibration,
                          &ProjectWizardPageIds::cameraParametersChoice,
                          &ProjectWizardPageIds::cameraParameters,
                          &ProjectWizardPageIds::externalParameters,
                          &ProjectWizardPageIds::orientationPresets,
                          &ProjectWizardPageIds::orientationSettings,
                          &ProjectWizardPageIds::orientationCustomSettings,
                          &ProjectWizardPageIds::densePresets,
                          &ProjectWizardPageIds::denseSettings,
                          &ProjectWizardPageIds::denseCustomSettings,
                          &ProjectWizardPageIds::meshPresets,
                          &ProjectWizardPageIds::meshSettings,
                          &ProjectWizardPageIds::meshCustomSettings,
                          &ProjectWizardPageIds::textureSettings,
                          &ProjectWizardPageIds::textureCustomSettings,
                          &ProjectWizardPageIds::run,
                          &ProjectWizardPageIds::results,
                          &ProjectWizardPageIds::error};
    int id = 0;
    // Without the welcome page its id is left at the default of -1, and photos takes 0.
    if (withWelcome)
        ids.welcome = id++;
    for (Page page : order)
        ids.*page = id++;
    return ids;
}

// One bit for each option, so that a table row can combine them with |.
enum Flag : unsigned {
    Mask = 1,
    PointConstraints = 2,
    CameraConstraints = 4,
    Known = 8,
    FromText = 16,
    Dense = 32,
    Mesh = 64,
    Texture = 128,
    Oriented = 256
};

// Turns a row's bits into the options struct; a nonzero result of & becomes true. Known |
// FromText, for example, sets knownCameraParameters and importParametersFromText and leaves the
// other seven false.
ProjectWizardOptions optionsOf(unsigned flags)
{
    ProjectWizardOptions o;
    o.maskCameras = flags & Mask;
    o.importPointConstraints = flags & PointConstraints;
    o.importCameraConstraints = flags & CameraConstraints;
    o.knownCameraParameters = flags & Known;
    o.importParametersFromText = flags & FromText;
    o.computeDense = flags & Dense;
    o.computeMesh = flags & Mesh;
    o.computeTexture = flags & Texture;
    o.orientationSucceeded = flags & Oriented;
    return o;
}

// Lies outside the ids allPages gives out, 0 to 21, and differs from -1, so a result of 99 can
// only be the base id handed through.
constexpr int baseNext = 99;
// An expected page that is none: the end of the route (-1).
const Page none = nullptr;

// A row names its pages by member, not by number, so the same row holds for both numberings.
struct Case {
    Page current;
    unsigned flags;
    int mode;
    // Not looked at when toBase is set; those rows put none here.
    Page expected;
    bool toBase = false; // QWizard's own next id
};

using P = ProjectWizardPageIds;
// Rows with several flags fix the precedence. From photos, Mask | PointConstraints leads to the
// masks first, and the constraints follow from there. Mesh | Texture without Dense goes straight
// to the run, because the later phases build on the dense one.
const Case routes[] = {
    {&P::welcome, 0, 0, &P::photos},
    {&P::photos, 0, 0, &P::calibration},
    {&P::photos, Mask | PointConstraints, 0, &P::masks},
    {&P::photos, PointConstraints, 0, &P::constraints},
    {&P::photos, CameraConstraints, 0, &P::constraints},
    {&P::photos, Known, 0, &P::cameraParametersChoice},
    {&P::masks, 0, 0, &P::calibration},
    {&P::masks, CameraConstraints, 0, &P::constraints},
    {&P::masks, Known, 0, &P::cameraParametersChoice},
    {&P::constraints, 0, 0, &P::calibration},
    {&P::constraints, Known, 0, &P::cameraParametersChoice},
    {&P::cameraParametersChoice, Known, 0, &P::cameraParameters},
    {&P::cameraParametersChoice, Known | FromText, 0, &P::externalParameters},
    // Orientation by the settings mode; any other mode ends the route.
    {&P::calibration, 0, 0, &P::orientationPresets},
    {&P::calibration, 0, 1, &P::orientationSettings},
    {&P::calibration, 0, 2, &P::orientationCustomSettings},
    {&P::calibration, 0, 3, none},
    {&P::calibration, 0, -1, none},
    {&P::cameraParameters, Known, 1, &P::orientationSettings},
    {&P::externalParameters, Known, 2, &P::orientationCustomSettings},
    // Dense off: straight to the run.
    {&P::orientationPresets, 0, 0, &P::run},
    {&P::orientationCustomSettings, Mesh | Texture, 2, &P::run},
    {&P::orientationSettings, Dense, 0, &P::densePresets},
    {&P::orientationPresets, Dense, 1, &P::denseSettings},
    {&P::orientationPresets, Dense, 2, &P::denseCustomSettings},
    {&P::orientationPresets, Dense, 7, none},
    {&P::densePresets, Dense, 0, &P::run},
    {&P::denseSettings, Dense | Mesh, 0, &P::meshPresets},
    {&P::denseCustomSettings, Dense | Mesh, 1, &P::meshSettings},
    {&P::densePresets, Dense | Mesh, 2, &P::meshCustomSettings},
    // The texture phase has no presets page.
    {&P::meshPresets, Dense | Mesh, 0, &P::run},
    {&P::meshSettings, Dense | Mesh | Texture, 0, &P::textureSettings},
    {&P::meshPresets, Dense | Mesh | Texture, 1, &P::textureSettings},
    {&P::meshCustomSettings, Dense | Mesh | Texture, 2, &P::textureCustomSettings},
    {&P::meshPresets, Dense | Mesh | Texture, 4, none},
    {&P::textureSettings, Dense | Mesh | Texture, 0, &P::run},
    {&P::textureCustomSettings, Dense | Mesh | Texture, 2, &P::run},
    // Only the orientation decides between results and error.
    {&P::run, Oriented, 0, &P::results},
    {&P::run, Dense | Mesh | Texture, 0, &P::error},
    {&P::results, Oriented, 0, none, true},
    {&P::error, 0, 0, none, true},
};

// Runs the whole table twice, once for each numbering, so that a route relying on fixed ids
// instead of the ids passed in would fail in one of the passes.
TEST(ProjectWizardRoute, NextPageForEachOptionAndSettingsMode)
{
    for (bool withWelcome : {true, false}) {
        const ProjectWizardPageIds ids = allPages(withWelcome);
        for (const Case& c : routes) {
            // Here the welcome id is -1, which as a current page means no page at all and gives
            // the base id, not photos.
            if (!withWelcome && c.current == &P::welcome)
                continue;
            // toBase is tested first because its rows also hold none, and none is tested before
            // the member access because it is a null member pointer. The calibration page in mode
            // 1 shows the two numberings: from 4 to 9 with the welcome page, from 3 to 8 without.
            const int expected = c.toBase ? baseNext : c.expected == none ? -1 : ids.*(c.expected);
            EXPECT_EQ(ProjectWizardRoute::next(ids, optionsOf(c.flags), ids.*(c.current), c.mode, baseNext), expected)
                << "from page " << ids.*(c.current) << " flags " << c.flags << " mode " << c.mode
                << (withWelcome ? " with" : " without") << " welcome";
        }
    }
}

TEST(ProjectWizardRoute, MissingPagesNeverMatchAndNoCurrentPageGivesTheBase)
{
    // Without the welcome page its id is -1; so is every page not built.
    ProjectWizardPageIds ids = allPages(false);
    EXPECT_EQ(ids.welcome, -1);
    EXPECT_EQ(ids.photos, 0);
    // Twenty-one pages counted from 0.
    EXPECT_EQ(ids.error, 20);
    // The current id -1 equals the id of the absent welcome page, yet it must not be taken for
    // that page and routed to photos.
    EXPECT_EQ(ProjectWizardRoute::next(ids, optionsOf(0), -1, 0, baseNext), baseNext);

    // Only the welcome page: it is the last one.
    ProjectWizardPageIds welcomeOnly;
    // All other ids stay at -1. The route would go on to photos, which is not there, so the result
    // is -1, the end, and not the base id.
    welcomeOnly.welcome = 0;
    EXPECT_EQ(ProjectWizardRoute::next(welcomeOnly, optionsOf(0), 0, 0, baseNext), -1);
}

} // namespace
