/*
 * Checks the settings store through its public calls: the table of defaults, typed reads, copies
 * and commits, XML files, ranges, watchers and the ini files on disk. The first two constructor
 * flags choose a persistent store and loaded defaults, so (false, true) is an in-memory store with
 * the default table and (true, true, folder) one backed by ini files under that folder. Disk tests
 * work in a TempFolder and close one store before opening the next, which shows what really
 * reached the files. Where a warning matters, a LogCapture is created before the call that should
 * log it.
 */
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "InterfaceSettings/SettingsValueWatcher.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include <sys/stat.h>

namespace {

using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Receives the watcher's signal.
struct Recorder : QObject {
    // Holds one entry per signal received, in order, so a repeated equal value shows up as a
    // second entry.
    std::vector<QVariant> seen;
    // A plain method is enough as a slot, because the test connects by member pointer and that
    // needs no Q_OBJECT in the receiver.
    void record(const QVariant& v) { seen.push_back(v); }
};

TEST(DefaultSettings, TableAsData)
{
    SettingsQt s(false, true);
    // Number of keys in each category of the default table, 280 in all. A default added to or
    // removed from the table must be matched here, or the size check for its category fails.
    const std::map<QString, int> counts = {
        {"Application", 27}, {"ApplicationUI", 1}, {"Rendering", 37}, {"CameraCalibration", 3},
        {"Miravel", 64},     {"MovieFrameGrabber", 5}, {"Stereo", 36}, {"Texture", 9},
        {"Surface", 34},     {"Temp", 7},          {"Cuda", 1},     {"Presets", 10},
        {"KeyBinding", 13},  {"Directories", 13},  {"Sketchfab", 3},   {"Network", 6},
        {"YouTube", 10},     {"Aubrel", 1}};
    QStringList expected;
    for (const auto& c : counts)
        expected << c.first;
    QStringList got = s.categories();
    // Both lists are sorted, so the order in which categories() returns its names is not part of
    // the check.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    for (const auto& c : counts)
        EXPECT_EQ(s.categoryKeys(c.first).size(), c.second) << c.first.toStdString();

    // A sample of defaults with their attributes. The value is compared as text, so "40.0" and
    // "40" would count as different.
    struct Row {
        const char* category;
        const char* key;
        const char* value;
        double min, max; // min > max: no range
        bool hidden, global;
    };
    // An open upper bound is stored as the largest finite double, not as a real infinity; the XML
    // reader turns the text "inf" into the same number.
    const double inf = std::numeric_limits<double>::max();
    const Row rows[] = {
        {"Application", "LastVersion", "1.000", 1, 0, false, false},
        {"Application", "SaveImagesAsPaths", "1", 1, 0, false, false},
        {"Application", "WorkspaceFileFormatExtension", ".cvn", 1, 0, false, false},
        // Nothing is sent until the user turns it on.
        {"Application", "SendCalibrationData", "0", 1, 0, false, true},
        {"Rendering", "IncrementalRenderingEnabled", "1", 1, 0, false, false},
        {"Rendering", "CameraTopSpeed", "40.0", 5.0, 500.0, false, false},
        {"Rendering", "CameraPyramidColor", "#0022FF", 1, 0, false, false},
        {"Miravel", "ANNNumberOfNeighbors", "8", 1, inf, false, false},
        {"Miravel", "PInlier", "0.8", 0.00001, 0.99999, false, false},
        {"Miravel", "GlobalReconstructionMinCameras", "15", 0, inf, true, false},
        {"Miravel", "GricRatio", "1.02", 0, inf, true, false},
        {"Stereo", "UseShapeFromSilhouette", "0", 1, 0, true, false},
        {"Surface", "PCMaxNumberOfVertices", "5000000", 100000, 30000000, false, false},
        {"Texture", "UnwrappingFactor", "0.666", 0.0, 1.0, true, false},
        {"Cuda", "DeviceList", "0 1 2 3", 1, 0, false, false},
        {"KeyBinding", "Camera_Zoom", "16777248", 1, 0, false, false},
        {"Directories", "Temp", "", 1, 0, false, false},
        {"Directories", "OpenProject", "c:\\", 1, 0, false, true},
    };
    for (const Row& r : rows) {
        // Adds the category and key to each failure message of this round, since the checks below
        // all share the same lines.
        SCOPED_TRACE(std::string(r.category) + "/" + r.key);
        EXPECT_TRUE(s.hasDefault(r.category, r.key));
        EXPECT_EQ(s.getString(r.category, r.key), r.value);
        double lo = 0, hi = 0;
        // The return value says whether the key has a range at all. A row with 1, 0 expects false
        // and skips the bounds; CameraTopSpeed with 5, 500 expects true and compares both.
        EXPECT_EQ(s.getRange(r.category, r.key, lo, hi), r.min <= r.max);
        if (r.min <= r.max) {
            EXPECT_DOUBLE_EQ(lo, r.min);
            EXPECT_DOUBLE_EQ(hi, r.max);
        }
        EXPECT_EQ(s.isHidden(r.category, r.key), r.hidden);
        EXPECT_EQ(s.isGlobal(r.category, r.key), r.global);
    }
    // Exactly these keys live in the organisation's shared store.
    QStringList globals;
    // An empty category name lists the keys of the whole store as full "Category/Key" paths, the
    // form that the one-argument isGlobal takes.
    for (const QString& key : s.categoryKeys(QString()))
        if (s.isGlobal(key))
            globals << key;
    EXPECT_EQ(globals.size(), 5 + 12);
    EXPECT_TRUE(s.isGlobal("Application/Language") && s.isGlobal("Application/CheckForUpdatesOnStart"));
    EXPECT_FALSE(s.isGlobal("Directories/Temp"));
    // Counts by adding bools, each worth 0 or 1; 30 of the 64 keys in this category are hidden.
    int hiddenMiravel = 0;
    for (const QString& k : s.categoryKeys("Miravel"))
        hiddenMiravel += s.isHidden("Miravel", k);
    EXPECT_EQ(hiddenMiravel, 30);
    EXPECT_EQ(s.getInt("Application", "MaxCpuCores"), 0);
    // These keys are marked secret; the persistence and XML tests below check that a secret value
    // does not reach a file.
    EXPECT_TRUE(s.isSecret("Sketchfab/APIkey"));
    EXPECT_TRUE(s.isSecret("Network/Key"));
    EXPECT_TRUE(s.isSecret("Network/Salt"));
}

TEST(SettingsQt, TextSetterAndTypedGetters)
{
    SettingsQt s(false, false);
    // Text that is exactly "true" is stored as a number, which is why it reads back as "1" and not
    // as the word. The std::string picks the text setter.
    s.setValue("A", "flag", std::string("true"));
    EXPECT_EQ(s.value("A/flag").type(), QVariant::Double);
    EXPECT_EQ(s.getString("A", "flag"), "1");
    EXPECT_TRUE(s.getBool("A", "flag"));
    // The match is on the whole text without trimming, so one leading space is enough to keep the
    // words as they are.
    s.setValue("A", "padded", std::string(" true"));
    EXPECT_EQ(s.getString("A", "padded"), " true");
    // Guards against replacing "true" inside a longer text, which would corrupt a path such as
    // this one.
    s.setValue("A", "path", std::string("/data/true/photos"));
    EXPECT_EQ(s.getString("A", "path"), "/data/true/photos");
    s.setValue("A", "half", 0.5);
    EXPECT_EQ(s.getString("A", "half"), "0.5");
    s.setValue("A", "n", 42);
    EXPECT_EQ(s.getDouble("A", "n"), 42.0);
    s.setValue("A", "off", false);
    EXPECT_FALSE(s.getBool("A", "off"));
    s.setQString("A", "name", QString::fromUtf8("Žluťoučký kůň"));
    EXPECT_EQ(s.getString("A", "name"), "Žluťoučký kůň");
    // One key for each name set above: flag, padded, path, half, n, off and name.
    EXPECT_EQ(s.keys("A").size(), 7u);

    LogCapture log;
    // Reading an unknown key neither throws nor gives an empty text: the answer is "0", with a
    // warning in the log. The list getter wraps the same "0", and as a colour it is invalid.
    EXPECT_EQ(s.getString("A", "missing"), "0");
    EXPECT_EQ(s.getStringList("A", "missing"), QStringList{"0"});
    EXPECT_FALSE(s.getColor("A", "missing").isValid());
    EXPECT_TRUE(log.contains("missing value not found"));
}

TEST(SettingsQt, CopiesAndAssignmentKeepTheirOwnDefaults)
{
    SettingsQt source(false, true);
    source.setValue("Rendering", "GridSize", 10);
    // A copy takes the current values and the hidden marks, but not the defaults: GridSize is
    // still 10, while hasDefault says no.
    SettingsQt copy(source);
    EXPECT_EQ(copy.getInt("Rendering", "GridSize"), 10);
    EXPECT_FALSE(copy.hasDefault("Rendering", "GridSize"));
    EXPECT_TRUE(copy.isHidden("Miravel", "GricRatio"));

    SettingsQt target(false, true);
    SettingsQt empty(false, false);
    // Assignment replaces the values and leaves the target's own defaults in place. GridSize is
    // then no longer contained, yet reading it falls back to 50.0 without a warning.
    target = empty;
    EXPECT_FALSE(target.contains("Rendering", "GridSize"));
    LogCapture log;
    EXPECT_DOUBLE_EQ(target.getDouble("Rendering", "GridSize"), 50.0);
    EXPECT_FALSE(log.contains("value not found"));
}

// A working copy committed against the copy as it was made writes only what
// it changed: what the store changed meanwhile (a file dialog's folder) stays,
// and a value the copy changed wins over the store's.
TEST(SettingsQt, CommitSinceACopyKeepsWhatTheStoreChangedMeanwhile)
{
    SettingsQt store(false, false);
    store.setValue("Directories", "LastUsed", std::string("/usr"));
    store.setValue("Directories", "ImageLoading", std::string("/old"));
    store.setValue("Miravel", "Preset", std::string("Default"));
    SettingsQt copy(store);
    // The snapshot that tells the copy's own edits from older values. It has to be taken before
    // the copy is edited, or those edits would look unchanged and not be committed.
    const SettingsQt made(copy);
    store.setValue("Directories", "LastUsed", std::string("/home/walker/photos"));
    // The same key is changed on both sides, to Fast here and to Accurate in the copy, to show
    // which side wins.
    store.setValue("Miravel", "Preset", std::string("Fast"));
    copy.setValue("Directories", "ImageLoading", std::string("/home/walker/photos"));
    copy.setValue("Miravel", "Preset", std::string("Accurate"));
    copy.setValue("Stereo", "Added", std::string("1"));

    // Three writes: ImageLoading, Preset and the new Added. LastUsed is still "/usr" in both the
    // copy and the snapshot, so the store's newer folder is left alone.
    EXPECT_EQ(copy.commitChangesTo(store, made), 3);
    EXPECT_EQ(store.getString("Directories", "LastUsed"), "/home/walker/photos");
    EXPECT_EQ(store.getString("Directories", "ImageLoading"), "/home/walker/photos");
    EXPECT_EQ(store.getString("Miravel", "Preset"), "Accurate");
    EXPECT_EQ(store.getString("Stereo", "Added"), "1");
    // The copy still differs from the snapshot in three keys, but the store already holds those
    // values, so the result counts writes and not differences.
    EXPECT_EQ(copy.commitChangesTo(store, made), 0) << "nothing left to write";
}

TEST(SettingsXml, ReadingRules)
{
    TempFolder dir("settings");
    // The file is broken on purpose: in category D the Entry is not closed before its Category
    // ends. Everything up to that point is well formed, so the checks can tell what is kept from a
    // file that fails halfway.
    const std::string file = dir.write("s.xml",
        "<?xml version=\"1.0\"?>\n<Settings>\n"
        "<Entry key=\"Loose\" value=\"x\"/>\n"
        "<Category name=\"C\">\n"
        "  <Entry key=\"H\" value=\"v\" hidden=\"0\"/>\n"
        "  <Entry key=\"Rep\" value=\"first\"/>\n"
        "  <Entry value=\"again\"/>\n"
        "  <Entry key=\"Untrue\" value=\"untrue\"/>\n"
        "  <Entry key=\"Path\" value=\"/mnt/false/true\"/>\n"
        "  <Entry key=\"T\" value=\"true\"/>\n"
        "  <Entry key=\"F\" value=\"Falsehood\"/>\n"
        "  <Entry key=\"Utf\" value=\"Grüße ∂\"/>\n"
        "  <Entry key=\"R\" value=\"3\" min=\"1\" max=\"inf\"/>\n"
        "  <Entry key=\"Bad\" value=\"3\" min=\"one\" max=\"4\"/>\n"
        "</Category>\n<Category name=\"D\"><Entry key=\"Broken\" value=\"1\"></Category>\n"
        "<Category name=\"E\"><Entry key=\"Never\" value=\"1\"/></Category>\n</Settings>\n");
    SettingsQt s(false, false);
    LogCapture log;
    s.parseXml(q(file), false);
    // An entry outside a category is kept under the empty category name.
    EXPECT_EQ(s.getString("", "Loose"), "x");
    // The presence of the hidden attribute is what hides a key; even hidden="0" does.
    EXPECT_TRUE(s.isHidden("C", "H"));
    EXPECT_EQ(s.getString("C", "H"), "v");
    EXPECT_EQ(s.getString("C", "Rep"), "again"); // key repeated, value replaced
    EXPECT_EQ(s.getString("C", "Untrue"), "untrue");
    EXPECT_EQ(s.getString("C", "Path"), "/mnt/false/true");
    EXPECT_EQ(s.getString("C", "T"), "1");
    // Words that merely begin with or contain true or false stay text; in this file only the exact
    // "true" of key T becomes "1".
    EXPECT_EQ(s.getString("C", "F"), "Falsehood");
    EXPECT_EQ(s.getString("C", "Utf"), "Grüße ∂");
    double lo = 0, hi = 0;
    // Asserted, because the bounds compared next mean something only if the key has a range.
    ASSERT_TRUE(s.getRange("C", "R", lo, hi));
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, std::numeric_limits<double>::max());
    // One unreadable bound drops the whole range, although max="4" is valid. The value itself is
    // kept and a single warning is logged.
    EXPECT_FALSE(s.getRange("C", "Bad", lo, hi));
    EXPECT_EQ(s.getString("C", "Bad"), "3");
    EXPECT_EQ(log.count("SettingsQt::parseXml warning: min or max attributes are invalid"), 1);
    EXPECT_TRUE(s.contains("D", "Broken"));   // before the error
    EXPECT_FALSE(s.contains("E", "Never"));   // after it

    // As defaults: existing values stay; as values: they are replaced.
    SettingsQt d(false, true);
    d.setValue("Rendering", "GridSize", 7);
    // The second argument chooses the mode. With true the file supplies defaults and the 7 set
    // above survives; with false the file's values overwrite it and GridSize reads "50.0".
    d.parseXml(":/DefaultSettings.xml", true);
    EXPECT_EQ(d.getInt("Rendering", "GridSize"), 7);
    d.parseXml(":/DefaultSettings.xml", false);
    EXPECT_EQ(d.getString("Rendering", "GridSize"), "50.0");
}

TEST(SettingsQt, RangesAndClamping)
{
    SettingsQt s(false, true);
    // The range here is 5 to 500. Too large gives the upper bound and too small the lower one;
    // text that is no number, empty included, also gives the lower bound, not the default of 40.0.
    // A value inside comes back as it was written.
    struct Case {
        const char* text;
        bool inRange;
        const char* clamped;
    } cases[] = {{"1000", false, "500"}, {"abc", false, "5"}, {"40", true, "40"}, {"2", false, "5"}, {"", false, "5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.isValueInRange("Rendering", "CameraTopSpeed", c.text), c.inRange) << c.text;
        EXPECT_EQ(s.clampToRange("Rendering", "CameraTopSpeed", c.text), QString(c.clamped)) << c.text;
    }
    // A key without a range accepts any text, even one that is no number.
    EXPECT_TRUE(s.isValueInRange("Rendering", "GridSize", "anything"));
    EXPECT_TRUE(s.isValueInRange("Miravel", "MaxKeypointsPerImage", "1e300"));
    bool ok = true;
    // Minus infinity maps to lowest(), the most negative double; min() would be the smallest
    // positive one.
    EXPECT_EQ(parseSettingsNumber("-inf", &ok), std::numeric_limits<double>::lowest());
    EXPECT_TRUE(ok);
    parseSettingsNumber("", &ok);
    EXPECT_FALSE(ok);
    // Left uninitialised, so the parser has to write all three elements. The unreadable "x" must
    // become 0 and still hold its place, so that 3 lands at index 2.
    double v[3];
    parseVector3("1.5 x 3", v);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 3.0);
}

TEST(SettingsQt, WatchersFollowSettersNotRestores)
{
    SettingsQt s(false, false);
    Recorder r;
    // The watcher is requested by full path before the key has a value, and it must still report
    // the first set.
    QObject::connect(s.valueWatcher("G/K"), &SettingsValueWatcher::valueChanged, &r, &Recorder::record);
    s.setValue("G", "K", 3);
    // Setting an equal value signals again, so two records are expected; the change to G/Other
    // adds none.
    s.setValue("G", "K", 3);
    s.setValue("G", "Other", 1);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].toInt(), 3);
    SettingsQt source(false, false);
    source.setValue("G", "K", 9);
    // Restoring takes the values of another store without telling the watchers: K becomes 9 while
    // the count of signals stays at 2.
    s.restoreCategory(source, "G");
    EXPECT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(s.getInt("G", "K"), 9);
    // With an empty category the keys come as full paths, with a named one as bare names. Code
    // that joins category and key has to know which form it holds.
    EXPECT_EQ(s.categoryKeys(""), (QStringList{"G/K", "G/Other"}));
    EXPECT_EQ(s.categoryKeys("G"), (QStringList{"K", "Other"}));
}

TEST(SettingsQt, PersistentStoreUsesTwoIniFilesAndKeepsSecretsOut)
{
    TempFolder dir("settings");
    const QString folder = q(dir.dir().string());
    {
        // The block ends the store's life before the next one opens. No save() is called, so the
        // values must reach the disk by the time the store is destroyed.
        SettingsQt s(true, true, folder);
        s.setValue("Application", "Language", std::string("cs"));
        s.setQString("Directories", "Temp", QString::fromUtf8("/tmp/fotky čerstvé"));
        s.setValue("Sketchfab", "APIkey", std::string("sk-very-secret"));
        s.setValue("Rendering", "GridSize", 25.0);
    }
    {
        SettingsQt again(true, true, folder);
        EXPECT_EQ(again.getString("Application", "Language"), "cs");
        EXPECT_EQ(again.getString("Directories", "Temp"), "/tmp/fotky čerstvé");
        EXPECT_EQ(again.getDouble("Rendering", "GridSize"), 25.0);
        // The secret was set in the first store but not written, so the new one shows the empty
        // default.
        EXPECT_EQ(again.getString("Sketchfab", "APIkey"), "");
    }
    // The global key is in the shared file only; no file holds the secret.
    QSettings shared(q(dir.path("Pelvar s.r.l./Common.ini")), QSettings::IniFormat);
    // Read through plain QSettings to see which file holds the key, which the store's own getters
    // would not reveal.
    EXPECT_EQ(shared.value("Application/Language").toString(), "cs");
    EXPECT_FALSE(shared.contains("Directories/Temp"));
    int status = 0;
    // grep lists the files that contain the text, so empty output means none. The status is not
    // checked because grep returns 1 when it finds nothing.
    const std::string found = VeskTest::runCommand("grep -rl sk-very-secret '" + dir.dir().string() + "'", status);
    EXPECT_TRUE(found.empty()) << found;

    // A store without defaults reads nothing back.
    SettingsQt bare(true, false, folder);
    // The folder already holds values from the first store, so an empty list shows they were
    // skipped, not absent.
    EXPECT_TRUE(bare.categories().isEmpty());
    // A persistent store is always told its folder; a working one keeps none.
    EXPECT_EQ(bare.storageFolder(), folder);
    EXPECT_TRUE(SettingsQt(false, true, folder).storageFolder().isEmpty());
    // Asking for persistence with no folder is a programming error and throws, rather than falling
    // back to some other place.
    EXPECT_THROW(SettingsQt(true, true, QString()), VeskCore::ProgrammingError);
}

// The ini files are the user's alone, whatever the umask: new ones are
// written so, and an older readable one is closed at the next save.
TEST(SettingsQt, IniFilesAreReadableByTheirOwnerOnly)
{
    TempFolder dir("settings");
    const QString folder = q(dir.dir().string());
    // With mask 022 a new file would normally be readable by group and others, so owner-only modes
    // must come from the store. The mask belongs to the whole process; the old one is kept and put
    // back at the end.
    const mode_t mask = ::umask(022);
    auto mode = [&](const char* file) { return fs::status(dir.path(file)).permissions() & fs::perms::all; };
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    {
        SettingsQt s(true, true, folder);
        // One ordinary key and one global key, because each goes to a different ini file and both
        // files have to exist for the mode checks.
        s.setQString("Directories", "Temp", "/home/someone/photos");
        s.setValue("Application", "Language", std::string("cs"));
        // Saved explicitly, since the modes are read while the store is still open.
        EXPECT_TRUE(s.save());
        EXPECT_EQ(mode("Vesk/Vesk.ini"), ownerOnly);
        EXPECT_EQ(mode("Pelvar s.r.l./Common.ini"), ownerOnly);
    }
    // Plays the older file that group and others can read; the save in the next block must take
    // those rights away.
    fs::permissions(dir.path("Vesk/Vesk.ini"), ownerOnly | fs::perms::group_read | fs::perms::others_read);
    {
        SettingsQt s(true, true, folder);
        EXPECT_EQ(s.getString("Directories", "Temp"), "/home/someone/photos");
        s.setValue("Rendering", "GridSize", 25.0);
        EXPECT_TRUE(s.save());
        EXPECT_EQ(mode("Vesk/Vesk.ini"), ownerOnly);
    }
    ::umask(mask);
    // Tightening the rights must not lose data: a fresh store still reads the value.
    EXPECT_EQ(SettingsQt(true, true, folder).getDouble("Rendering", "GridSize"), 25.0);
}

TEST(SettingsQt, IniValuesOutsideTheirRangeKeepTheDefault)
{
    TempFolder dir("settings");
    fs::create_directories(dir.path("Vesk"));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the store opens it. It holds two numbers out of range, one text that is no number and
    // one good value.
    std::ofstream(dir.path("Vesk/Vesk.ini")) << "[Miravel]\nMaxKeypointsPerImage=-5\nMinimumMatches=-2147483648\n"
                                                 "MaxResolution=abc\nPInlier=0.5\n";
    // Has to exist before the store, because the warnings come while the ini file is loaded.
    LogCapture log;
    {
        SettingsQt s(true, true, q(dir.dir().string()));
        // A bad ini value is ignored, not clamped: -5 gives the default 15000. PInlier = 0.5 lies
        // inside its range and replaces the default 0.8.
        EXPECT_EQ(s.getInt("Miravel", "MaxKeypointsPerImage"), 15000);
        EXPECT_EQ(s.getInt("Miravel", "MinimumMatches"), 10);
        EXPECT_EQ(s.getInt("Miravel", "MaxResolution"), 4000);
        EXPECT_DOUBLE_EQ(s.getDouble("Miravel", "PInlier"), 0.5);
    }
    EXPECT_TRUE(log.contains("SettingsQt: ignoring `Miravel/MaxKeypointsPerImage` = `-5`"));
}

TEST(SettingsXml, WrittenFilesAreValidAndRoundTrip)
{
    TempFolder dir("settings");
    SettingsQt s(false, true);
    s.setQString("Stereo", "WindowSize", QString::fromUtf8("9"));
    // This key has no default, and its value needs both XML escaping and UTF-8, so a correct round
    // trip covers all three.
    s.setQString("Batch", "Project", QString::fromUtf8("/data/Měření & <noc>.cvn"));
    s.setValue("Sketchfab", "APIkey", std::string("secret-token"));
    const QString all = q(dir.path("all.xml"));
    // An empty category list means all categories; the two flags let in hidden keys and keys
    // without a default.
    ASSERT_TRUE(s.writeXml(all, {}, true, true));
    int status = 0;
    // Needs xmllint on the test machine; status 0 means an independent parser accepts the file.
    const std::string lint = VeskTest::runCommand("xmllint --noout '" + all.toStdString() + "'", status);
    EXPECT_EQ(status, 0) << lint;
    const std::string text = TempFolder::read(all.toStdString());
    // The file must start with the UTF-8 byte order mark.
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(text.find("secret-token"), std::string::npos);
    EXPECT_EQ(text.find("key=\"Temp\""), std::string::npos); // empty values are not written
    EXPECT_NE(text.find("hidden=\"true\""), std::string::npos);

    // A store built from a file holds what the file holds: hidden marks come back, but the global
    // mark does not, and Directories/Temp is absent because its empty value was not written.
    SettingsQt back(all);
    EXPECT_EQ(back.fileName(), all);
    EXPECT_EQ(back.getString("Batch", "Project"), "/data/Měření & <noc>.cvn");
    EXPECT_EQ(back.getString("Stereo", "WindowSize"), "9");
    EXPECT_TRUE(back.isHidden("Miravel", "GricRatio"));
    EXPECT_FALSE(back.isGlobal("Application", "Language"));
    EXPECT_FALSE(back.contains("Directories", "Temp"));

    // Chosen categories, no hidden keys, no keys without default.
    const QString some = q(dir.path("some.xml"));
    ASSERT_TRUE(s.writeXml(some, {"Stereo", "Batch"}, false, false));
    SettingsQt part(some);
    // Batch was asked for too, but its one key has no default and is left out, and a category
    // without keys is not written.
    EXPECT_EQ(part.categories(), QStringList{"Stereo"});
    EXPECT_FALSE(part.contains("Stereo", "UseShapeFromSilhouette"));
    EXPECT_FALSE(s.writeXml(QString(), {}, true, true));
    // A missing folder is reported by the return value and not created.
    EXPECT_FALSE(s.writeXml(q(dir.path("missing/folder/x.xml")), {}, true, true));

    SettingsQt empty(false, false);
    empty.setValue("X", "y", 1);
    const QString none = q(dir.path("none.xml"));
    ASSERT_TRUE(empty.writeXml(none, {}, false, false));
    EXPECT_EQ(TempFolder::read(none.toStdString()).find("Category"), std::string::npos);
}

} // namespace
