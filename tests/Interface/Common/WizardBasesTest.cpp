// The styled wizard page's header and the values a Wizard's pages share.
#include <gtest/gtest.h>

#include <QWizard>

#include "Interface/Common/StyledWizardPage.h"
#include "Interface/Common/Wizard.h"
#include "Interface/Common/WizardPage.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// The expected default template is spelled out here instead of being read from a page, so a change
// to the page's default makes these tests fail.
const QString orange = "<center><font color=#EA9101>%1</font></center>";

struct WizardBases : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

TEST_F(WizardBases, StyledTitleAndSubtitleFillTheOrangeTemplateAsRichText)
{
    struct Case {
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"Camera orientation", orange.arg("Camera orientation")},
        // An empty text still gives a title, so the title area shows.
        {"", "<center><font color=#EA9101></font></center>"},
        // A marker inside the text stays as it is; markup takes effect.
        {"100%1 <b>done</b>", "<center><font color=#EA9101>100%1 <b>done</b></font></center>"},
    };
    QWizard wizard;
    auto* page = new StyledWizardPage;
    wizard.addPage(page);
    // One page takes all the texts in turn, so each call must replace the previous title
    // completely. The styled getters return the raw text, while title and subTitle return the
    // filled template. In "100%1" the marker arrives with the text and must not be filled a second
    // time.
    for (const Case& c : cases) {
        page->setStyledTitle(c.text);
        page->setStyledSubTitle(c.text);
        EXPECT_EQ(page->title(), c.shown);
        EXPECT_EQ(page->subTitle(), c.shown);
        EXPECT_EQ(page->styledTitle(), c.text);
        EXPECT_EQ(page->styledSubTitle(), c.text);
        EXPECT_FALSE(page->title().isEmpty());
    }
}

TEST_F(WizardBases, ANewTemplateActsOnlyFromTheNextStyledTitle)
{
    StyledWizardPage page;
    page.setStyledTitle("Run");
    page.setStyledSubTitle("Sub");
    // Setting a template does not touch the title already built from the old one.
    page.setTitleTemplate("<b>%1</b>");
    page.setSubTitleTemplate("<i>%1</i>");
    EXPECT_EQ(page.title(), orange.arg("Run"));
    EXPECT_EQ(page.subTitle(), orange.arg("Sub"));
    // The text is the same as before, yet the title must be rebuilt. A shortcut in setStyledTitle
    // that skips unchanged texts would keep the orange version.
    page.setStyledTitle("Run");
    page.setStyledSubTitle("Sub");
    EXPECT_EQ(page.title(), "<b>Run</b>");
    EXPECT_EQ(page.subTitle(), "<i>Sub</i>");
}

TEST_F(WizardBases, PagesShareTheWizardsValuesAcrossRestart)
{
    Wizard wizard;
    auto* first = new WizardPage;
    auto* second = new WizardPage;
    wizard.addPage(first);
    wizard.addPage(second);

    EXPECT_FALSE(first->value("objects").isValid());
    // The default is returned only because the key is missing; once a value is set, the stored one
    // is returned.
    EXPECT_EQ(first->value("objects", 7).toInt(), 7);
    first->setValue("objects", 1);
    first->setValue("objects", 2);
    EXPECT_EQ(second->value("objects").toInt(), 2);
    EXPECT_EQ(wizard.value("objects").toInt(), 2);

    // Restarting and then going forward and back makes QWizard initialise and clean up pages. The
    // shared values must survive that: had they been cleared, the read below would give its
    // default 0 instead of 2.
    wizard.restart();
    wizard.next();
    wizard.back();
    EXPECT_EQ(second->value("objects", 0).toInt(), 2);
}

TEST_F(WizardBases, APageOutsideAWizardGivesTheDefaultAndIgnoresSetValue)
{
    WizardPage loose;
    loose.setValue("key", 5);
    EXPECT_EQ(loose.value("key", 3).toInt(), 3);
    EXPECT_FALSE(loose.value("key").isValid());

    // Inside a plain QWizard there is no shared map either.
    QWizard plain;
    auto* page = new WizardPage;
    plain.addPage(page);
    page->setValue("key", 5);
    // The page does have a wizard here, but not one of type Wizard, so the 5 is dropped and the
    // default 3 comes back.
    EXPECT_EQ(page->value("key", 3).toInt(), 3);

    // Once added to a Wizard, the page reaches its map.
    Wizard wizard;
    // The page is asked for a value before it belongs to a wizard and still finds the map
    // afterwards. The link to the wizard must therefore not be fixed when the page is constructed
    // or first used.
    auto* added = new WizardPage;
    EXPECT_EQ(added->value("key", 1).toInt(), 1);
    wizard.addPage(added);
    added->setValue("key", 9);
    EXPECT_EQ(wizard.value("key").toInt(), 9);
}

} // namespace
