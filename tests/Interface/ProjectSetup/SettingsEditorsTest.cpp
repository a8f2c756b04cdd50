// The settings editors offscreen: the mode switch, the settings tree with
// its filters, range checks and file actions (through the recording
// prompts), the settings descriptions and the spin-box locker.
#include <fstream>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "Interface/ProjectSetup/SettingsDescriptions.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/ProjectSetup/SettingsWidget.h"
#include "Interface/Common/SpinBoxLocker.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/UserPrompts.h"

namespace {

// Collects the column 0 texts in display order, so a comparison with a list checks the order of
// the categories as well as which ones are shown.
QStringList topLevelTexts(const QTreeWidget& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

// Matches category and key exactly, case included, and gives null when the row is not shown, which
// the tests use to check that a key is filtered out. The item belongs to the tree, so look it up
// again after a filter or display change instead of keeping the pointer over the rebuild.
QTreeWidgetItem* row(const QTreeWidget& tree, const QString& category, const QString& key)
{
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (tree.topLevelItem(i)->text(0) == category)
            for (int j = 0; j < tree.topLevelItem(i)->childCount(); ++j)
                if (tree.topLevelItem(i)->child(j)->text(0) == key)
                    return tree.topLevelItem(i)->child(j);
    return nullptr;
}

// Reads the whole file. A file that cannot be opened gives an empty string, so at least one check
// for text that must be present is needed to show that the file was written.
std::string fileText(const QString& path)
{
    std::ifstream in(path.toStdString());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a fresh menu for each call and deletes it on return, as the caller owns it. The action
// runs inside trigger(), so its effects can be checked on the next line. The text must match the
// menu entry exactly, dots included; with no match nothing runs, and only the checks after the
// call reveal it.
void triggerAction(SettingsWidget& widget, const QString& text)
{
    std::unique_ptr<QMenu> menu(widget.createContextMenu(nullptr));
    for (QAction* action : menu->actions())
        if (action->text() == text)
            action->trigger();
}

} // namespace

TEST(SettingsModeWidget, OffersItsModesAndSignalsChanges)
{
    InterfaceTest::ensureApplication();
    SettingsModeWidget custom(2, true, nullptr);
    ASSERT_EQ(custom.comboBox()->count(), 2);
    EXPECT_EQ(custom.comboBox()->itemText(0), "Advanced");
    EXPECT_EQ(custom.comboBox()->itemText(1), "Custom");
    EXPECT_EQ(custom.comboBox()->currentText(), "Custom");
    EXPECT_EQ(custom.findChild<QLabel*>()->text(), "Settings: ");
    // Both widgets of this test append here, so the last check sees the 1 from the first widget
    // followed by the 2 from the second.
    std::vector<int> modes;
    QObject::connect(&custom, &SettingsModeWidget::modeChanged, [&](int m) { modes.push_back(m); });
    custom.setMode(SettingsModeWidget::PresetsMode); // not offered: nothing
    EXPECT_EQ(custom.mode(), 2);
    EXPECT_TRUE(modes.empty());
    // Index and mode differ when fewer modes are offered: with Advanced and Custom only, index 0
    // is Advanced and must be announced as mode 1, not 0.
    custom.comboBox()->setCurrentIndex(0); // as the user picks it
    EXPECT_EQ(modes, std::vector<int>{1});

    SettingsModeWidget all;
    EXPECT_EQ(all.comboBox()->count(), 3);
    EXPECT_EQ(all.mode(), 0);
    // The mode is stored as item data under Qt::UserRole. With all three modes offered it equals
    // the index, here 2 and 2.
    EXPECT_EQ(all.comboBox()->itemData(2, Qt::UserRole).toInt(), 2);
    QObject::connect(&all, &SettingsModeWidget::modeChanged, [&](int m) { modes.push_back(m); });
    all.setMode(SettingsModeWidget::CustomMode);
    EXPECT_EQ(modes, std::vector<int>({1, 2}));
}

TEST(SettingsWidget, ListsWhatItsFiltersAndMarksShow)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, true);
    // Stored before the widget is built, so its absence from the tree further down comes from the
    // display rules and not from a missed update.
    settings.setValue("Stereo", "NotADefault", 5);
    SettingsWidget widget(&settings);
    // The tests hold this reference across filter changes, so the widget has to refill the same
    // tree and not replace it.
    QTreeWidget& tree = *widget.tree();
    EXPECT_EQ(tree.headerItem()->text(0), "Key");
    EXPECT_EQ(tree.headerItem()->text(1), "Value");
    EXPECT_EQ(topLevelTexts(tree), settings.categories());

    widget.setFilters({"Stereo"});
    ASSERT_EQ(topLevelTexts(tree), QStringList({"Stereo"}));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    QTreeWidgetItem* window = row(tree, "Stereo", "WindowSize");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(1), "7");
    // A key row carries its category in the user data of column 0, next to the key shown as its
    // text.
    EXPECT_EQ(window->data(0, Qt::UserRole).toString(), "Stereo");
    EXPECT_TRUE(window->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsEditable);
    // Hidden in the defaults, and without a default: shown only when asked.
    EXPECT_EQ(row(tree, "Stereo", "Resume"), nullptr);
    EXPECT_EQ(row(tree, "Stereo", "NotADefault"), nullptr);
    // Setting the filter left the category expanded. Collapsing it first lets the check after the
    // rebuild tell a kept state from one that is expanded anew each time.
    tree.topLevelItem(0)->setExpanded(false);
    widget.setShowHiddenValues(true);
    EXPECT_NE(row(tree, "Stereo", "Resume"), nullptr);
    EXPECT_FALSE(tree.topLevelItem(0)->isExpanded()); // kept over the rebuild
    widget.setShowNonDefaultValues(true);
    EXPECT_NE(row(tree, "Stereo", "NotADefault"), nullptr);

    // Without a store there are no rows, but the two columns are still set up.
    SettingsWidget empty;
    EXPECT_EQ(empty.tree()->topLevelItemCount(), 0);
    EXPECT_EQ(empty.tree()->columnCount(), 2);
}

TEST(SettingsWidget, EditsAreRangeCheckedStoredAndAnnounced)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, true);
    SettingsWidget widget(&settings);
    QTreeWidget& tree = *widget.tree();
    std::vector<std::string> changes, selected;
    QObject::connect(&widget, &SettingsWidget::valueChanged,
                     [&](QString c, QString k) { changes.push_back((c + "/" + k).toStdString()); });
    QObject::connect(&widget, &SettingsWidget::categoryKeySelected,
                     [&](QString c, QString k) { selected.push_back((c + "/" + k).toStdString()); });
    // One edit: the text typed into the value column, and the text that both the row and the store
    // must hold afterwards.
    struct Case {
        const char* category;
        const char* key;
        const char* typed;
        const char* kept;
    };
    // Numbers are pulled into the key's range: 25 becomes 21 and 100 becomes 500, while 9 and
    // 1000000 are inside and stay. Text that is no number ends at 3 for WindowSize. Proxy is free
    // text, so even an empty value is stored. The cases share one store, so each starts from what
    // the previous one left.
    const Case cases[] = {
        {"Stereo", "WindowSize", "25", "21"},
        {"Stereo", "WindowSize", "abc", "3"},
        {"Stereo", "WindowSize", "9", "9"},
        {"Miravel", "MaxKeypointsPerImage", "100", "500"},
        {"Miravel", "MaxKeypointsPerImage", "1000000", "1000000"},
        {"Application", "Proxy", "any text", "any text"},
        {"Application", "Proxy", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        QTreeWidgetItem* item = row(tree, c.category, c.key);
        ASSERT_NE(item, nullptr);
        // Cleared for each case so that the check below demands exactly one announcement per edit.
        // That includes corrected values: when 25 is rewritten to 21, the rewrite must not be
        // announced as a second edit.
        changes.clear();
        // Changing the item's text makes the tree emit itemChanged at once, the same signal a
        // finished in-place edit gives, so the result is ready without running the event loop.
        item->setText(1, c.typed);
        EXPECT_EQ(item->text(1).toStdString(), c.kept);
        EXPECT_EQ(settings.getString(c.category, c.key), c.kept);
        EXPECT_EQ(changes, std::vector<std::string>{std::string(c.category) + "/" + c.key});
    }

    // Exactly one entry is expected, which also shows that none of the edits above reported a
    // selection.
    tree.setCurrentItem(row(tree, "Stereo", "WindowSize"));
    EXPECT_EQ(selected, std::vector<std::string>{"Stereo/WindowSize"});

    // Only the value column of a key row opens an editor.
    widget.show();
    // Item views create their editors as children of the viewport. Events are processed first so
    // that pending shows and deletions take effect, and only visible line edits count, as a closed
    // editor may still exist for a while.
    const auto editorOpen = [&] {
        QCoreApplication::processEvents();
        for (QLineEdit* edit : tree.viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return true;
        return false;
    };
    // Two double clicks that must be refused: the value column of a category row, then the key
    // column of a key row. The slot is called by name through the meta-object. The third call uses
    // the same slot on the value column of the same key row and does open an editor, so row and
    // column make the difference.
    QMetaObject::invokeMethod(&widget, "onItemDoubleClicked", Q_ARG(QTreeWidgetItem*, tree.topLevelItem(0)),
                              Q_ARG(int, 1));
    QMetaObject::invokeMethod(&widget, "onItemDoubleClicked",
                              Q_ARG(QTreeWidgetItem*, row(tree, "Stereo", "WindowSize")), Q_ARG(int, 0));
    EXPECT_FALSE(editorOpen());
    QMetaObject::invokeMethod(&widget, "onItemDoubleClicked",
                              Q_ARG(QTreeWidgetItem*, row(tree, "Stereo", "WindowSize")), Q_ARG(int, 1));
    EXPECT_TRUE(editorOpen());
}

// A store read from a settings file goes back to it on every edit, whole.
TEST(SettingsWidget, AnEditOfAFileStoreKeepsTheRestOfTheFile)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("job.xml");
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before the store reads it.
    std::ofstream(path.toStdString()) << "<?xml version=\"1.0\"?>\n<Settings>"
                                         "<Category name=\"Batch\"><Entry key=\"Phase\" value=\"Miravel\"/></Category>"
                                         "<Category name=\"Stereo\"><Entry key=\"WindowSize\" value=\"7\"/>"
                                         "<Entry key=\"Resume\" value=\"1\" hidden=\"true\"/></Category>"
                                         "</Settings>\n";
    SettingsQt settings(path);
    SettingsWidget widget(&settings);
    widget.setShowNonDefaultValues(true);
    row(*widget.tree(), "Stereo", "WindowSize")->setText(1, "9");
    // A second store reads the file afresh, so the checks see what reached the disk and not what
    // the first store holds in memory. Besides the edited key, an entry of another category and a
    // hidden entry must have survived the rewrite.
    const SettingsQt reread(path);
    EXPECT_EQ(reread.getString("Stereo", "WindowSize"), "9");
    EXPECT_EQ(reread.getString("Batch", "Phase"), "Miravel");
    EXPECT_EQ(reread.getString("Stereo", "Resume"), "1");
}

TEST(SettingsWidget, LoadsResetsAndSavesTheShownCategories)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString loaded = dir.filePath("load.xml");
    std::ofstream(loaded.toStdString()) << "<?xml version=\"1.0\"?>\n<Settings>"
                                           "<Category name=\"Miravel\"><Entry key=\"MaxResolution\" value=\"1234\"/></Category>"
                                           "<Category name=\"Stereo\"><Entry key=\"WindowSize\" value=\"11\"/></Category>"
                                           "</Settings>\n";
    // An untouched store to compare with, so the expectations follow the built-in values instead
    // of repeating them.
    const SettingsQt defaults(false, true);
    // Answers are queued in files, one per file prompt, and what was asked or shown is recorded in
    // lines. It is declared before the widgets that use it, so it is destroyed after them.
    RecordingPrompts prompts;

    // Filtered to Stereo: only Stereo comes from the file.
    SettingsQt settings(false, true);
    SettingsWidget widget(&settings);
    widget.setPrompts(prompts);
    widget.setFilters({"Stereo"});
    prompts.files.push_back({loaded});
    triggerAction(widget, "Load from file...");
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "11");
    // The file holds 1234 for this key. Finding the default here shows that the filter limits what
    // is loaded, not only what is displayed.
    EXPECT_EQ(settings.getString("Miravel", "MaxResolution"), defaults.getString("Miravel", "MaxResolution"));
    EXPECT_EQ(row(*widget.tree(), "Stereo", "WindowSize")->text(1), "11");
    EXPECT_EQ(prompts.lines.back(), "file Select a configuration file to load from");
    // Unfiltered: every category of the file.
    SettingsQt all(false, true);
    SettingsWidget allWidget(&all);
    allWidget.setPrompts(prompts);
    prompts.files.push_back({loaded});
    triggerAction(allWidget, "Load from file...");
    EXPECT_EQ(all.getString("Miravel", "MaxResolution"), "1234");
    EXPECT_EQ(all.getString("Stereo", "WindowSize"), "11");

    // Reset: the filtered categories to the built-in defaults, no other.
    settings.setValue("Surface", "OctreeDepth", 12);
    settings.setValue("Miravel", "MaxResolution", 999);
    widget.setFilters({"Surface"});
    triggerAction(widget, "Reset to default");
    // The whole category is compared, so a reset that restores only the edited key or disturbs a
    // neighbour fails as well.
    for (const QString& key : defaults.categoryKeys("Surface"))
        EXPECT_EQ(settings.getString("Surface", key.toStdString()), defaults.getString("Surface", key.toStdString()))
            << key.toStdString();
    EXPECT_EQ(settings.getString("Miravel", "MaxResolution"), "999");

    // Save: the filtered category only, hidden keys marked, empty values out.
    settings.setQString("Miravel", "StructSequence", "");
    widget.setFilters({"Miravel"});
    const QString saved = dir.filePath("saved.xml");
    prompts.files.push_back({saved});
    triggerAction(widget, "Save to file...");
    const std::string text = fileText(saved);
    EXPECT_NE(text.find("<Category name=\"Miravel\">"), std::string::npos);
    EXPECT_EQ(text.find("<Category name=\"Stereo\">"), std::string::npos);
    EXPECT_NE(text.find("key=\"MaxResolution\" value=\"999\""), std::string::npos);
    EXPECT_EQ(text.find("StructSequence"), std::string::npos);
    EXPECT_NE(text.find("key=\"ConstrainedBAEnabled\" value=\"0\" hidden=\"true\""), std::string::npos);
    // A save that fails says so.
    prompts.files.push_back({dir.filePath("no/such/folder/x.xml")});
    triggerAction(widget, "Save to file...");
    EXPECT_EQ(prompts.lines.back(), "warning Failed to save the settings to " +
                                        dir.filePath("no/such/folder/x.xml").toStdString() +
                                        ": No such file or directory");
    // Cancelled choices change nothing.
    const std::size_t asked = prompts.lines.size();
    triggerAction(widget, "Load from file...");
    EXPECT_EQ(prompts.lines.size(), asked + 1);
    EXPECT_EQ(settings.getString("Miravel", "MaxResolution"), "999");
}

TEST(SettingsDescriptions, DescribeTheEngineKeysExactly)
{
    InterfaceTest::ensureApplication();
    const SettingsDescriptions& d = SettingsDescriptions::instance();
    // The exact number of descriptions, so adding or removing one means changing this figure too.
    EXPECT_EQ(d.size(), 82);
    struct Case {
        const char* category;
        const char* key;
        const char* text;
    };
    // Texts are compared whole, down to a trailing space. The lookup is case-sensitive: windowsize
    // finds nothing where WindowSize does. A key without a description, an empty category and an
    // empty key give the same fallback text.
    const Case cases[] = {
        {"Stereo", "WindowSize", "Matching window size. Should always be always odd."},
        {"Stereo", "windowsize", "Description not available"},
        {"Texture", "MaxTextureSize", "Maximum texture size (pixels x pixels)."},
        {"Texture", "TextureSize", "Final Texture size (width and height)"},
        {"Miravel", "ReprojectionThresholdBeforeRatio",
         "Before minimization, a value of ReprojectionThresholdBeforeRatio * ReprojectionThreshold is considered to "
         "discard early outliers. "},
        {"Miravel", "UseMasking", "Description not available"},
        {"", "WindowSize", "Description not available"},
        {"Stereo", "", "Description not available"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.description(c.category, c.key).toStdString(), c.text) << c.category << "/" << c.key;
}

TEST(SpinBoxLocker, KeepsTheRatioWhileLocked)
{
    InterfaceTest::ensureApplication();
    QSpinBox width, height;
    // A spin box accepts only 0 to 99 by default and would cut 4000 down to 99, so the ranges are
    // widened before the values are set.
    width.setRange(0, 100000);
    height.setRange(0, 100000);
    width.setValue(4000);
    height.setValue(3000);
    SpinBoxLocker locker(&width, &height);
    std::vector<bool> locks;
    QObject::connect(&locker, &SpinBoxLocker::lockedChanged, [&](bool l) { locks.push_back(l); });
    width.setValue(4100); // unlocked: nothing follows
    EXPECT_EQ(height.value(), 3000);
    // Back to 4000 before locking, because the ratio is taken from the values at the moment of the
    // lock: 4000 / 3000, about 1.333.
    width.setValue(4000);
    locker.lockButton()->click();
    EXPECT_TRUE(locker.isLocked());
    EXPECT_NEAR(locker.ratio(), 4000.0 / 3000.0, 1e-12);
    // The ratio is first over second and works both ways: 2000 / 1.333 gives 1500, then 300 *
    // 1.333 gives 400.
    width.setValue(2000);
    EXPECT_EQ(height.value(), 1500);
    height.setValue(300);
    EXPECT_EQ(width.value(), 400);
    locker.setLocked(false);
    EXPECT_FALSE(locker.lockButton()->isChecked());
    // The click and the setLocked call are each announced once, and moving the boxes while locked
    // announces nothing.
    EXPECT_EQ(locks, std::vector<bool>({true, false}));

    // With the second box at 0 the ratio would need a division by zero; the lock still engages,
    // with a ratio of 1.
    height.setValue(0);
    locker.setLocked(true);
    EXPECT_TRUE(locker.lockButton()->isChecked());
    EXPECT_DOUBLE_EQ(locker.ratio(), 1.0);
    // The first box at 0 fixes no ratio: the second stays as it is.
    locker.setLocked(false);
    // Here the quotient is 0 / 50 = 0, and a new first value of 10 cannot be divided by it, so the
    // second box has to keep its 50.
    width.setValue(0);
    height.setValue(50);
    locker.setLocked(true);
    width.setValue(10);
    EXPECT_EQ(height.value(), 50);
}
