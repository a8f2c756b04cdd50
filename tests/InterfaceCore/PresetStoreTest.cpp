// The preset store: roots and listings in name order, the three name rules,
// unsafe names refused, the application's roots, and the shipped presets
// (found by the batch lookup under the names the presets page shows; the
// "Default" ones equal to the default settings).
#include <fstream>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/InstallRegistry.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/PresetStore.h"
#include "InterfaceSettings/SettingsQt.h"

using InterfaceTest::touch;

namespace {

// Drops the folders, so listings can be compared without the temporary directory's path. Order and
// duplicates are kept, so each comparison still checks both.
QStringList fileNames(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

} // namespace

TEST(PresetStore, ListsRootsInOrderAndEachFolderByName)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir top(dir.path());
    // Both roots hold a category Aerial, which shows where entries are merged and where they stay
    // apart. The files are not created in name order, notes.txt must be left out, and one
    // extension is in capitals.
    for (const char* path : {"one/Urban/Miravel/2_Default.xml", "one/Urban/Miravel/1_Fast.xml",
                             "one/Urban/Miravel/notes.txt", "one/Aerial/Miravel/1_Fast.XML", "one/Aerial/Stereo/x.xml",
                             "two/Aerial/Miravel/9_Deep.xml", "two/Forest/Surface/1_Fast.xml"}) {
        top.mkpath(QFileInfo(top.absoluteFilePath(path)).path());
        touch(top.absoluteFilePath(path));
    }
    // The folder "none" is never created: a root that does not exist adds nothing and does not
    // stop the others from being listed.
    const PresetStore store({top.absoluteFilePath("one"), top.absoluteFilePath("two"), top.absoluteFilePath("none")});
    QStringList categories;
    // categories() keeps one entry per root and folder, so Aerial appears twice here, told apart
    // by the last part of its root.
    for (const PresetStore::Category& c : store.categories())
        categories << QDir(c.root).dirName() + "/" + c.name;
    EXPECT_EQ(categories, QStringList({"one/Aerial", "one/Urban", "two/Aerial", "two/Forest"}));
    // Names are merged in order of first appearance, not sorted over all roots: Forest follows
    // Urban because only the second root has it.
    EXPECT_EQ(store.categoryNames(), QStringList({"Aerial", "Urban", "Forest"}));
    EXPECT_EQ(fileNames(store.presetFiles("Urban", "Miravel")), QStringList({"1_Fast.xml", "2_Default.xml"}));
    // Without a root argument the files of both roots are joined, and the extension is matched
    // whatever its case.
    EXPECT_EQ(fileNames(store.presetFiles("Aerial", "Miravel")), QStringList({"1_Fast.XML", "9_Deep.xml"}));
    // The third argument limits the listing to one root, so 1_Fast.XML from "one" drops out.
    EXPECT_EQ(fileNames(store.presetFiles("Aerial", "Miravel", top.absoluteFilePath("two"))),
              QStringList({"9_Deep.xml"}));
    EXPECT_TRUE(store.presetFiles("Forest", "Miravel").isEmpty()); // no phase folder

    // The batch lookup: the first file whose name holds the text; every base
    // name that holds it counts.
    int matches = 0;
    // The underscore is in both 1_Fast and 2_Default: the first in listing order is returned,
    // while matches reports 2 so a caller can tell that the text was ambiguous.
    EXPECT_EQ(QFileInfo(store.findPresetFile("Urban", "Miravel", "_", &matches)).fileName(), "1_Fast.xml");
    EXPECT_EQ(matches, 2);
    // Only the second root has this file, so the lookup must not stop at the first root that knows
    // the category.
    EXPECT_EQ(QFileInfo(store.findPresetFile("Aerial", "Miravel", "Deep", &matches)).fileName(), "9_Deep.xml");
    EXPECT_EQ(matches, 1);
    // A miss also writes the counter: matches goes from the 1 of the call before to 0.
    EXPECT_EQ(store.findPresetFile("Urban", "Miravel", "Ultra", &matches), "");
    EXPECT_EQ(matches, 0);
}

TEST(PresetStore, NamesThatWouldLeaveTheStoreAreRefused)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir top(dir.path());
    // A preset file one level above the store's root.
    top.mkpath("Miravel");
    // With ".." joined unchecked to the root, the lookup would reach this file, so an empty result
    // shows that the name itself was refused.
    touch(top.absoluteFilePath("Miravel/1_Evil.xml"));
    top.mkpath("store/Urban/Miravel");
    touch(top.absoluteFilePath("store/Urban/Miravel/1_Evil.xml"));
    const PresetStore store({top.absoluteFilePath("store")});
    // "../store/Urban" leads back to a real folder inside the store and is refused all the same:
    // the rule judges the name, not where the path ends up.
    for (const char* category : {"..", ".", "", "Urban/..", "../store/Urban"})
        EXPECT_EQ(store.findPresetFile(category, "Miravel", "Evil"), "") << category;
    // The phase is held to the same rule as the category; this path would otherwise resolve to the
    // existing store/Urban/Miravel.
    EXPECT_EQ(store.findPresetFile("Urban", "../Urban/Miravel", "Evil"), "");
    // The counter-check: plain names with the same search text do find the file, so the empty
    // results above are not due to a missing one.
    EXPECT_NE(store.findPresetFile("Urban", "Miravel", "Evil"), "");
    // The backslash is expected to be refused on every platform, also where it is an ordinary
    // character in a file name.
    for (const char* name : {"..", "a/b", "a\\b", "", "."})
        EXPECT_FALSE(PresetStore::isSafeComponent(name)) << name;
    EXPECT_TRUE(PresetStore::isSafeComponent("Close Range"));
}

TEST(PresetStore, EachUseHasItsNameRule)
{
    struct Case {
        const char* file;
        const char* page;    // from the file name
        const char* batch;   // from the base name
        const char* chooser; // from the base name
    };
    // The rules part in two places. For 3_High_Details.xml the page stops at the second underscore
    // (High), while the other two keep all that follows the first (High_Details). Without an
    // underscore, as in Default.xml, the batch rule gives nothing and the chooser keeps the whole
    // base name.
    const Case cases[] = {
        {"2_Default.xml", "Default", "Default", "Default"},
        {"Default.xml", "Default", "", "Default"},
        {"3_High_Details.xml", "High", "High_Details", "High_Details"},
        {"3_High Details.xml", "High Details", "High Details", "High Details"},
        {"__1__Fast.v2.xml", "Fast", "_1__Fast", "_1__Fast"},
        {".xml", "xml", "", "xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // baseName() ends at the first dot: __1__Fast.v2.xml becomes __1__Fast, so the batch and
        // chooser rules never see ".v2". The page rule gets the full file name.
        const QString base = QFileInfo(c.file).baseName();
        EXPECT_EQ(PresetStore::pagePresetName(c.file).toStdString(), c.page);
        EXPECT_EQ(PresetStore::batchPresetName(base).toStdString(), c.batch);
        // The base name of ".xml" is empty, so the chooser rule is not asked and the table's "xml"
        // in that row is not compared.
        if (!base.isEmpty())
            EXPECT_EQ(PresetStore::chooserPresetName(base).toStdString(), c.chooser);
    }
}

TEST(PresetStore, TheApplicationsRootsAreBesideTheProgramAndTheInstallation)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).absoluteFilePath("install.ini");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("presets");
    // The ini file has not been written yet: without an installation entry only the folder beside
    // the program remains.
    EXPECT_EQ(PresetStore::applicationRoots(InstallRegistry(ini)), QStringList({beside}));
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // next registry reads it. The expected root has lost the trailing slash.
    std::ofstream(ini.toStdString()) << "[Application]\nInstallLocation=/opt/corvane/\n";
    EXPECT_EQ(PresetStore::applicationRoots(InstallRegistry(ini)), QStringList({beside, "/opt/corvane"}));
}

// A batch file's preset name, as the creation dialog writes it and as the
// page shows it, finds the same shipped file; "Default" is the defaults.
TEST(ShippedPresets, ResolveByTheirNamesAndDefaultIsTheDefaultSettings)
{
    InterfaceTest::ensureApplication();
    const PresetStore store({InterfaceTest::shippedPresets()});
    EXPECT_EQ(store.categoryNames(), QStringList({"Close Range"}));
    const SettingsQt defaults(false, true);
    for (const char* phase : {"Miravel", "Stereo", "Surface"}) {
        SCOPED_TRACE(phase);
        const QStringList files = store.presetFiles("Close Range", phase);
        // The check must end the test on failure, because files[0] to files[2] are indexed below.
        ASSERT_EQ(fileNames(files), QStringList({"1_Fast.xml", "2_Default.xml", "3_High Details.xml"}));
        QStringList names;
        for (const QString& file : files) {
            const QString page = PresetStore::pagePresetName(QFileInfo(file).fileName());
            // Both rules agree only while the name after the number has no underscore: 3_High
            // Details gives "High Details" twice, but 3_High_Details would give "High" on the
            // page.
            EXPECT_EQ(PresetStore::batchPresetName(QFileInfo(file).baseName()), page);
            int matches = 0;
            EXPECT_EQ(store.findPresetFile("Close Range", phase, page, &matches), file);
            // The lookup takes the first file that contains the text, so a single match is what
            // makes the shown name sufficient to pick this file.
            EXPECT_EQ(matches, 1);
            names << page;
        }
        EXPECT_EQ(names, QStringList({"Fast", "Default", "High Details"}));

        // Every shown key of the phase at its default value (masking is not a
        // preset's); the other presets change some of them, within range.
        SettingsQt preset(false, false);
        // The preset object is built without the defaults, so its keys are those the file brought;
        // otherwise a key absent from the file would go unnoticed.
        preset.parseXml(files[1], false);
        QStringList expected;
        for (const QString& key : defaults.categoryKeys(phase))
            if (!defaults.isHidden(phase, key) && key != "UseMasking")
                expected << key;
        QStringList keys = preset.categoryKeys(phase);
        // Both lists are sorted because the order of the keys in the file does not matter, only
        // which ones are there.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
        for (const QString& key : keys)
            EXPECT_EQ(preset.getString(phase, key.toStdString()), defaults.getString(phase, key.toStdString()))
                << key.toStdString();
        for (const QString& file : {files[0], files[2]}) {
            SettingsQt other(false, false);
            other.parseXml(file, false);
            int changed = 0;
            for (const QString& key : other.categoryKeys(phase)) {
                const QString value = QString::fromStdString(other.getString(phase, key.toStdString()));
                // The comparison adds 0 or 1, so changed counts the keys that differ from the
                // defaults; a preset that differs in none fails below.
                changed += value != QString::fromStdString(defaults.getString(phase, key.toStdString()));
                EXPECT_TRUE(defaults.isValueInRange(phase, key, value)) << key.toStdString();
            }
            EXPECT_GT(changed, 0) << file.toStdString();
        }
    }
}

// Applying a preset file changes only the phase's known, shown keys.
TEST(PresetStore, APresetFileSetsOnlyThePhasesShownKeysOnce)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).absoluteFilePath("1_Fast.xml");
    // The text ends inside an unfinished tag on purpose, and the Stereo category comes in two
    // parts with another phase between them.
    std::ofstream(path.toStdString())
        << "<?xml version=\"1.0\"?>\n<Settings>\n"
           " <Category name=\"Stereo\">\n"
           "  <Entry key=\"WindowSize\" value=\"9\"/>\n"
           "  <Entry key=\"WindowSize\" value=\"11\"/>\n"        // the first value wins
           "  <Entry key=\"NCCThreshold\" value=\"0.7\" hidden=\"false\"/>\n" // marked: skipped
           "  <Entry key=\"Resume\" value=\"1\"/>\n"             // hidden in the defaults
           "  <Entry key=\"NoSuchKey\" value=\"1\"/>\n"          // unknown
           " </Category>\n"
           " <Category name=\"Miravel\"><Entry key=\"MaxResolution\" value=\"999\"/></Category>\n"
           " <Category name=\"Stereo\"><Entry key=\"MRFIterations\" value=\"12\"/>\n"
           "  <Entry key=\"EpipolarLineStep\" value=\"2\"/><broken\n";
    // The store starts at the defaults, so a skipped entry shows as a value still equal to its
    // default.
    SettingsQt store(false, true);
    const SettingsQt defaults(false, true);
    const QStringList set = PresetStore::applyPresetFile(path, "Stereo", store);
    // The result names the keys in file order and each once, though WindowSize occurs twice. Both
    // entries of the second Stereo part count, even though the parser fails right after them.
    EXPECT_EQ(set, QStringList({"WindowSize", "MRFIterations", "EpipolarLineStep"}));
    EXPECT_EQ(store.getString("Stereo", "WindowSize"), "9");
    EXPECT_EQ(store.getString("Stereo", "MRFIterations"), "12");
    for (const char* key : {"NCCThreshold", "Resume"})
        EXPECT_EQ(store.getString("Stereo", key), defaults.getString("Stereo", key)) << key;
    EXPECT_FALSE(store.contains("Stereo", "NoSuchKey"));
    // The file's 999 belongs to another phase than the one asked for and must not reach the store.
    EXPECT_EQ(store.getString("Miravel", "MaxResolution"), defaults.getString("Miravel", "MaxResolution"));
    // A file that cannot be opened sets nothing and gives an empty list.
    EXPECT_TRUE(PresetStore::applyPresetFile(QDir(dir.path()).absoluteFilePath("absent.xml"), "Stereo", store).isEmpty());
}
