// The settings-from-file page offscreen, in a wizard: the file's entries
// checked key by key against the built-in defaults, the store it hands on,
// and a missing or broken file keeping Next disabled.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWizard>

#include <gtest/gtest.h>

#include "Interface/ProjectSetup/ProjectSettingsFormFilePage.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "support/TempFolder.h"

namespace {

// The application exists before the fixture's widgets.
struct SettingsFromFileApplication {
    // Runs as a base class constructor, hence before any member of the fixture; widgets must not
    // be created without an application object.
    SettingsFromFileApplication() { InterfaceTest::ensureApplication(); }
};

// Holds the page in a real wizard, so that Next is switched by the wizard itself. Each store the
// page hands on is kept in order, which lets the tests count the hand-overs and inspect them.
struct SettingsFromFilePage : ::testing::Test, SettingsFromFileApplication {
    SettingsFromFilePage()
    {
        // The wizard takes ownership in addPage, so the fixture keeps a plain pointer and must not
        // delete it.
        page = new ProjectSettingsFormFilePage("Miravel");
        page->setApplicationSettings(&application);
        wizard.addPage(page);
        // An empty second page makes the tested page a middle step; as the last page it would
        // offer Finish instead of Next.
        wizard.addPage(new QWizardPage);
        // The signal passes a reference, so the store is copied to remain usable after the signal
        // has returned.
        QObject::connect(page, &ProjectSettingsFormFilePage::newSettingsLoaded,
                         [this](const SettingsQt& settings) { handed.push_back(std::make_unique<SettingsQt>(settings)); });
    }
    // Puts the given entries between a fixed head and the closing Settings tag and returns the
    // path of the written file. The entries are not checked, so an unclosed tag gives a file that
    // is not well-formed.
    QString settingsFile(const std::string& name, const std::string& entries)
    {
        return QString::fromStdString(folder.write(
            name, "<?xml version=\"1.0\"?>\n<Settings version=\"1\">\n" + entries + "</Settings>\n"));
    }
    // The table's rows as "key value status".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        QTableWidget* table = page->table();
        for (int row = 0; row < table->rowCount(); ++row)
            out.push_back((table->item(row, 0)->text() + " " + table->item(row, 1)->text() + " " +
                           table->item(row, 2)->text())
                              .toStdString());
        return out;
    }
    bool nextEnabled() const { return wizard.button(QWizard::NextButton)->isEnabled(); }

    VeskTest::TempFolder folder{"settings-from-file"};
    // Declared before the wizard, so it outlives the page that was given its address.
    SettingsQt application{false, true};
    QWizard wizard;
    ProjectSettingsFormFilePage* page;
    std::vector<std::unique_ptr<SettingsQt>> handed;
};

TEST_F(SettingsFromFilePage, EachEntryIsCheckedAndTheKnownOnesReachTheStore)
{
    // Set before the page loads anything and absent from the file, so the value can reach the
    // loaded store only by way of the application's settings.
    application.setValue("Miravel", "MaxResolution", 3200);
    const QString file = settingsFile(
        "miravel.xml",
        "<Category name=\"Miravel\">\n"
        "<Entry key=\"MaxKeypointsPerImage\" value=\"12000\"/>\n"
        "<Entry key=\"NumberOfMatchViews\" value=\"8\"/>\n"
        "<Entry key=\"MaxKeypointsPerImage\" value=\"99\"/>\n"
        "<Entry key=\"NoSuchKey\" value=\"1\"/>\n"
        "<Entry key=\"GricRatio\" value=\"2.5\"/>\n"
        "<Entry key=\"StructSequence\" value=\"1\" hidden=\"true\"/>\n"
        "</Category>\n"
        "<Category name=\"Stereo\"><Entry key=\"NumberOfMatchViews\" value=\"3\"/></Category>\n");
    // The file is named first, then restart() enters the first page anew and has it prepared with
    // that name.
    page->setFileName(file);
    wizard.restart();
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(nextEnabled());
    EXPECT_EQ(page->messageLabel()->text(), "The following settings will be used");
    // Key order; a repeated key once, with its first value; a key the
    // defaults declare hidden is unknown; a hidden file entry is skipped.
    EXPECT_EQ(rows(), (std::vector<std::string>{"GricRatio 2.5 Unkonwn", "MaxKeypointsPerImage 12000 Multiple Value",
                                                "NoSuchKey 1 Unkonwn", "NumberOfMatchViews 8 Ok"}));
    EXPECT_EQ(page->fileEntryCount(), 4);
    QTableWidget* table = page->table();
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable);

    ASSERT_EQ(handed.size(), 1u);
    const SettingsQt& loaded = *handed.back();
    // The first of the two values, 12000, reaches the store and not the later 99, in line with
    // what the table shows.
    EXPECT_EQ(loaded.getInt("Miravel", "MaxKeypointsPerImage"), 12000);
    EXPECT_EQ(loaded.getInt("Miravel", "NumberOfMatchViews"), 8);
    EXPECT_FALSE(loaded.contains("Miravel", "NoSuchKey"));
    // A row marked as unknown is only displayed. Its value must not reach the store, even though
    // the defaults do declare this key as hidden.
    EXPECT_NE(loaded.getString("Miravel", "GricRatio"), "2.5");
    EXPECT_EQ(loaded.getInt("Miravel", "StructSequence"), 0);
    // Keys the file lacks keep the application's values.
    EXPECT_EQ(loaded.getInt("Miravel", "MaxResolution"), 3200);
    EXPECT_EQ(loaded.getInt("Stereo", "NumberOfMatchViews"), application.getInt("Stereo", "NumberOfMatchViews"));

    // Every declared key with the others shown, those absent optional.
    page->showOtherOptionsBox()->setChecked(true);
    const std::vector<std::string> all = rows();
    // The rows from the file stay and the declared keys it lacks are added, so the total is 4 plus
    // the optional ones.
    EXPECT_EQ(static_cast<int>(all.size()), 4 + page->optionalCount());
    EXPECT_GT(page->optionalCount(), 20);
    EXPECT_NE(std::find(all.begin(), all.end(), "MaxResolution 3200 Optional"), all.end());
    // Counts rows that begin with the key and a space. GricRatio is in the file and in the
    // defaults, and must not be listed a second time.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& r) { return r.find("GricRatio ") == 0; }),
              1);
    // Showing more rows changes the display only and must not hand the store on again.
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SettingsFromFilePage, AMissingOrBrokenFileIsReportedAndKeepsNextDisabled)
{
    struct Case {
        const char* what;
        QString file;
    };
    // No name at all, a name without a file, and a file whose Category is still open when the
    // closing Settings tag arrives.
    const Case cases[] = {
        {"no file", QString()},
        {"missing", QString::fromStdString(folder.path("missing.xml"))},
        {"not well-formed", settingsFile("broken.xml", "<Category name=\"Miravel\"><Entry key=\"A\" value=\"1\">")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->setFileName(c.file);
        wizard.restart();
        EXPECT_FALSE(page->isComplete());
        EXPECT_FALSE(nextEnabled());
        // Validation is called directly, as a disabled Next would never reach it. It has to refuse
        // and must not hand on a store, which the check of handed below confirms.
        EXPECT_FALSE(page->validatePage());
        EXPECT_EQ(page->table()->rowCount(), 0);
        EXPECT_TRUE(handed.empty());
        if (!c.file.isEmpty())
            EXPECT_TRUE(page->messageLabel()->text().contains(c.file));
    }

    // Reload with a readable file replaces the table and hands the store on.
    page->setFileName(settingsFile("good.xml", "<Category name=\"Miravel\"><Entry key=\"NumberOfMatchViews\" "
                                               "value=\"20\"/></Category>"));
    // Emits the button's signal without a mouse. The wizard is not restarted this time, so Next
    // can become enabled only if the page reports its changed state itself.
    page->reloadButton()->pressed();
    EXPECT_TRUE(nextEnabled());
    EXPECT_EQ(rows(), std::vector<std::string>{"NumberOfMatchViews 20 Ok"});
    // The three failed loads above left nothing behind, so this is the first store handed on.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.back()->getInt("Miravel", "NumberOfMatchViews"), 20);
    // A second readable file shows that a reload replaces the old row instead of adding to it, and
    // that each successful reload hands on a store of its own.
    page->setFileName(settingsFile("other.xml", "<Category name=\"Miravel\"><Entry key=\"NumberOfMatchViews\" "
                                                "value=\"2\"/></Category>"));
    page->reloadButton()->pressed();
    EXPECT_EQ(rows(), std::vector<std::string>{"NumberOfMatchViews 2 Ok"});
    EXPECT_EQ(handed.size(), 2u);
}

} // namespace
