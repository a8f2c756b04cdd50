// The new-project wizard's orientation settings page and the custom
// settings pages: the keys each choice writes, the choices found again on
// entry, the settings mode switch stepping the wizard to the page of the new
// mode, and the custom page's tree and help text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QWizard>

#include "DozuViD/Camera.h"
#include "Interface/Wizards/WizardEditedSettings.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/Wizards/ProjectWizardRoute.h"
#include "Interface/ProjectSetup/ProjectWizardSettingsPage.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/ProjectSetup/SettingsWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"

namespace {

// Drives wizard pages directly, without showing a dialog to a user, and compares two things: which
// widget is selected and what text the settings store holds. Most tests build a ProjectWizard,
// pass it to edit, set a start page and restart it; the order matters because entering a page is
// what reads the store and selects the choices. After that a test clicks, switches mode or calls
// initializePage again, and reads the result back through edited(). The last test swaps in a small
// wizard of its own, so that a page stands before the settings step.
struct ProjectWizardSettingsPages : ::testing::Test, InterfaceTest::WindowFixture, WizardEditedSettings {
    // Bases are constructed in the order they are declared, so the window fixture is complete
    // before the settings object is handed to WizardEditedSettings. Swapping the two bases would
    // break that.
    ProjectWizardSettingsPages() : WizardEditedSettings(settings) { makeWindow(); }

    // A wizard started on the page.
    std::unique_ptr<ProjectWizard> wizardOn(int ProjectWizardPageIds::*page)
    {
        auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
        edit(*wizard);
        // Page ids are read from the wizard itself, so the caller names a field of
        // ProjectWizardPageIds through a member pointer instead of passing a number it cannot know
        // yet.
        wizard->setStartId(wizard->pageIds().*page);
        // restart() enters the start page and so runs its initializePage; the settings and the
        // start id have to be in place by then.
        wizard->restart();
        return wizard;
    }
    ProjectWizardSettingsPage& orientationPage(ProjectWizard& wizard)
    {
        // The page is looked up by id, not taken from currentPage(), so this works whichever page
        // the wizard is on.
        auto* page = qobject_cast<ProjectWizardSettingsPage*>(wizard.page(wizard.pageIds().orientationSettings));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Reads the store anew on each call, so a check placed after a click or a page entry sees what
    // that step wrote.
    std::string miravel(const char* key) { return edited().getString("Miravel", key); }
};

// A group's keys as "key=value" texts, in the order given.
std::string keysOf(SettingsQt& settings, const std::vector<const char*>& keys)
{
    std::string out;
    // The separator goes in front of every entry but the first, giving for example
    // "ReprojectionThreshold=1 FinalMaxReprojectionError=1" with no trailing space. The expected
    // texts in the table must list the keys in this same order.
    for (const char* key : keys)
        out += std::string(out.empty() ? "" : " ") + key + "=" + settings.getString("Miravel", key);
    return out;
}

TEST_F(ProjectWizardSettingsPages, EachChoiceWritesItsKeysAndIsFoundAgainOnEntry)
{
    struct Group {
        // Passed to page.group() to find the button group; it is not the position of a row in the
        // table.
        int index;
        std::vector<const char*> keys;
        // Button id and the values it writes.
        std::vector<std::pair<int, std::string>> choices;
    };
    // Buttons are named by id, and ids need not follow the size of the values: in group 5 the
    // values rise 300, 500, 5000 while the ids run 2, 0, 1. A choice may also write the same value
    // as its neighbour, as with MaxResolution=3000 for buttons 1 and 2 of group 0, so only the
    // whole set of keys tells the choices apart.
    const std::vector<Group> groups = {
        {0,
         {"MaxKeypointsPerImage", "KeypointNumberOfLevels", "MaxResolution"},
         {{0, "MaxKeypointsPerImage=5000 KeypointNumberOfLevels=8 MaxResolution=2000"},
          {1, "MaxKeypointsPerImage=7500 KeypointNumberOfLevels=12 MaxResolution=3000"},
          {2, "MaxKeypointsPerImage=10000 KeypointNumberOfLevels=16 MaxResolution=3000"},
          {3, "MaxKeypointsPerImage=20000 KeypointNumberOfLevels=16 MaxResolution=4000"},
          {4, "MaxKeypointsPerImage=30000 KeypointNumberOfLevels=16 MaxResolution=5000"}}},
        {1,
         {"MatchingBreakup", "MatchingPreemptiveNeighborFeatures", "UseSymmetricMatches"},
         {{0, "MatchingBreakup=2 MatchingPreemptiveNeighborFeatures=8 UseSymmetricMatches=1"},
          {1, "MatchingBreakup=1 MatchingPreemptiveNeighborFeatures=10 UseSymmetricMatches=1"},
          {2, "MatchingBreakup=0 MatchingPreemptiveNeighborFeatures=0 UseSymmetricMatches=1"}}},
        {2,
         {"NumberOfMatchViews"},
         {{0, "NumberOfMatchViews=0"},
          {1, "NumberOfMatchViews=2"},
          {2, "NumberOfMatchViews=8"},
          {3, "NumberOfMatchViews=20"},
          {4, "NumberOfMatchViews=10000"}}},
        {3,
         {"ReprojectionThreshold", "FinalMaxReprojectionError"},
         {{0, "ReprojectionThreshold=1 FinalMaxReprojectionError=1"},
          {1, "ReprojectionThreshold=2 FinalMaxReprojectionError=2"},
          {2, "ReprojectionThreshold=3 FinalMaxReprojectionError=3"},
          {3, "ReprojectionThreshold=5 FinalMaxReprojectionError=5"}}},
        {4,
         {"GlobalReconstruction", "IncrementalAfterGlobalReconstruction"},
         {{0, "GlobalReconstruction=0 IncrementalAfterGlobalReconstruction=1"},
          {1, "GlobalReconstruction=1 IncrementalAfterGlobalReconstruction=1"}}},
        {5,
         {"MaximumTracksPerCameraOnBA", "MaximumTracksPerCameraOnBAAC"},
         {{2, "MaximumTracksPerCameraOnBA=300 MaximumTracksPerCameraOnBAAC=500"},
          {0, "MaximumTracksPerCameraOnBA=500 MaximumTracksPerCameraOnBAAC=1000"},
          {1, "MaximumTracksPerCameraOnBA=5000 MaximumTracksPerCameraOnBAAC=5000"}}},
        {6,
         {"StructSequence"},
         {{0, "StructSequence=0"}, {1, "StructSequence=1"}, {2, "StructSequence=2"}, {3, "StructSequence=3"}}},
    };
    // Photos without position constraints: the ordering can be chosen.
    auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
    edit(*wizard);
    // One photo and no position constraint is the least that enables group 6. With an empty camera
    // list its buttons are disabled, and the isEnabled check below would end the test. The camera
    // is added before restart() so that it is there on entry.
    wizard->cameras().push_back(ProjectWizard::CameraPtr(new DozuViD::Camera));
    wizard->setStartId(wizard->pageIds().orientationSettings);
    wizard->restart();
    ProjectWizardSettingsPage& page = orientationPage(*wizard);
    for (const Group& group : groups)
        for (const auto& [id, written] : group.choices) {
            // Adds the group and button to any failure message, since all rows share the same
            // assertion lines.
            SCOPED_TRACE(::testing::Message() << "group " << group.index << " button " << id);
            QAbstractButton* button = page.group(group.index)->button(id);
            ASSERT_NE(button, nullptr);
            // Qt ignores click() on a disabled button, so without this check a greyed button would
            // show up only as a puzzling mismatch of keys.
            ASSERT_TRUE(button->isEnabled());
            button->click();
            // Nothing has left the page yet, so the click itself must have written the keys.
            EXPECT_EQ(keysOf(edited(), group.keys), written);
            // Entering the page again picks the same choice and keeps its values.
            page.initializePage();
            // Snapping must leave exact values alone: a stored 7500 has to select button 1 of
            // group 0 again and stay 7500, or merely revisiting the page would change the
            // project's settings.
            EXPECT_EQ(page.group(group.index)->checkedId(), id);
            EXPECT_EQ(keysOf(edited(), group.keys), written);
        }
}

TEST_F(ProjectWizardSettingsPages, EntrySnapsTheStoredValuesToAChoice)
{
    // The embedded defaults.
    auto wizard = wizardOn(&ProjectWizardPageIds::orientationSettings);
    ProjectWizardSettingsPage& page = orientationPage(*wizard);
    std::vector<int> checked;
    // Covers groups 0 to 6; the position in the vector is the group index, so the expected list
    // reads as one button id per group.
    for (int g = 0; g < 7; ++g)
        checked.push_back(page.group(g)->checkedId());
    // Medium density, accurate matching (the defaults have no match
    // breakup), automatic depth, strict tolerance, incremental, full
    // adjustment, unordered.
    EXPECT_EQ(checked, (std::vector<int>{2, 2, 0, 1, 0, 1, 0}));
    // These are the values of the checked buttons: button 2 of group 0 stands for 10000, 16 and
    // 3000, and button 1 of group 5 for 5000 and 5000.
    EXPECT_EQ(miravel("MaxKeypointsPerImage"), "10000");
    EXPECT_EQ(miravel("KeypointNumberOfLevels"), "16");
    EXPECT_EQ(miravel("MaxResolution"), "3000");
    EXPECT_EQ(miravel("IncrementalAfterGlobalReconstruction"), "1");
    EXPECT_EQ(miravel("MaximumTracksPerCameraOnBA"), "5000");
    EXPECT_EQ(miravel("MaximumTracksPerCameraOnBAAC"), "5000");
    EXPECT_EQ(page.modeWidget()->mode(), int(SettingsModeWidget::AdvancedMode));

    // Values between the choices and out of their range.
    struct Case {
        const char* key;
        const char* stored;
        int group;
        int chosen;
        // The value the key must hold after entry, which is the chosen button's value and not the
        // stored one.
        const char* written;
    };
    // The snapping rule differs by key. MaxKeypointsPerImage 6000 drops to 5000, while
    // NumberOfMatchViews 11 goes up to 20 although 8 is nearer, and 21 goes to 10000.
    // MaximumTracksPerCameraOnBA 3000 becomes 500 although 5000 is nearer, and a negative count
    // selects the full adjustment, 5000. StructSequence outside 0 to 3 falls back to 0.
    const Case cases[] = {
        {"MaxKeypointsPerImage", "6000", 0, 0, "5000"},  {"MaxKeypointsPerImage", "17501", 0, 3, "20000"},
        {"NumberOfMatchViews", "1", 2, 1, "2"},          {"NumberOfMatchViews", "11", 2, 3, "20"},
        {"NumberOfMatchViews", "21", 2, 4, "10000"},     {"MatchingPreemptiveNeighborFeatures", "12", 1, 1, "10"},
        {"ReprojectionThreshold", "0.5", 3, 0, "1"},     {"ReprojectionThreshold", "4.5", 3, 3, "5"},
        {"StructSequence", "7", 6, 0, "0"},              {"StructSequence", "-1", 6, 0, "0"},
        {"MaximumTracksPerCameraOnBA", "1", 5, 2, "300"}, {"MaximumTracksPerCameraOnBA", "3000", 5, 0, "500"},
        {"MaximumTracksPerCameraOnBA", "-4", 5, 1, "5000"},
    };
    // All rows run on one page and one store, so keys written by earlier rows are still in place
    // for later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored);
        // The preemptive case needs the breakup on.
        edited().setValue("Miravel", "MatchingBreakup", 1);
        // Stored as text because the rows mix whole numbers with decimals such as 4.5.
        edited().setValue("Miravel", c.key, std::string(c.stored));
        // Snapping happens on entry, so both values must be stored before this call.
        page.initializePage();
        EXPECT_EQ(page.group(c.group)->checkedId(), c.chosen);
        EXPECT_EQ(miravel(c.key), c.written);
    }
}

TEST_F(ProjectWizardSettingsPages, PhotoOrderingIsOffWhenEveryPhotoHasAKnownPosition)
{
    struct Case {
        int cameras;
        int constraints;
        bool enabled;
    };
    // The two middle rows show that a single photo without a position is enough to keep the
    // ordering open: 3 photos with 2 positions stay enabled, 3 with 3 do not. No photos at all
    // counts as nothing to order, so 0 and 0 is disabled.
    for (const Case& c : {Case{0, 0, false}, Case{3, 0, true}, Case{3, 2, true}, Case{3, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << c.cameras << " photos, " << c.constraints << " positions");
        // Each row needs a new wizard, because cameras and constraints would otherwise add up from
        // row to row. The store is shared, though, which is why StructSequence is set back to 1
        // inside the loop after the previous row left it at 2.
        auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
        edit(*wizard);
        for (int i = 0; i < c.cameras; ++i)
            wizard->cameras().push_back(ProjectWizard::CameraPtr(new DozuViD::Camera));
        // The constraints are default-constructed, so the expected state follows from how many
        // there are, not from their contents.
        for (int i = 0; i < c.constraints; ++i)
            wizard->cameraConstraints().emplace_back();
        // A stored sequential order is still snapped to and written.
        edited().setValue("Miravel", "StructSequence", 1);
        wizard->setStartId(wizard->pageIds().orientationSettings);
        wizard->restart();
        ProjectWizardSettingsPage& page = orientationPage(*wizard);
        for (QAbstractButton* button : page.group(6)->buttons())
            EXPECT_EQ(button->isEnabled(), c.enabled);
        // Holds for the disabled rows too: greying the buttons stops the user from choosing but
        // must not lose the stored order.
        EXPECT_EQ(page.group(6)->checkedId(), 1);
        // Re-entering with the buttons greyed still applies the stored choice.
        edited().setValue("Miravel", "StructSequence", 2);
        page.initializePage();
        EXPECT_EQ(page.group(6)->checkedId(), 2);
    }
}

TEST_F(ProjectWizardSettingsPages, LeavingMarksTheSettingsCustomAndTheModeSwitchRecordsTheMode)
{
    auto wizard = wizardOn(&ProjectWizardPageIds::orientationSettings);
    ProjectWizardSettingsPage& page = orientationPage(*wizard);
    page.group(0)->button(4)->click();
    // QWizard calls validatePage when Next is pressed. Calling it directly tests the marking while
    // the wizard stays on this page.
    EXPECT_TRUE(page.validatePage());
    EXPECT_EQ(miravel("PresetCategory"), "Custom settings used");
    EXPECT_EQ(miravel("Preset"), "Custom settings used");
    // Going back keeps what was written.
    page.cleanupPage();
    EXPECT_EQ(miravel("MaxKeypointsPerImage"), "30000");

    // The switch writes the mode (the stepping is checked on a wizard with
    // the page before it, below).
    page.modeWidget()->setMode(SettingsModeWidget::CustomMode);
    EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), 2);
    // The flag goes with the mode: true for the presets mode, stored as 0, and false for the
    // custom mode, stored as 2. Both keys must change together.
    EXPECT_FALSE(edited().getBool("Presets", "WasPresetsChoosen"));
    page.modeWidget()->setMode(SettingsModeWidget::PresetsMode);
    EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), 0);
    EXPECT_TRUE(edited().getBool("Presets", "WasPresetsChoosen"));
}

TEST_F(ProjectWizardSettingsPages, TheWizardRoutesThroughTheCustomPagesOfEachPhase)
{
    // Mode 2 is the custom mode. It is stored before the wizard starts so that the route finds it
    // when choosing the page for each phase.
    edited().setValue("Presets", "SettingsMode", 2);
    auto wizard = std::make_unique<ProjectWizard>(window->services(), false);
    edit(*wizard);
    const ProjectWizardPageIds& ids = wizard->pageIds();
    // QWizard uses -1 for "no page", so an id still at -1 would mean the page was never
    // registered.
    for (int id : {ids.masks, ids.orientationSettings, ids.orientationCustomSettings, ids.denseCustomSettings,
                   ids.meshCustomSettings, ids.textureCustomSettings})
        EXPECT_NE(id, -1);
    // The dense, mesh and texture steps are switched on so that the walk below has a custom page
    // to visit for each of them.
    wizard->setComputeDense(true);
    wizard->setComputeMesh(true);
    wizard->setComputeTexture(true);
    wizard->setStartId(ids.orientationCustomSettings);
    wizard->restart();
    std::vector<QString> categories;
    // The walk stops at the first page of another kind or at the last page. The check for -1 is
    // needed because next() does not move from a last page, so the loop would never end there.
    while (auto* page = qobject_cast<ProjectWizardCustomSettingsPage*>(wizard->currentPage())) {
        categories.push_back(page->category());
        if (wizard->nextId() == -1)
            break;
        // next() validates the page being left, and that is when its category is marked custom.
        // Texture is the last category collected and is not among those checked for the mark
        // below.
        wizard->next();
    }
    EXPECT_EQ(categories, (std::vector<QString>{"Miravel", "Stereo", "Surface", "Texture"}));
    // Every phase was marked custom on the way.
    for (const char* category : {"Miravel", "Stereo", "Surface"})
        EXPECT_EQ(edited().getString(category, "Preset"), "Custom settings used") << category;
}

TEST_F(ProjectWizardSettingsPages, TheCustomPageEditsOneCategoryAndShowsTheKeysHelp)
{
    edited().setValue("Presets", "SettingsMode", 2);
    auto wizard = wizardOn(&ProjectWizardPageIds::meshCustomSettings);
    auto* page = qobject_cast<ProjectWizardCustomSettingsPage*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledTitle(), "Project Wizard");
    EXPECT_EQ(page->styledSubTitle(), "Customize Settings");
    EXPECT_EQ(page->modeWidget()->mode(), int(SettingsModeWidget::CustomMode));
    EXPECT_EQ(page->modeWidget()->comboBox()->count(), 3);
    QTreeWidget* tree = page->settingsWidget()->tree();
    // The tree is limited to the page's own category, so Surface is the only top-level row and its
    // keys are the children.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* surface = tree->topLevelItem(0);
    EXPECT_EQ(surface->text(0), "Surface");
    EXPECT_TRUE(surface->isExpanded());
    EXPECT_EQ(page->descriptionLabel()->text(), "");

    // A key row shows its help text; a category row leaves it.
    QTreeWidgetItem* depth = nullptr;
    // Column 0 holds the key name and column 1 its value. The row is searched by name so that the
    // test does not depend on the order of the keys.
    for (int i = 0; i < surface->childCount(); ++i)
        if (surface->child(i)->text(0) == "OctreeDepth")
            depth = surface->child(i);
    ASSERT_NE(depth, nullptr);
    tree->setCurrentItem(depth);
    const QString help = page->descriptionLabel()->text();
    EXPECT_FALSE(help.isEmpty());
    // A non-empty label is not enough, as this placeholder would also pass that check.
    EXPECT_NE(help, "Description not available");
    tree->setCurrentItem(surface);
    EXPECT_EQ(page->descriptionLabel()->text(), help);
    // Edits reach the application's store at once.
    depth->setText(1, "10");
    // Setting the text of column 1 takes the place of a user's edit; the value must arrive without
    // leaving the page or validating it.
    EXPECT_EQ(edited().getInt("Surface", "OctreeDepth"), 10);

    // The texture page offers no presets.
    wizard = wizardOn(&ProjectWizardPageIds::textureCustomSettings);
    // Assigning the new wizard destroyed the old one together with its pages, so the page has to
    // be fetched again, and tree, surface and depth must not be used from here on.
    page = qobject_cast<ProjectWizardCustomSettingsPage*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    QComboBox* modes = page->modeWidget()->comboBox();
    // With presets left out, a position in the box is not the mode number: Custom sits at 1 here,
    // while its mode is stored as 2.
    ASSERT_EQ(modes->count(), 2);
    EXPECT_EQ(modes->itemText(0), "Advanced");
    EXPECT_EQ(modes->itemText(1), "Custom");
}

// A wizard of one phase as the dense, mesh and texture wizards build it: a
// page before the settings step, and the step's page chosen by the mode.
class OnePhaseWizard : public QWizard {
public:
    explicit OnePhaseWizard(SettingsQt& settings) : mSettings(settings)
    {
        // setPage hands ownership of each page to the wizard. Pages 1 and 2 are blank because only
        // the id that is reached matters for them.
        setPage(0, new QWizardPage);
        setPage(1, new QWizardPage);
        setPage(2, new QWizardPage);
        custom = new ProjectWizardCustomSettingsPage("Stereo", false, nullptr);
        // The page gets its store before the wizard can enter it, since entry reads the settings.
        custom->setSettings(&settings);
        setPage(3, custom);
    }
    int nextId() const override
    {
        // The mode is read on every call, so a change made while the wizard is running alters
        // where Next leads. Modes 0, 1 and 2 give pages 1, 2 and 3. Only page 0 leads on; the
        // settings pages each end the wizard.
        return currentId() == 0 ? ProjectWizardRoute::pageForSettingsMode(mSettings.getInt("Presets", "SettingsMode"),
                                                                           1, 2, 3)
                                : -1;
    }
    // Owned by the wizard through setPage, so the pointer is good only as long as the wizard
    // lives.
    ProjectWizardCustomSettingsPage* custom;

private:
    // Held by reference: the store must outlive the wizard.
    SettingsQt& mSettings;
};

TEST_F(ProjectWizardSettingsPages, TheModeSwitchStepsToThePageOfTheNewMode)
{
    struct Case {
        int mode;
        int page;
        bool presetsChosen;
    };
    // Mode 2 has no row because it is the mode each row starts from.
    for (const Case& c : {Case{0, 1, true}, Case{1, 2, false}}) {
        SCOPED_TRACE(c.mode);
        // Reset for each row, as the previous one left its own mode behind, and done before
        // next(), which reads it to reach page 3.
        edited().setValue("Presets", "SettingsMode", 2);
        OnePhaseWizard wizard(settings);
        wizard.restart();
        wizard.next();
        ASSERT_EQ(wizard.currentId(), 3);
        // Entering the page again emits no change of mode.
        QSignalSpy changes(wizard.custom->modeWidget(), &SettingsModeWidget::modeChanged);
        // A signal here would look like the user switching modes and could make the wizard step
        // away while the page is only being filled.
        wizard.custom->initializePage();
        EXPECT_EQ(changes.count(), 0);

        wizard.custom->modeWidget()->setMode(SettingsModeWidget::Mode(c.mode));
        EXPECT_EQ(edited().getInt("Presets", "SettingsMode"), c.mode);
        EXPECT_EQ(edited().getBool("Presets", "WasPresetsChoosen"), c.presetsChosen);
        // The switch both stores the mode and moves the wizard: from page 3, mode 0 must end on
        // page 1 and mode 1 on page 2, without a call to next() by the test.
        EXPECT_EQ(wizard.currentId(), c.page);
        // Leaving by the switch marks nothing custom.
        EXPECT_NE(edited().getString("Stereo", "Preset"), "Custom settings used");
    }
}

} // namespace
