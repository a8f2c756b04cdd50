// The Multi-ICP wizard's pages without the main window: the record's
// defaults and page order, the object choice, the reference, the pairing
// list's rules, the parameters' settling and the results' line order.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>

#include "Interface/Registration/ICPWizard.h"
#include "Interface/Registration/ICPWizardPairingsPage.h"
#include "Interface/Registration/IcpScene.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// As a base of the fixture it is constructed before any member, so the application object exists
// by the time the document and the wizard's widgets are made.
struct ApplicationBeforeTheDocument {
    ApplicationBeforeTheDocument() { InterfaceTest::ensureApplication(); }
};

class ICPWizardPages_ : public ::testing::Test, ApplicationBeforeTheDocument {
protected:
    // The wizard was built on services that refer to the document, so it has to go before
    // cleanup() empties that document under it.
    ~ICPWizardPages_() override
    {
        wizard.reset();
        document.cleanup();
    }
    // Adds one cloud of 200 points on the common relief. The seed moves on with every call, so the
    // first two clouds use seeds 1 and 2 and share no sample points. A null camera makes addCloud
    // leave the visibility out, which is what makes the object unstructured.
    void add(const char* name, bool structured)
    {
        IcpTest::addCloud(document, name, IcpTest::randomSurface(200, 10.0, seed++),
                          structured ? camera : VeskCore::Pointer0<DozuViD::Camera>());
    }
    // Replaces any wizard opened earlier, so a reference returned before is dead afterwards.
    // show() is needed before the pages are used: QWizard has no current page until it is shown.
    ICPWizard& open()
    {
        wizard.reset(new ICPWizard(InterfaceServices(document)));
        wizard->show();
        return *wizard;
    }
    template <class T>
    T* child(const char* name) const
    {
        // The search covers the current page alone, so a test has to move to the page before
        // asking for its widgets. A missing name is reported here, but the null pointer still goes
        // back to the caller.
        T* found = wizard->currentPage()->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList texts(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static QStringList texts(QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // Forward to the page of that id.
    void forwardTo(int id)
    {
        // The loop ends at the wanted page or at -1, the id of a wizard without a current page. An
        // incomplete page refuses next() and keeps its id; without the check below the loop would
        // then spin forever.
        while (wizard->currentId() != id && wizard->currentId() != -1) {
            const int before = wizard->currentId();
            wizard->next();
            ASSERT_NE(wizard->currentId(), before) << "stuck on page " << before;
        }
    }

    // One camera serves all structured clouds of a test.
    VeskCore::Pointer0<DozuViD::Camera> camera{new DozuViD::Camera};
    unsigned seed = 1;
    WorkspaceDocument document;
    // Declared after the document, so that it would also be destroyed first by the order of the
    // members.
    std::unique_ptr<ICPWizard> wizard;
};

TEST_F(ICPWizardPages_, AFreshWizardStartsFromTheDefaultsAndSkipsId3)
{
    add("A", false);
    add("B", false);
    ICPWizard& w = open();
    // Read before the first next(), while no later page has been entered that could write to the
    // record.
    const ICPWizardSharedData& data = *w.sharedData();
    EXPECT_TRUE(data.structuredObjects.isEmpty() && data.unstructuredObjects.isEmpty());
    EXPECT_TRUE(data.referenceName.isEmpty() && data.pairingNames.isEmpty() && data.pairingObjects.isEmpty());
    EXPECT_EQ(data.iterations, 100);
    // Compared exactly, without a tolerance: the default has to be the same literal, not merely a
    // near value.
    EXPECT_EQ(data.absoluteError, 0.001);
    EXPECT_EQ(data.relativeError, 1e-8);
    EXPECT_EQ(data.distance, 0.0);
    EXPECT_EQ(data.randomSamplingLimit, 100000);
    EXPECT_FALSE(data.forceVerticalAxis);
    EXPECT_EQ(w.pageIds(), (QList<int>{0, 1, 2, 4, 5, 6, 7}));
    EXPECT_EQ(w.minimumSize(), QSize(800, 600));
    // The walk stops on the reference page so that the single next() below shows which page
    // follows it directly.
    forwardTo(ICPWizard::ReferencePageId);
    w.next();
    EXPECT_EQ(w.currentId(), ICPWizard::PairingsPageId);
}

TEST_F(ICPWizardPages_, TheObjectChoiceNeedsTwoAndAtMostOneLeader)
{
    add("Scan", false);
    add("S1", true);
    add("S2", true);
    ICPWizard& w = open();
    forwardTo(ICPWizard::FilterPageId);
    auto* unstructured = child<QListWidget>("UnstructuredList");
    auto* structured = child<QListWidget>("StructuredList");
    auto* use = child<QCheckBox>("UseStructuredCheckBox");
    EXPECT_EQ(texts(unstructured), QStringList({"Scan (Unstructured)"}));
    // The list shows the name with its kind appended, while the record keeps the bare name that
    // the later pages work with.
    EXPECT_EQ(w.sharedData()->unstructuredObjects.front().displayName(), "Scan");
    EXPECT_TRUE(use->isEnabled());
    EXPECT_FALSE(structured->isVisible());
    EXPECT_FALSE(w.currentPage()->isComplete()) << "one object";
    use->setChecked(true);
    EXPECT_TRUE(structured->isVisible());
    EXPECT_FALSE(w.currentPage()->isComplete()) << "no leader yet";
    // Both leaders are selected in turn, and the list still ends with one. With \"Scan\" that
    // makes two objects, the least the page accepts, so it becomes complete.
    structured->item(0)->setSelected(true);
    structured->item(1)->setSelected(true);
    EXPECT_EQ(structured->selectedItems().size(), 1) << "one leader";
    EXPECT_EQ(w.sharedData()->structuredObjects.size(), 1);
    EXPECT_TRUE(w.currentPage()->isComplete());
    // The hidden list must not leave its leader in the record. Dropping it takes the count from
    // two back to one, and the page is incomplete again.
    use->setChecked(false);
    EXPECT_TRUE(w.sharedData()->structuredObjects.isEmpty()) << "unchecking drops the leader";
    EXPECT_FALSE(w.currentPage()->isComplete());

    // Unstructured objects alone: the box is off and all start chosen.
    wizard.reset();
    // The wizard is gone before the document is emptied, as in the destructor. The reference w
    // dangles from here on, so the rest of the test goes through the wizard member.
    document.cleanup();
    add("U1", false);
    add("U2", false);
    open();
    forwardTo(ICPWizard::FilterPageId);
    EXPECT_FALSE(child<QCheckBox>("UseStructuredCheckBox")->isEnabled());
    EXPECT_EQ(child<QListWidget>("UnstructuredList")->selectedItems().size(), 2);
    EXPECT_TRUE(wizard->currentPage()->isComplete());
    // Two of two were chosen; taking one away falls below the minimum.
    child<QListWidget>("UnstructuredList")->item(0)->setSelected(false);
    EXPECT_FALSE(wizard->currentPage()->isComplete());
}

TEST_F(ICPWizardPages_, TheReferenceIsTheFirstEntryOnEveryEntry)
{
    add("S", true);
    add("U1", false);
    add("U2", false);
    ICPWizard& w = open();
    forwardTo(ICPWizard::FilterPageId);
    child<QCheckBox>("UseStructuredCheckBox")->setChecked(true);
    child<QListWidget>("StructuredList")->item(0)->setSelected(true);
    w.next();
    auto* reference = child<QComboBox>("ReferenceComboBox");
    EXPECT_EQ(texts(reference), QStringList({IcpTest::allStructured, "U1", "U2"}));
    EXPECT_EQ(w.sharedData()->referenceName, IcpTest::allStructured);
    // Index 2 is the last of the three entries, U2, so the reset checked below can't be mistaken
    // for a choice that was kept.
    reference->setCurrentIndex(2);
    EXPECT_EQ(w.sharedData()->referenceName, "U2");
    // Going back and forward enters the page anew, which puts the first entry in the record again
    // in place of U2.
    w.back();
    w.next();
    EXPECT_EQ(w.sharedData()->referenceName, IcpTest::allStructured) << "reset on entry";

    // Without a leader the first unstructured object.
    w.back();
    // Without a leader the group entry goes as well, and U1 moves up to the first place.
    child<QCheckBox>("UseStructuredCheckBox")->setChecked(false);
    w.next();
    EXPECT_EQ(w.sharedData()->referenceName, "U1");
}

TEST_F(ICPWizardPages_, ThePairingListKeepsOnePairOfEachOrderAndTheGroupStandsForItsLeader)
{
    add("S", true);
    add("U1", false);
    add("U2", false);
    ICPWizard& w = open();
    forwardTo(ICPWizard::FilterPageId);
    child<QCheckBox>("UseStructuredCheckBox")->setChecked(true);
    child<QListWidget>("StructuredList")->item(0)->setSelected(true);
    w.next();
    // U1 as the reference leaves the group and U2 as the objects that can move.
    child<QComboBox>("ReferenceComboBox")->setCurrentText("U1");
    w.next();
    ASSERT_EQ(w.currentId(), ICPWizard::PairingsPageId);
    auto* page = static_cast<ICPWizardPairingsPage*>(w.currentPage());
    auto* moving = child<QComboBox>("MovingComboBox");
    auto* target = child<QComboBox>("TargetComboBox");
    auto* list = child<QListWidget>("PairingList");
    EXPECT_EQ(texts(moving), QStringList({IcpTest::allStructured, "U2"})) << "the group first, never the reference";

    // Clearing whatever the page listed on entry makes the rows below come from the addPairing
    // calls alone.
    page->findChild<QPushButton*>("ClearPairingsButton")->click();
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(page->findChild<QPushButton*>("RemovePairingButton")->isEnabled());
    // The target list leaves out the object chosen as moving: with U2 moving it offers the group
    // and U1.
    moving->setCurrentText("U2");
    EXPECT_EQ(texts(target), QStringList({IcpTest::allStructured, "U1"}));
    target->setCurrentText("U1");
    moving->setCurrentText(IcpTest::allStructured);
    EXPECT_EQ(target->currentText(), "U1") << "the target stays when still offered";

    // The spy is set up after the clearing, so it counts the three calls below: the first adds a
    // row, the second repeats it and is silent, the third has the opposite order and counts as a
    // new pair. That gives 2.
    QSignalSpy changes(page, &QWizardPage::completeChanged);
    page->addPairing(IcpTest::allStructured, "U1");
    page->addPairing(IcpTest::allStructured, "U1");
    page->addPairing("U1", IcpTest::allStructured);
    EXPECT_EQ(changes.count(), 2) << "a listed pair adds nothing";
    EXPECT_EQ(texts(list), QStringList({IcpTest::allStructured + " ---> U1", "U1 ---> " + IcpTest::allStructured}));
    ASSERT_EQ(w.sharedData()->pairingObjects.size(), 2);
    // The names keep the group's label, but the objects at the same index hold the leader S, on
    // whichever side of the pair the group stands.
    EXPECT_EQ(w.sharedData()->pairingObjects[0].first.displayName(), "S") << "the leader for the group";
    EXPECT_EQ(w.sharedData()->pairingObjects[1].second.displayName(), "S");

    list->setCurrentRow(-1);
    page->findChild<QPushButton*>("RemovePairingButton")->click();
    EXPECT_EQ(list->count(), 2) << "no current row: nothing removed";
    // Row 0 is the pair from the group to U1, so the reversed pair is what has to remain in the
    // record.
    list->setCurrentRow(0);
    page->findChild<QPushButton*>("RemovePairingButton")->click();
    EXPECT_EQ(w.sharedData()->pairingNames, (QVector<QPair<QString, QString>>{{"U1", IcpTest::allStructured}}));
}

TEST_F(ICPWizardPages_, TheParametersSettleTheDistanceOnNext)
{
    add("U1", false);
    add("U2", false);
    ICPWizard& w = open();
    forwardTo(ICPWizard::PairingsPageId);
    // The proposed distance is written to the record before the page is entered; the stored one is
    // expected there after the page is left.
    struct Case {
        const char* what;
        double proposed;
        bool automatic;
        double stored;
    };
    const Case cases[] = {
        {"automatic removal", 0.5, true, 0.0},
        {"distance rounded to the box", 0.123456, false, 0.1235},
        {"a zero distance", 0.0, false, 0.0},
    };
    for (const Case& c : cases) {
        // This has to come before next(), since the page takes the distance from the record on
        // entry. For 0.123456 the box keeps four decimals, so 0.1235 is what comes back.
        w.sharedData()->distance = c.proposed;
        w.next();
        ASSERT_EQ(w.currentId(), ICPWizard::ParamsPageId);
        auto* distance = child<QDoubleSpinBox>("DistanceSpinBox");
        // Removal by distance is selected on each entry, even after the first round left the page
        // with the automatic choice.
        EXPECT_TRUE(child<QRadioButton>("DistanceRemovalButton")->isChecked()) << c.what;
        EXPECT_EQ(distance->suffix(), " ") << "no unit: a lone space";
        if (c.automatic)
            child<QRadioButton>("AutomaticRemovalButton")->click();
        EXPECT_EQ(distance->isEnabled(), !c.automatic) << c.what;
        w.next();
        EXPECT_DOUBLE_EQ(w.sharedData()->distance, c.stored) << c.what;
        // Two steps back lead over the parameters to the pairings page, where the next case
        // starts.
        w.back();
        w.back();
    }
}

TEST_F(ICPWizardPages_, TheResultsListThePairsByNameWithTheUnitSpacing)
{
    // The same surface three times; no unit: one space after "error".
    for (const char* name : {"Oak", "Pine", "Ash"})
        IcpTest::addCloud(document, name, IcpTest::randomSurface(400, 10.0, 5));
    ICPWizard& w = open();
    forwardTo(ICPWizard::ReferencePageId);
    child<QComboBox>("ReferenceComboBox")->setCurrentText("Pine");
    w.next();
    auto* page = static_cast<ICPWizardPairingsPage*>(w.currentPage());
    page->findChild<QPushButton*>("ClearPairingsButton")->click();
    page->addPairing("Oak", "Pine");
    page->addPairing("Ash", "Pine");
    // Repeats the first pair, so the run gets two pairs, not three.
    page->addPairing("Oak", "Pine");
    forwardTo(ICPWizard::RunPageId);
    // The run is over when click() returns: the result page is expected to be current in the very
    // next line.
    child<QPushButton>("StartButton")->click();
    ASSERT_EQ(w.currentId(), ICPWizard::ResultPageId);
    const QString report = child<QTextEdit>("ResultsTextEdit")->toPlainText();
    // Blank lines are dropped, so the indices below count text lines: one on convergence, a
    // heading, two objects, a second heading and two pairs make 7.
    const QStringList lines = report.split('\n', Qt::SkipEmptyParts);
    // The registered objects' deviations in the run's order, then the pairs.
    ASSERT_EQ(lines.size(), 7) << report.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Converged after ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Standard deviation of the registered objects' points")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Oak: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Ash: ")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "Pairs error summary:");
    // The pairs are sorted by name, Ash before Oak, although Oak was added first and leads the
    // deviations above. Pine has no deviation line, being the reference.
    EXPECT_TRUE(lines[5].startsWith("Ash - Pine ---> error : ")) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith("Oak - Pine ---> error : ")) << lines[6].toStdString();
}

} // namespace
