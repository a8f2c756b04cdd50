// The advanced settings pages of the dense, mesh and texture phases in
// their wizards over the main window: what each entry shows and writes back
// to the application's settings, what the controls write, the mode switch
// and the texture page's questions (answered by the recording prompts).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QMap>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVariant>

#include <functional>
#include <memory>

#include "Interface/Wizards/WizardEditedSettings.h"
#include "Interface/Wizards/MeshWizard.h"
#include "Interface/Wizards/MeshWizardSettingsPage.h"
#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/Wizards/StereoWizard.h"
#include "Interface/Wizards/StereoWizardSettingsPage.h"
#include "Interface/Wizards/StereoWizardWelcomePage.h"
#include "Interface/Wizards/TexturedMeshWizard.h"
#include "Interface/Wizards/TexturedMeshWizardSettingsPage.h"
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Wizards/PhaseWizardsSupport.h"

namespace {

// Opens the main window and lets a test read the settings a wizard is editing. Bases are
// constructed in the order listed, so the window fixture has to come before WizardEditedSettings,
// whose constructor is given the settings.
struct PhasePages : ::testing::Test, InterfaceTest::WindowFixture, WizardEditedSettings {
    PhasePages() : WizardEditedSettings(settings)
    {
        makeWindow();
        // settingsPage counts on this mode: with it, Next on a phase wizard's welcome page leads
        // to the advanced page. It is set before a test makes its wizard, because the wizard works
        // on a copy of the settings.
        settings.setValue("Presets", "SettingsMode", 1);
    }

    // The wizard on the page after its welcome page (the advanced page in
    // mode 1).
    template <class Page, class Wizard>
    Page* settingsPage(Wizard& wizard)
    {
        // Starts on the welcome page, then moves on as the user would, so the welcome page's own
        // checks and the next page's initializePage both run.
        wizard.restart();
        wizard.next();
        auto* page = qobject_cast<Page*>(wizard.currentPage());
        // Does not end the test, since a fatal assertion cannot be used in a function that returns
        // a value. Callers check the result with ASSERT_NE before using it.
        EXPECT_NE(page, nullptr);
        return page;
    }
    // These three read the settings being edited in the wizard, not the application's store, which
    // stays as it was until Finish.
    int integer(const char* group, const char* key) { return edited().getInt(group, key); }
    double real(const char* group, const char* key) { return edited().getDouble(group, key); }
    std::string text(const char* group, const char* key) { return edited().getString(group, key); }
    // Chooses a mode in the page's switch as the user does.
    static void chooseMode(SettingsModeWidget* modeSwitch, int mode)
    {
        // Looks the entry up by its data, so the order of the entries does not matter. The change
        // can move the wizard to another page before this returns; afterwards the switch may no
        // longer belong to the current page.
        QComboBox* combo = modeSwitch->comboBox();
        combo->setCurrentIndex(combo->findData(mode));
    }

    // Declared in the derived struct, so it is destroyed before the bases and its destructor can
    // still clean up the fixture's document.
    PhaseWizardsTest::Project project{document, path("photos")};
};

TEST_F(PhasePages, DenseEntryShowsTheStoreAndNormalisesBinsVotingAndCameras)
{
    project.addCameras(4);
    StereoWizard wizard(window->services());
    // Must come before edited() is read, so that the values are those of this wizard.
    edit(wizard);
    auto* page = settingsPage<StereoWizardSettingsPage>(wizard);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledTitle(), "Stereo Settings Page");
    // The defaults: 3 cameras, Medium and Direct, Refined, steerable NCC on.
    EXPECT_EQ(page->nearestCamerasBox()->currentText(), "3");
    EXPECT_EQ(page->discretizationGroup()->checkedId(), 1);
    EXPECT_EQ(page->votingTypeGroup()->checkedId(), 0);
    EXPECT_EQ(page->outputTypeGroup()->checkedId(), 1);
    EXPECT_TRUE(edited().getBool("Stereo", "UseSteerableNCC"));
    EXPECT_EQ(page->modeSwitch()->mode(), 1);

    // A minimum equal to the bins means Direct voting (0), a smaller one hierarchical (1). In the
    // first row 600 bins become 512, level 1, and the equal minimum follows to 512; 7 cameras are
    // shown as 5. In the second, the minimum 300 is below 2048, so voting is hierarchical and the
    // minimum becomes 512. With 256 bins the hierarchical minimum is 128.
    const struct {
        int bins, minimum, nearest;
        int level, voting, binsAfter, minimumAfter;
        const char* nearestShown;
    } cases[] = {
        {600, 600, 7, 1, 0, 512, 512, "5"},
        {2048, 300, 1, 3, 1, 2048, 512, "2"},
        {1024, 1024, 4, 2, 0, 1024, 1024, "4"},
        {256, 100, 2, 0, 1, 256, 128, "2"},
        // No button offers 8192 bins: none is checked and the bins stay.
        {8192, 4096, 3, -1, 1, 8192, 512, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bins);
        edited().setValue("Stereo", "NumberOfBins", c.bins);
        edited().setValue("Stereo", "NumberOfBinsMin", c.minimum);
        edited().setValue("Stereo", "NumberOfNearestCameras", c.nearest);
        // Entering the page again is what reads the changed values; the controls do not follow the
        // settings by themselves.
        page->initializePage();
        EXPECT_EQ(page->discretizationGroup()->checkedId(), c.level);
        EXPECT_EQ(page->votingTypeGroup()->checkedId(), c.voting);
        EXPECT_EQ(integer("Stereo", "NumberOfBins"), c.binsAfter);
        EXPECT_EQ(integer("Stereo", "NumberOfBinsMin"), c.minimumAfter);
        EXPECT_EQ(page->nearestCamerasBox()->currentText(), c.nearestShown);
    }

    // Fractions on the sliders are truncated.
    edited().setValue("Stereo", "NoiseFiltering", 0.29);
    // Lower than the slider goes, so it comes out as 5.
    edited().setValue("Stereo", "MaxResolutionPercent", 2);
    page->initializePage();
    // In binary, 0.29 times 100 lies just below 29, which truncation turns into 28.
    EXPECT_EQ(page->noiseSlider()->value(), 28);
    EXPECT_EQ(page->resolutionSlider()->value(), 5);
    int shown = 0;
    // Looks through all labels of the page for the text; exactly one may show the noise value.
    for (QLabel* label : page->findChildren<QLabel*>())
        shown += label->text() == "28 %";
    EXPECT_EQ(shown, 1);
}

TEST_F(PhasePages, DenseControlsWriteTheirKeys)
{
    project.addCameras(4);
    StereoWizard wizard(window->services());
    edit(wizard);
    auto* page = settingsPage<StereoWizardSettingsPage>(wizard);
    ASSERT_NE(page, nullptr);
    QButtonGroup* level = page->discretizationGroup();
    QButtonGroup* voting = page->votingTypeGroup();

    // click() behaves like the user's click and so sets off the page's handlers. The button ids
    // are the levels of the table in the test above, from 0 for 256 bins upwards.
    level->button(0)->click();
    voting->button(1)->click();
    EXPECT_EQ(integer("Stereo", "NumberOfBinsMin"), 128) << "hierarchical with Low";
    voting->button(0)->click();
    EXPECT_EQ(integer("Stereo", "NumberOfBinsMin"), 256) << "back to Direct";
    voting->button(1)->click();
    // Hierarchical voting is chosen first, so the larger level must keep a separate minimum of 512
    // and not raise it to 4096 as Direct would.
    level->button(4)->click();
    EXPECT_EQ(integer("Stereo", "NumberOfBins"), 4096) << "Huge while hierarchical";
    EXPECT_EQ(integer("Stereo", "NumberOfBinsMin"), 512);

    page->outputTypeGroup()->button(0)->click();
    EXPECT_TRUE(edited().getBool("Stereo", "RawOutput"));
    // The entries start at 2, so index 2 is four cameras; the depth levels below start at 0, so
    // there index 2 is 2.
    page->nearestCamerasBox()->setCurrentIndex(2);
    EXPECT_EQ(text("Stereo", "NumberOfNearestCameras"), "4");
    page->depthLevelsBox()->setCurrentIndex(2);
    EXPECT_EQ(text("Stereo", "AdditionalPyramidLevels"), "2");
    page->noiseSlider()->setValue(40);
    EXPECT_DOUBLE_EQ(real("Stereo", "NoiseFiltering"), 0.4);
    page->loosenessSlider()->setValue(33);
    // The value passes through a float on its way to the store. Widening 0.33f gives exactly that
    // number, while the double 0.33 would not compare equal.
    EXPECT_EQ(real("Stereo", "ShapeFromSilhouetteLooseness"), static_cast<double>(0.33f));

    // Next marks the settings as custom ones; the run page's summary says so.
    wizard.next();
    EXPECT_EQ(text("Stereo", "PresetCategory"), "Custom settings used");
    EXPECT_EQ(text("Stereo", "Preset"), "Custom settings used");
    auto* run = qobject_cast<PhaseRunPage*>(wizard.currentPage());
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->summary()->toPlainText().contains("\tPreset type: Custom settings used\n"));
}

TEST_F(PhasePages, ShapeFromSilhouetteNeedsFourMaskedCamerasAndOnLocksTheStereoControls)
{
    // Three masked oriented cameras (and a masked unoriented one): the
    // buttons are off, none is chosen and the keys keep their values.
    project.addCameras(3, 0, 3);
    project.addCameras(0, 1, 1);
    // Set before the wizard is made, so that its copy starts with both keys on.
    settings.setValue("Stereo", "UseShapeFromSilhouette", true);
    settings.setValue("Stereo", "UseShapeFromSilhouetteForInitialization", true);
    {
        // This wizard ends with the block; the fourth camera is added after it, and a new wizard
        // then meets the changed document.
        StereoWizard wizard(window->services());
        edit(wizard);
        auto* page = settingsPage<StereoWizardSettingsPage>(wizard);
        ASSERT_NE(page, nullptr);
        for (QAbstractButton* b : page->shapeFromSilhouetteGroup()->buttons())
            EXPECT_FALSE(b->isEnabled());
        // QButtonGroup gives -1 when no button is checked.
        EXPECT_EQ(page->shapeFromSilhouetteGroup()->checkedId(), -1);
        EXPECT_TRUE(edited().getBool("Stereo", "UseShapeFromSilhouette"));
        EXPECT_TRUE(edited().getBool("Stereo", "UseShapeFromSilhouetteForInitialization"));
    }

    project.addCameras(1, 0, 1);
    StereoWizard wizard(window->services());
    edit(wizard);
    auto* page = settingsPage<StereoWizardSettingsPage>(wizard);
    ASSERT_NE(page, nullptr);
    // The ids are 0 for off, 1 for on and 2 for initialization only.
    QButtonGroup* silhouette = page->shapeFromSilhouetteGroup();
    EXPECT_TRUE(silhouette->button(1)->isEnabled());
    // Now that the choice is available, entry sets it to off and clears both keys, where the
    // disabled buttons above left them alone.
    EXPECT_EQ(silhouette->checkedId(), 0);
    EXPECT_FALSE(edited().getBool("Stereo", "UseShapeFromSilhouette"));
    EXPECT_FALSE(edited().getBool("Stereo", "UseShapeFromSilhouetteForInitialization"));
    EXPECT_FALSE(page->loosenessSlider()->isEnabled());

    // Controls that have no use while the shape comes from the silhouettes alone. Discretization
    // and looseness are left out because they stay enabled and are checked on their own.
    const QList<QWidget*> locked = {page->nearestCamerasBox(), page->resolutionSlider(), page->noiseSlider(),
                                    page->depthLevelsBox(), page->outputTypeGroup()->button(0),
                                    page->votingTypeGroup()->button(1)};
    silhouette->button(1)->click();
    EXPECT_TRUE(edited().getBool("Stereo", "UseShapeFromSilhouette"));
    EXPECT_FALSE(edited().getBool("Stereo", "UseShapeFromSilhouetteForInitialization"));
    for (QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->loosenessSlider()->isEnabled());
    EXPECT_TRUE(page->discretizationGroup()->button(2)->isEnabled());

    // The two keys exclude each other: choosing initialization clears the one set by the previous
    // click. Stereo still runs in this mode, so its controls come back, and the looseness stays in
    // use.
    silhouette->button(2)->click();
    EXPECT_FALSE(edited().getBool("Stereo", "UseShapeFromSilhouette"));
    EXPECT_TRUE(edited().getBool("Stereo", "UseShapeFromSilhouetteForInitialization"));
    for (QWidget* w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->loosenessSlider()->isEnabled());

    // Entering again switches it off and unlocks.
    silhouette->button(1)->click();
    page->initializePage();
    EXPECT_EQ(silhouette->checkedId(), 0);
    for (QWidget* w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(PhasePages, TheModeSwitchRoutesAgainThroughTheWelcomePage)
{
    struct Case {
        const char* name;
        std::function<QWizard*()> make;
        // Call this only while the advanced page is current. On any other page the cast gives null
        // and the call through it would crash, which is why the steps below assert the current id
        // first.
        std::function<SettingsModeWidget*(QWizard*)> modeSwitch;
        // The static_cast relies on the wizard having been made by the same row.
        std::function<PhaseWizardRules::PageIds(QWizard*)> ids;
    };
    project.addCameras(3);
    project.addMesh(true);
    const Case cases[] = {
        {"dense", [this] { return new StereoWizard(window->services()); },
         [](QWizard* w) { return qobject_cast<StereoWizardSettingsPage*>(w->currentPage())->modeSwitch(); },
         [](QWizard* w) { return static_cast<StereoWizard*>(w)->pageIds(); }},
        {"mesh", [this] { return new MeshWizard(window->services()); },
         [](QWizard* w) { return qobject_cast<MeshWizardSettingsPage*>(w->currentPage())->modeSwitch(); },
         [](QWizard* w) { return static_cast<MeshWizard*>(w)->pageIds(); }},
        {"texture", [this] { return new TexturedMeshWizard(window->services()); },
         [](QWizard* w) { return qobject_cast<TexturedMeshWizardSettingsPage*>(w->currentPage())->modeSwitch(); },
         [](QWizard* w) { return static_cast<TexturedMeshWizard*>(w)->pageIds(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's wizard was destroyed with its unique_ptr, so its settings must not be
        // read any more; edit() below takes up the new wizard's.
        store = nullptr;
        settings.setValue("Presets", "SettingsMode", 1);
        std::unique_ptr<QWizard> wizard(c.make());
        // edit() needs the concrete wizard type, while the table hands out plain QWizard pointers.
        if (auto* dense = qobject_cast<StereoWizard*>(wizard.get()))
            edit(*dense);
        else if (auto* mesh = qobject_cast<MeshWizard*>(wizard.get()))
            edit(*mesh);
        else if (auto* texture = qobject_cast<TexturedMeshWizard*>(wizard.get()))
            edit(*texture);
        const PhaseWizardRules::PageIds ids = c.ids(wizard.get());
        wizard->restart();
        ASSERT_EQ(wizard->currentId(), ids.welcome);
        wizard->next();
        ASSERT_EQ(wizard->currentId(), ids.advanced);
        // Custom: back through the welcome page to the custom page.
        chooseMode(c.modeSwitch(wizard.get()), 2);
        // The page is left at once: by the time chooseMode returns, the mode is written and the
        // wizard has already gone back and forward again.
        EXPECT_EQ(integer("Presets", "SettingsMode"), 2);
        EXPECT_FALSE(edited().getBool("Presets", "WasPresetsChoosen"));
        ASSERT_EQ(wizard->currentId(), ids.custom);
        // Advanced again from the welcome page.
        wizard->back();
        ASSERT_EQ(wizard->currentId(), ids.welcome);
        // Written to the wizard's own settings, because those decide its route; a change in the
        // application's store would not reach it now.
        edited().setValue("Presets", "SettingsMode", 1);
        wizard->next();
        ASSERT_EQ(wizard->currentId(), ids.advanced);
        // Mode 0: the presets page for the dense and mesh phases (the
        // texture's switch has no presets).
        if (std::string(c.name) != "texture") {
            // The wizard is on the advanced page again, as asserted above, so the switch can be
            // fetched from the current page.
            chooseMode(c.modeSwitch(wizard.get()), 0);
            EXPECT_EQ(integer("Presets", "SettingsMode"), 0);
            EXPECT_TRUE(edited().getBool("Presets", "WasPresetsChoosen"));
            EXPECT_EQ(wizard->currentId(), ids.presets);
        }
    }
    // Mode 0 leads the texture phase to its settings page.
    store = nullptr;
    // Again before the wizard is made, so that its copy starts in mode 0.
    settings.setValue("Presets", "SettingsMode", 0);
    TexturedMeshWizard texture(window->services());
    edit(texture);
    texture.restart();
    texture.next();
    EXPECT_EQ(texture.currentId(), int(TexturedMeshWizard::SettingsPage));
}

TEST_F(PhasePages, MeshEntryNormalisesDepthSmoothnessAndFilter)
{
    MeshWizard wizard(window->services());
    edit(wizard);
    auto* page = settingsPage<MeshWizardSettingsPage>(wizard);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledTitle(), "Mesh creation Settings Page");
    // The defaults.
    EXPECT_EQ(page->polygonCountGroup()->checkedId(), 1);
    EXPECT_EQ(page->reconstructionTypeGroup()->checkedId(), 0);
    // The slider stands for several keys at once. Five neighbours for each percent give the 100
    // checked below, and one smoothing iteration for each full ten percent gives the 2.
    EXPECT_EQ(page->smoothnessSlider()->value(), 20);
    EXPECT_EQ(page->smoothnessLabel()->text(), "20 %");
    EXPECT_EQ(page->photoconsistencyGroup()->checkedId(), 0);
    EXPECT_EQ(real("Surface", "DepthTrim"), 5.0);
    EXPECT_EQ(integer("Surface", "SmoothingFilter"), 0);
    EXPECT_EQ(integer("Surface", "KNNormal"), 100);
    EXPECT_EQ(integer("Surface", "SmoothingIterations"), 2);
    // The weight falls by 0.16 for each percent and reaches 0 at 25: 0.8 at 20, 0.16 at 24. Like
    // the looseness, it is compared as a widened float.
    EXPECT_EQ(real("Surface", "PointWeight"), static_cast<double>(0.8f));

    // The five levels stand for the depths 6, 8, 10, 12 and 13. An odd depth between two levels
    // goes up, so 9 becomes 10 and 11 becomes 12; values outside the range go to the nearest end,
    // 4 to 6 and 14 to 13.
    const struct {
        int depth, level, depthAfter;
    } depths[] = {{11, 3, 12}, {14, 4, 13}, {4, 0, 6}, {9, 2, 10}};
    for (const auto& c : depths) {
        edited().setValue("Surface", "OctreeDepth", c.depth);
        page->initializePage();
        EXPECT_EQ(page->polygonCountGroup()->checkedId(), c.level) << c.depth;
        EXPECT_EQ(integer("Surface", "OctreeDepth"), c.depthAfter) << c.depth;
    }

    // Sharp: the slider from the smoothing iterations, then its three keys.
    edited().setValue("Surface", "Sharp", true);
    // In sharp mode three iterations put the slider at 30, which in turn writes 30 * 5 = 150
    // neighbours and, being past 25, a weight of 0.
    edited().setValue("Surface", "SmoothingIterations", 3);
    edited().setValue("Surface", "OctreeDepth", 11);
    page->initializePage();
    EXPECT_EQ(page->smoothnessSlider()->value(), 30);
    EXPECT_EQ(integer("Surface", "KNNormal"), 150);
    EXPECT_EQ(integer("Surface", "SmoothingIterations"), 3);
    EXPECT_EQ(real("Surface", "PointWeight"), 0.0);
    // The octree depth serves the smooth reconstruction only.
    EXPECT_EQ(integer("Surface", "OctreeDepth"), 12);
    // Entry has still normalised the stored depth from 11 to 12; only the buttons are off.
    for (QAbstractButton* b : page->polygonCountGroup()->buttons())
        EXPECT_FALSE(b->isEnabled());
    page->reconstructionTypeGroup()->button(0)->click();
    EXPECT_FALSE(edited().getBool("Surface", "Sharp"));
    for (QAbstractButton* b : page->polygonCountGroup()->buttons())
        EXPECT_TRUE(b->isEnabled());

    // Smooth: the slider from the neighbour count.
    edited().setValue("Surface", "KNNormal", 1000);
    // 1000 neighbours would be 200 percent, so the slider stops at its end, 100.
    page->initializePage();
    EXPECT_EQ(page->smoothnessSlider()->value(), 100);
    page->smoothnessSlider()->setValue(24);
    EXPECT_EQ(real("Surface", "PointWeight"), static_cast<double>(0.16f));
    // 24 * 5 neighbours.
    EXPECT_EQ(integer("Surface", "KNNormal"), 120);
    // A later change of the page's options keeps the slider's weight.
    page->polygonCountGroup()->button(2)->click();
    EXPECT_EQ(real("Surface", "PointWeight"), static_cast<double>(0.16f));
    page->smoothnessSlider()->setValue(25);
    EXPECT_EQ(real("Surface", "PointWeight"), 0.0);
    // 25 percent holds two full tens, so the iterations are truncated to 2, while the weight has
    // just reached 0.
    EXPECT_EQ(integer("Surface", "SmoothingIterations"), 2);
}

TEST_F(PhasePages, MeshPhotoconsistencyRowsFollowTheSwitch)
{
    MeshWizard wizard(window->services());
    edit(wizard);
    auto* page = settingsPage<MeshWizardSettingsPage>(wizard);
    ASSERT_NE(page, nullptr);
    // Finds the controls by the prefix of their object names. The fixed count guards the loops
    // below, which would pass without checking anything if the names changed and the list came
    // back empty.
    const QList<QWidget*> rows = page->findChildren<QWidget*>(QRegularExpression("^PC"));
    ASSERT_EQ(rows.size(), 6);
    for (QWidget* w : rows)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    page->photoconsistencyGroup()->button(1)->click();
    EXPECT_TRUE(edited().getBool("Surface", "UsePhotoconsistency"));
    for (QWidget* w : rows)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    page->symmetricPairsBox()->setChecked(true);
    EXPECT_TRUE(edited().getBool("Surface", "PCSymmetricPairs"));
    // Looked up by type and object name; both must match, or findChild returns null.
    page->findChild<QSpinBox*>("PCMaxIterations")->setValue(12);
    EXPECT_EQ(integer("Surface", "PCMaxIterations"), 12);
    page->findChild<QSlider*>("PCResolution")->setValue(70);
    // Stored as a percentage, 70.0, unlike the texture phase's ImageResolutionPercent, which holds
    // a fraction such as 0.8.
    EXPECT_EQ(real("Surface", "PCMaxResolutionPercent"), 70.0);

    // The box offers 1 to 10. A stored 0 is shown as 1 and 15 as 10, while 6 is within the range
    // and stays.
    for (const auto& c : {std::make_pair(0, "1"), std::make_pair(15, "10"), std::make_pair(6, "6")}) {
        edited().setValue("Surface", "PCNumberOfNeighbors", c.first);
        page->initializePage();
        EXPECT_EQ(page->neighborsBox()->currentText(), c.second) << c.first;
    }
    EXPECT_EQ(text("Surface", "PCNumberOfNeighbors"), "6");
    // Switching off locks the rows again, also after the page has been entered several times with
    // the switch on.
    page->photoconsistencyGroup()->button(0)->click();
    for (QWidget* w : rows)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    wizard.next();
    EXPECT_EQ(text("Surface", "PresetCategory"), "Custom settings used");
    EXPECT_EQ(text("Surface", "Preset"), "Custom settings used");
}

TEST_F(PhasePages, TextureSettingsFollowTheChosenMeshAndAskBeforeLongRuns)
{
    project.addCameras(3);
    // The two meshes lie on either side of the box's 2,000,000: the small one has to cap it, the
    // big one leaves room for it.
    project.addMesh(true, 5000);
    project.addMesh(true, 3000000);
    // 0 is what "Unlimited" stores, but entry does not take it over: the page falls back to 8192,
    // so a long run has to be chosen anew.
    settings.setValue("Texture", "MaxTextureSize", 0);
    settings.setValue("Texture", "ImageResolutionPercent", 0.5);
    TexturedMeshWizard wizard(window->services());
    edit(wizard);
    wizard.restart();
    auto* welcome = qobject_cast<TexturedMeshWizardWelcomePage*>(wizard.currentPage());
    ASSERT_NE(welcome, nullptr);
    // The last mesh is preselected; leaving writes its vertex count.
    EXPECT_EQ(welcome->meshesBox()->currentIndex(), 1);
    // Chosen before Next, because the vertex count is written when the welcome page is left.
    welcome->meshesBox()->setCurrentIndex(0);
    wizard.next();
    auto* page = qobject_cast<TexturedMeshWizardSettingsPage*>(wizard.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->styledSubTitle(), "Settings");
    // The small mesh caps the vertex box; 2,000,000 is clamped to it.
    EXPECT_EQ(page->verticesBox()->maximum(), 5000);
    EXPECT_EQ(page->verticesBox()->value(), 5000);
    EXPECT_EQ(integer("Texture", "MaxNumberOfVertices"), 5000);
    EXPECT_EQ(integer("Texture", "MaxTextureSize"), 8192);
    EXPECT_EQ(page->textureSizeBox()->currentText(), "8192");
    // The stored fraction 0.5 is shown as 50 percent.
    EXPECT_EQ(page->resolutionSlider()->value(), 50);
    EXPECT_EQ(page->resolutionLabel()->text(), "50 %");
    // Neither the texture size nor the vertex count is large enough for a question, so validation
    // passes without a prompt.
    EXPECT_TRUE(wizard.validateCurrentPage());
    EXPECT_TRUE(prompts.take().empty());

    // Back to the big mesh: entering writes the box's new value, 2,000,000;
    // entering once more without a change keeps what the welcome page wrote.
    wizard.back();
    // The pages live as long as their wizard, so the pointers fetched earlier stay valid while
    // going back and forth.
    welcome->meshesBox()->setCurrentIndex(1);
    wizard.next();
    EXPECT_EQ(page->verticesBox()->value(), 2000000);
    // Leaving the welcome page wrote 3,000,000. Entry then moves the box from 5000 to 2,000,000,
    // and that change overwrites the key.
    EXPECT_EQ(integer("Texture", "MaxNumberOfVertices"), 2000000);
    wizard.back();
    wizard.next();
    // This time the box already stands at 2,000,000. A spin box reports only real changes, so
    // nothing overwrites the 3,000,000 just written by the welcome page.
    EXPECT_EQ(integer("Texture", "MaxNumberOfVertices"), 3000000);

    // "Maximum" on a mesh of 3,000,000 vertices: no question.
    page->maximumBox()->setChecked(true);
    EXPECT_FALSE(page->verticesBox()->isEnabled());
    // 0 stands for no limit here. The box is only disabled and keeps its number, which is how
    // clearing the check box can bring back 2,000,000 below.
    EXPECT_EQ(integer("Texture", "MaxNumberOfVertices"), 0);
    EXPECT_TRUE(wizard.validateCurrentPage());
    EXPECT_TRUE(prompts.take().empty());
    page->maximumBox()->setChecked(false);
    EXPECT_EQ(integer("Texture", "MaxNumberOfVertices"), 2000000);

    // "Unlimited" stores 0 and asks; No keeps the page, Yes goes on.
    page->textureSizeBox()->setCurrentIndex(page->textureSizeBox()->count() - 1);
    EXPECT_EQ(integer("Texture", "MaxTextureSize"), 0);
    // The answer is queued before Next, because the question is asked and answered within that
    // call.
    prompts.buttons.push_back(QMessageBox::No);
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), page);
    // take() also empties the record, so the next question starts from a clean list.
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>{"question Generating very high resolution textures could take a very long time."});
    prompts.buttons.push_back(QMessageBox::Yes);
    wizard.next();
    auto* run = qobject_cast<PhaseRunPage*>(wizard.currentPage());
    ASSERT_NE(run, nullptr);
    // The summary turns the stored 0 into the word "Lossless".
    EXPECT_TRUE(run->summary()->toPlainText().contains("\tTexture size: Lossless\n"));
    EXPECT_TRUE(run->summary()->toPlainText().contains("\tImage Resolution percent: 50 % \n"));
    EXPECT_TRUE(run->summary()->toPlainText().contains("\tMaximum number of vertices: 2000000\n"));
    prompts.take();
}

TEST_F(PhasePages, TextureEntryKeepsUnknownSizesAndClampsTheResolution)
{
    project.addCameras(3);
    project.addMesh(true, 3000);
    // Not one of the sizes on offer: the box shows 4096, yet the key keeps 3000 until the user
    // picks an entry.
    settings.setValue("Texture", "MaxTextureSize", 3000);
    // 0.4 percent, which would be 0 as a whole number; the slider's lowest value is 1.
    settings.setValue("Texture", "ImageResolutionPercent", 0.004);
    TexturedMeshWizard wizard(window->services());
    edit(wizard);
    wizard.restart();
    wizard.next();
    auto* page = qobject_cast<TexturedMeshWizardSettingsPage*>(wizard.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->textureSizeBox()->currentText(), "4096");
    EXPECT_EQ(integer("Texture", "MaxTextureSize"), 3000);
    EXPECT_EQ(page->resolutionSlider()->value(), 1);
    page->textureSizeBox()->setCurrentIndex(5);
    EXPECT_EQ(integer("Texture", "MaxTextureSize"), 16384);
    page->resolutionSlider()->setValue(80);
    // The slider's 80 percent goes back to the store as a fraction.
    EXPECT_DOUBLE_EQ(real("Texture", "ImageResolutionPercent"), 0.8);

}

TEST_F(PhasePages, TheNewProjectWizardHoldsThePhasesSettingsPages)
{
    ProjectWizard wizard(window->services(), false);
    edit(wizard);
    const ProjectWizardPageIds& ids = wizard.pageIds();
    // page() gives null for an id that was never assigned, and the cast keeps it null, so these
    // checks cover a missing page as well as one of the wrong type.
    EXPECT_NE(qobject_cast<StereoWizardSettingsPage*>(wizard.page(ids.denseSettings)), nullptr);
    EXPECT_NE(qobject_cast<MeshWizardSettingsPage*>(wizard.page(ids.meshSettings)), nullptr);
    auto* texture = qobject_cast<TexturedMeshWizardSettingsPage*>(wizard.page(ids.textureSettings));
    ASSERT_NE(texture, nullptr);
    // Mode 1 routes through the three settings pages to the run page.
    ProjectWizardOptions all;
    all.computeDense = all.computeMesh = all.computeTexture = true;
    EXPECT_EQ(ProjectWizardRoute::next(ids, all, ids.denseSettings, 1, -1), ids.meshSettings);
    // Mode 0 on purpose: the texture phase has no presets page, so this mode too leads to its
    // settings.
    EXPECT_EQ(ProjectWizardRoute::next(ids, all, ids.meshSettings, 0, -1), ids.textureSettings);
    EXPECT_EQ(ProjectWizardRoute::next(ids, all, ids.textureSettings, 1, -1), ids.run);

    // Without a chosen mesh the vertex box goes up to 20,000,000; more than
    // 4,000,000 asks about the mesh's density first.
    texture->initializePage();
    EXPECT_EQ(texture->verticesBox()->maximum(), 20000000);
    texture->verticesBox()->setValue(5000000);
    // Both reasons to ask are now present, the vertex count and the unlimited size. The density
    // question comes first, and No ends the validation there, so the record holds one line and not
    // two.
    texture->textureSizeBox()->setCurrentIndex(texture->textureSizeBox()->count() - 1);
    prompts.buttons.push_back(QMessageBox::No);
    EXPECT_FALSE(texture->validatePage());
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>{"question Generating textures for a high density mesh could take a very long time."});
}

TEST_F(PhasePages, EachSettingsPageShowsItsFormUnderTheOrangeTitle)
{
    project.addCameras(3);
    project.addMesh(true);
    // The names label the screenshots and the failure traces.
    const struct {
        const char* name;
        std::function<QWizard*()> make;
    } cases[] = {
        {"stereo-wizard-settings", [this] { return new StereoWizard(window->services()); }},
        {"mesh-wizard-settings", [this] { return new MeshWizard(window->services()); }},
        {"textured-mesh-wizard-settings", [this] { return new TexturedMeshWizard(window->services()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWizard> wizard(c.make());
        wizard->restart();
        wizard->next();
        wizard->show();
        // The window must really be on screen before the checks below: the picture needs a
        // laid-out page, and isVisible() is false for widgets of a window not yet shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        const QImage shot = InterfaceTest::screenshot(*wizard, c.name);
        // One matching pixel in the top 60 rows is enough, and both loops stop at it.
        bool orange = false;
        for (int y = 0; y < 60 && !orange; ++y)
            for (int x = 0; x < shot.width() && !orange; ++x) {
                const QColor col = shot.pixelColor(x, y);
                // Ranges instead of one exact colour, so smoothed edges of the letters can match
                // too. Red 240, green 140, blue 30 passes; pure yellow fails because its green is
                // above 180.
                orange = col.red() > 200 && col.green() > 110 && col.green() < 180 && col.blue() < 80;
            }
        EXPECT_TRUE(orange);
        // Every control of the form lies inside the window.
        for (QWidget* w : wizard->currentPage()->findChildren<QWidget*>())
            if (w->isVisible())
                EXPECT_TRUE(wizard->rect().contains(QRect(w->mapTo(wizard.get(), QPoint(0, 0)), w->size())))
                    << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

} // namespace

namespace {
// Every value of the store by its full key.
QMap<QString, QVariant> valuesOf(const SettingsQt& store)
{
    // Holds copies of the values, so it stays as it was when the store changes later, and two such
    // maps can be compared with ==.
    QMap<QString, QVariant> values;
    for (const QString& key : store.categoryKeys(QString()))
        values.insert(key, store.value(key));
    return values;
}
} // namespace

// The pages edit the wizard's copy: Cancel leaves the application's store as
// it was, Finish writes exactly what was changed.
TEST_F(PhasePages, FinishCommitsTheEditedSettingsAndCancelLeavesTheStore)
{
    project.addCameras(4);
    const QMap<QString, QVariant> before = valuesOf(settings);
    // Cancel has to come first: it leaves the store untouched, so the values taken before the loop
    // still describe it when the Finish pass starts.
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "Finish" : "Cancel");
        StereoWizard wizard(window->services());
        auto* page = settingsPage<StereoWizardSettingsPage>(wizard);
        ASSERT_NE(page, nullptr);
        // Index 2 is the entry "4". Together with the noise value this gives two changes to follow
        // into the store or see discarded.
        page->nearestCamerasBox()->setCurrentIndex(2);
        page->noiseSlider()->setValue(40);
        EXPECT_EQ(wizard.editedSettings().getString("Stereo", "NumberOfNearestCameras"), "4");
        EXPECT_EQ(valuesOf(settings), before) << "nothing reaches the store while the wizard is open";
        if (finish)
            wizard.accept();
        else
            wizard.reject();
        // Read only after the wizard was closed, since accept() is what carries the changes over.
        QMap<QString, QVariant> after = valuesOf(settings);
        if (!finish) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(settings.getString("Stereo", "NumberOfNearestCameras"), "4");
        EXPECT_DOUBLE_EQ(settings.getDouble("Stereo", "NoiseFiltering"), 0.4);
        // Every other value is the store's as before, or the copy's where
        // the pages normalised it on entry.
        const QMap<QString, QVariant> edited = valuesOf(wizard.editedSettings());
        // The expected value is the copy's where the copy has the key, otherwise the one the store
        // had before. A value changed by the commit without having been edited would show up here
        // with its key.
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            EXPECT_EQ(it.value(), edited.value(it.key(), before.value(it.key()))) << it.key().toStdString();
        // The loop above sees only the keys still present, so this one makes sure that none was
        // lost in the commit.
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            EXPECT_TRUE(after.contains(it.key())) << it.key().toStdString();
    }
}
