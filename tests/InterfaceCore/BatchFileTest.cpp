/*
 * Tests how a batch file is checked, written and validated, and how the batch runner refuses bad
 * files before a phase starts. The tests work in a temporary folder of photographs and presets,
 * and most job files are the complete set of entries with one key removed or replaced.
 * BatchFile::check reports its findings through the log and accepts a file that only has warnings,
 * while BatchFile::validate hands its problems back in a list and refuses the file. The runner
 * test also touches state outside the settings: a mount, the TMPDIR variable and a file lock,
 * which it puts back itself.
 */
#include <fstream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/BatchFile.h"
#include "Workspace/ApplicationContext.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using InterfaceTest::LogRecorder;
using InterfaceTest::touch;
using InterfaceTest::writeBatchXml;

namespace {

// A folder with a batch file's neighbours: photos/ with n files, a preset
// store with the Miravel presets "p_Fast" and, optionally, "q_Fast2".
struct BatchFolder {
    // Three photographs are the least that bring no finding from the check, so the default folder
    // is a good one and a count of 2 provokes the warning.
    explicit BatchFolder(int photos = 3, bool ambiguous = false)
    {
        QDir root(dir.path());
        root.mkpath("photos");
        for (int i = 0; i < photos; ++i)
            touch(root.absoluteFilePath(QString("photos/%1.jpg").arg(i)));
        // Presets lie under the category, then the engine. The file is p_Fast while the job names
        // "Fast", so the part before the underscore does not belong to the name. The lookup is not
        // for an exact name either: with q_Fast2 beside it, "Fast" is expected to be ambiguous.
        root.mkpath("Presets/Default/Miravel");
        touch(root.absoluteFilePath("Presets/Default/Miravel/p_Fast.xml"));
        if (ambiguous)
            touch(root.absoluteFilePath("Presets/Default/Miravel/q_Fast2.xml"));
    }
    QString path(const QString& name) const { return QDir(dir.path()).absoluteFilePath(name); }
    // Deletes the folder when the struct goes, so the struct has to outlive the use of every path
    // taken from it.
    QTemporaryDir dir;
};

using Entries = std::vector<std::pair<std::string, std::string>>;
// Accepted by both check and validate in a default BatchFolder. The folders are relative to the
// job file, and "out" need not exist for the file to be valid.
const Entries kComplete = {{"InputDirectory", "photos"},
                           {"OutputDirectory", "out"},
                           {"Phase", "MiravelStereo"},
                           {"MiravelPresetCategory", "Default"},
                           {"MiravelPresetName", "Fast"}};

// A key that kComplete does not hold gives an unchanged copy.
Entries without(const std::string& key)
{
    Entries e;
    for (const auto& p : kComplete)
        if (p.first != key)
            e.push_back(p);
    return e;
}

// Going through without() keeps the key from appearing twice. A replaced entry moves to the end,
// and a key that kComplete lacks, such as UseMasks, is simply added.
Entries with(const std::string& key, const std::string& value)
{
    Entries e = without(key);
    e.emplace_back(key, value);
    return e;
}

} // namespace

// Runs each case in a folder of its own and compares both the verdict and the logged findings.
// Exactly one finding is required, so a missing preset category must not also bring a complaint
// that the preset file was not found.
TEST(BatchFileCheck, EachFindingIsOneLogLineAndOnlyErrorsReject)
{
    struct Case {
        const char* what;
        Entries entries;
        int photos;
        bool ambiguous;
        bool accepted;
        const char* line; // empty: no finding at all
    };
    // The phase is matched by case: "MIRAVELStereo" holds no "Miravel" and is an error. Too few
    // photographs and every preset trouble are warnings, so those rows expect a finding and
    // acceptance together.
    const Case cases[] = {
        {"complete", kComplete, 3, false, true, ""},
        {"no input folder key", without("InputDirectory"), 3, false, false,
         "BatchDialog - invalid batch file: `InputDirectory` not found"},
        {"two photos", kComplete, 2, false, true, " does not exist or does not contain 3 or more files"},
        {"no output folder key", without("OutputDirectory"), 3, false, false,
         "BatchDialog - invalid batch file: `OutputDirectory` not found"},
        {"no phase", without("Phase"), 3, false, false, "BatchDialog - invalid batch file: `Phase` not found"},
        {"phase in capitals", with("Phase", "MIRAVELStereo"), 3, false, false,
         "BatchDialog - invalid batch file: `Phase` does not contain `Miravel`"},
        {"no preset category", without("MiravelPresetCategory"), 3, false, true,
         "BatchDialog - warning: `MiravelPresetCategory` not found"},
        {"no preset name", without("MiravelPresetName"), 3, false, true,
         "BatchDialog - warning: `MiravelPresetName` not found"},
        {"unknown preset", with("MiravelPresetName", "Slow"), 3, false, true,
         "BatchDialog - warning: the specified Miravel preset file does not exist"},
        {"ambiguous preset", kComplete, 3, true, true,
         "BatchDialog - warning: the specified Miravel preset file is ambiguous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchFolder folder(c.photos, c.ambiguous);
        const QString file = folder.path("job.xml");
        writeBatchXml(file, c.entries);
        // A recorder for each case keeps one case's findings from being counted in the next.
        LogRecorder log;
        EXPECT_EQ(BatchFile::check(file, PresetStore::under(folder.dir.path())), c.accepted);
        std::vector<std::string> findings;
        for (const std::string& line : log.lines())
            if (line.find("BatchDialog") != std::string::npos)
                findings.push_back(line);
        if (*c.line == '\0') {
            // The message is evaluated only when the expectation fails, and then the list has a
            // first element.
            EXPECT_TRUE(findings.empty()) << findings.front();
        } else {
            // Has to be an ASSERT, because the next line reads findings[0].
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_NE(findings[0].find(c.line), std::string::npos) << findings[0];
        }
    }
}

TEST(BatchFileCheck, MissingAndNonXmlFilesAreRejected)
{
    BatchFolder folder;
    LogRecorder log;
    EXPECT_FALSE(BatchFile::check(folder.path("absent.xml"), PresetStore::under(folder.dir.path())));
    EXPECT_TRUE(log.contains("BatchDialog - invalid batch file: file does not exist"));
    // The check does not tell a file that is not XML from one without entries: it reports the
    // first required key as missing. The validation does name the XML error.
    touch(folder.path("garbage.xml"));
    EXPECT_FALSE(BatchFile::check(folder.path("garbage.xml"), PresetStore::under(folder.dir.path())));
    EXPECT_TRUE(log.contains("BatchDialog - invalid batch file: `InputDirectory` not found"));
}

TEST(BatchFileWrite, RoundTripsThroughTheSettingsWriter)
{
    BatchFolder folder;
    QDir(folder.dir.path()).mkpath("Presets/Default/Stereo");
    {
        // The inner scope closes the stream, so the preset is complete on disk before write()
        // reads it. The hidden entry is there to show that copying preset values leaves it out.
        std::ofstream preset(folder.path("Presets/Default/Stereo/s_Dense.xml").toStdString());
        preset << "<?xml version=\"1.0\"?>\n<Settings><Category name=\"Stereo\">"
                  "<Entry key=\"WindowSize\" value=\"9\"/><Entry key=\"Secret\" value=\"x\" hidden=\"true\"/>"
                  "</Category></Settings>\n";
    }
    struct Case {
        const char* what;
        QString output;
        QString phases;
        QString stereoFile;
        bool copy;
        bool masks;
    };
    const Case cases[] = {
        {"orientation only, folders below the file", "out", "Miravel", "", false, false},
        {"every phase, output beside the file, copied values, masks", "", "MiravelStereoSurfaceTexture", "s_Dense",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchFile::Choices choices;
        choices.inputDirectory = folder.path("photos");
        // An output folder equal to the job file's own folder is expected back as "./", not as an
        // empty entry, which would read like a missing value.
        choices.outputDirectory = c.output.isEmpty() ? folder.dir.path() : folder.path(c.output);
        choices.phases = c.phases;
        choices.miravelPresetCategory = "Default";
        choices.miravelPresetFile = "p_Fast";
        if (!c.stereoFile.isEmpty()) {
            choices.stereoPresetCategory = "Default";
            choices.stereoPresetFile = c.stereoFile;
            choices.surfacePresetCategory = "Default";
            // No such preset file exists here, and write() still succeeds: it derives the entries
            // from the file name alone. The category is written and the name entry is left out.
            choices.surfacePresetFile = "NoUnderscore";
        }
        choices.copyPresetValues = c.copy;
        choices.useMasks = c.masks;
        const QString file = folder.path("job.xml");
        ASSERT_TRUE(BatchFile::write(file, choices, PresetStore::under(folder.dir.path())));

        SettingsQt read(file);
        EXPECT_EQ(read.getString("Batch", "InputDirectory"), "photos");
        EXPECT_EQ(read.getString("Batch", "OutputDirectory"), c.output.isEmpty() ? "./" : "out");
        EXPECT_EQ(QString::fromStdString(read.getString("Batch", "Phase")), c.phases);
        // The name is what follows the underscore: "p_Fast" gives "Fast".
        EXPECT_EQ(read.getString("Batch", "MiravelPresetName"), "Fast");
        EXPECT_EQ(read.contains("Batch", "StereoPresetName"), !c.stereoFile.isEmpty());
        // A preset file name without "_" gives no name entry.
        EXPECT_FALSE(read.contains("Batch", "SurfacePresetName"));
        EXPECT_EQ(read.contains("Batch", "SurfacePresetCategory"), !c.stereoFile.isEmpty());
        EXPECT_EQ(read.contains("Batch", "UseMasks"), c.masks);
        // WindowSize comes from s_Dense.xml and appears only when copying is asked for; the first
        // case names no stereo preset and copies nothing.
        EXPECT_EQ(read.contains("Stereo", "WindowSize"), c.copy);
        EXPECT_FALSE(read.contains("Stereo", "Secret"));

        // Written again by the settings writer, the file reads the same.
        const QString again = folder.path("again.xml");
        ASSERT_TRUE(read.writeXml(again, QStringList(), false, true));
        SettingsQt reread(again);
        // Comparing the keys first catches an entry that the writer added, which the loop over the
        // first file's keys would miss.
        EXPECT_EQ(reread.categoryKeys(QString()), read.categoryKeys(QString()));
        for (const QString& key : read.categoryKeys(QString()))
            EXPECT_EQ(reread.value(key), read.value(key)) << key.toStdString();
        EXPECT_TRUE(BatchFile::check(file, PresetStore::under(folder.dir.path())));
    }
}

TEST(BatchFileWrite, RelativeFoldersSurviveAMoveOfTheThree)
{
    BatchFolder folder;
    BatchFile::Choices choices;
    choices.inputDirectory = folder.path("photos");
    choices.outputDirectory = folder.path("out");
    choices.phases = "Miravel";
    ASSERT_TRUE(BatchFile::write(folder.path("job.xml"), choices, PresetStore::under(folder.dir.path())));
    QTemporaryDir elsewhere;
    const QString moved = QDir(elsewhere.path()).absoluteFilePath("moved");
    // Renaming takes the job file, the photographs and the presets along together. The old path is
    // gone afterwards, so an absolute folder in the job file would no longer be found.
    ASSERT_TRUE(QDir().rename(folder.dir.path(), moved));
    LogRecorder log;
    EXPECT_TRUE(BatchFile::check(QDir(moved).absoluteFilePath("job.xml"), PresetStore::under(moved)));
    // The verdict alone proves nothing about the photographs, since a missing or too small input
    // folder is only a warning. The absence of that warning shows that "photos" was resolved
    // against the new place.
    EXPECT_FALSE(log.contains("does not contain 3 or more files"));
    QDir(moved).removeRecursively();
}

namespace {

// The batch entries then, under Miravel, the given values.
void writeWithEngineValues(const QString& path, const Entries& batch, const Entries& miravel)
{
    // Values go into the attributes unescaped, so a case must not use quotes, ampersands or angle
    // brackets. Without Miravel values an empty category is written, which the validation accepts.
    std::ofstream out(path.toStdString());
    out << "<?xml version=\"1.0\"?>\n<Settings>\n <Category name=\"Batch\">\n";
    for (const auto& e : batch)
        out << "  <Entry key=\"" << e.first << "\" value=\"" << e.second << "\"/>\n";
    out << " </Category>\n <Category name=\"Miravel\">\n";
    for (const auto& e : miravel)
        out << "  <Entry key=\"" << e.first << "\" value=\"" << e.second << "\"/>\n";
    out << " </Category>\n</Settings>\n";
}

// One string of all problems lets a test look for its text wherever in the list it stands; other
// problems beside it do not fail the test.
std::string joined(const QStringList& problems) { return problems.join(" | ").toStdString(); }

} // namespace

TEST(BatchFileValidate, EveryProblemNamesItsKey)
{
    BatchFolder folder;
    const QString path = folder.path("job.xml");
    QStringList problems;
    writeBatchXml(path, kComplete);
    EXPECT_TRUE(BatchFile::validate(path, problems)) << joined(problems);
    EXPECT_TRUE(problems.isEmpty());

    struct Case {
        Entries batch;
        Entries miravel;
        std::string problem;
    };
    // Known phases are taken off the front of the text, so "MiravelStero" leaves `Stero` as the
    // unknown rest. Whole numbers have 32 bits: -2147483648 still parses and fails on its range,
    // while 999999999999 does not fit and counts as no whole number. 1e309 is beyond the largest
    // double, about 1.8e308, and is refused like nan.
    const std::vector<Case> cases = {
        {without("OutputDirectory"), {}, "settings are missing values: Batch/OutputDirectory"},
        {without("Phase"), {}, "settings are missing values: Batch/Phase"},
        {with("InputDirectory", ""), {}, "Batch/InputDirectory is empty"},
        {with("InputDirectory", "elsewhere"), {}, "Batch/InputDirectory: the folder "},
        {with("Phase", "MiravelStero"), {}, "Batch/Phase: unknown phase `Stero`"},
        {with("Phase", "StereoSurface"), {}, "Batch/Phase: phase `Stereo` needs phase `Miravel` before it"},
        {with("MiravelPresetCategory", "../../../etc"), {}, "Batch/MiravelPresetCategory: `../../../etc` is not"},
        {with("MiravelPresetName", "a/b"), {}, "Batch/MiravelPresetName: `a/b` is not"},
        {with("UseMasks", "2"), {}, "Batch/UseMasks: `2` is neither 0 nor 1"},
        {with("CoordinateSystem", "EPSG:4326"), {},
         "Batch/CoordinateSystem: The coordinate system EPSG:4326 cannot be used: The coordinate system is not a "
         "projected system."},
        {with("CoordinateSystem", "PROJCS[oops"), {}, "Batch/CoordinateSystem: The coordinate system \"PROJCS[oops\""},
        {kComplete, {{"MaxKeypointsPerImage", "-5"}}, "Miravel/MaxKeypointsPerImage = -5 is outside its range 500 .. inf"},
        {kComplete, {{"MaxResolution", "abc"}}, "Miravel/MaxResolution = `abc` is not a whole number"},
        {kComplete, {{"MinimumMatches", "-2147483648"}}, "Miravel/MinimumMatches = -2147483648 is outside its range"},
        {kComplete, {{"MaxKeypointsPerImage", "999999999999"}}, "Miravel/MaxKeypointsPerImage = `999999999999` is not a whole number"},
        {kComplete, {{"PInlier", "nan"}}, "Miravel/PInlier = `nan` is not a finite number"},
        {kComplete, {{"PInlier", "1e309"}}, "Miravel/PInlier = `1e309` is not a finite number"},
    };
    for (const Case& c : cases) {
        writeWithEngineValues(path, c.batch, c.miravel);
        EXPECT_FALSE(BatchFile::validate(path, problems)) << c.problem;
        EXPECT_NE(joined(problems).find(c.problem), std::string::npos) << c.problem << "\n got: " << joined(problems);
    }
    // The project's system: any supported system's code, the photographs'
    // zone, local.
    for (const char* system : {"EPSG:32611", "32733", "EPSG:2230", "EPSG:25832", "27700", "GPS", "local"}) {
        // The bare number 32733 is taken as well as the form with the EPSG prefix. EPSG:4326 among
        // the cases above fails because it is geographic, not because its code is unknown.
        writeWithEngineValues(path, with("CoordinateSystem", system), {});
        EXPECT_TRUE(BatchFile::validate(path, problems)) << system << ": " << joined(problems);
    }
    // A large count in range is a value the engine must cope with, not a
    // fault of the file.
    writeWithEngineValues(path, kComplete, {{"NumberOfMatchViews", "999999999"}});
    EXPECT_TRUE(BatchFile::validate(path, problems)) << joined(problems);

    // A cut file fails with the XML error and its line, not what came
    // before the cut.
    writeBatchXml(path, kComplete);
    QFile file(path);
    // ReadWrite keeps the contents; opening with WriteOnly alone would empty the file before the
    // cut.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() - 30);
    file.close();
    EXPECT_FALSE(BatchFile::validate(path, problems));
    EXPECT_NE(joined(problems).find("job.xml, line "), std::string::npos) << joined(problems);
    EXPECT_NE(joined(problems).find("XML error"), std::string::npos) << joined(problems);
    EXPECT_FALSE(BatchFile::validate(folder.path("none.xml"), problems));
    EXPECT_NE(joined(problems).find("does not exist"), std::string::npos);
}

TEST(BatchFileValidate, OutputFolderWriteProbeGivesTheSystemsReason)
{
    BatchFolder folder;
    QString reason;
    EXPECT_TRUE(BatchFile::canWriteInto(folder.dir.path(), &reason));
    // The probe's name starts with a dot, so without QDir::Hidden the listing would be empty even
    // if the probe had been left behind.
    EXPECT_EQ(QDir(folder.dir.path()).entryList(QStringList{".vesk-write-probe-*"}, QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_FALSE(BatchFile::canWriteInto(folder.path("missing"), &reason));
    EXPECT_EQ(reason.toStdString(), "No such file or directory");
}

TEST(BatchRunnerChecks, BadFilesAndUnwritableFoldersFailBeforeAnyPhase)
{
    BatchFolder folder;
    QDir root(folder.dir.path());
    // A read-only output folder (a read-only tmpfs: root writes through
    // permission bits).
    root.mkpath("readonly");
    // Needs root and the right to mount, which a container may withhold. When either is lacking,
    // the part about the read-only folder is left out and the rest still runs.
    const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.path("readonly").toLocal8Bit().constData(),
                                                     "tmpfs", MS_RDONLY, "size=64k") == 0;
    const QString readonly = folder.path("readonly.xml");
    writeBatchXml(readonly, with("OutputDirectory", "readonly"));
    const QString stereo = folder.path("stereo.xml");
    writeBatchXml(stereo, with("Phase", "StereoSurface"));

    // Scratch folders: a dead job's (its mark unlocked), a running job's
    // (locked) and one without the mark, which is not provably ours. They
    // lie in a temporary folder of the test's own: the batch jobs of tests
    // running beside it sweep the system's.
    root.mkpath("tmp");
    // A null array means the variable was not set, which differs from set but empty; the restoring
    // below relies on that difference.
    const QByteArray systemTemp = qgetenv("TMPDIR");
    // Must come before QDir::temp() and before the runner starts, since both take the temporary
    // folder from this variable.
    qputenv("TMPDIR", folder.path("tmp").toLocal8Bit());
    struct RestoreTemp {
        QByteArray value;
        // As a destructor this also runs when an ASSERT leaves the test early, so later tests in
        // the process get their own temporary folder back.
        ~RestoreTemp() { value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restoreTemp{systemTemp};
    const QDir temp = QDir::temp();
    const QString dead = temp.absoluteFilePath("vesk-batch-tstDd1");
    const QString running = temp.absoluteFilePath("vesk-batch-tstRn1");
    const QString foreign = temp.absoluteFilePath("vesk-batch-tstFr1");
    for (const QString& f : {dead, running, foreign})
        QDir(f).removeRecursively(), QDir().mkpath(f + "/sub");
    touch(dead + "/vesk-batch.lock");
    touch(dead + "/sub/depth.bin");
    touch(running + "/vesk-batch.lock");
    // An flock belongs to the open file, not to the process, so another open of the mark in this
    // same process is refused the lock too. That lets the test play the running job itself.
    // O_CLOEXEC keeps a child process from inheriting the descriptor and with it the lock.
    const int held = ::open((running + "/vesk-batch.lock").toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a lock held elsewhere fail the test at once instead of blocking it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    SettingsQt application(false, true);
    ApplicationContext context(&application);
    BatchDriverQt runner(context);
    runner.setPresetRoot(folder.dir.path());
    runner.addBatchFile(stereo);
    if (mounted)
        runner.addBatchFile(readonly);
    LogRecorder log;
    QStringList phases;
    // Without a context object the lambda runs directly on the runner's thread, so phases may be
    // read only after wait() has returned true.
    QObject::connect(&runner, &BatchDriverQt::batchUpdate, [&](QString, QString phase) { phases << phase; });
    runner.start();
    ASSERT_TRUE(runner.wait(5 * 60 * 1000));
    EXPECT_TRUE(phases.isEmpty()) << phases.join(", ").toStdString();
    EXPECT_TRUE(runner.failedFiles().contains(stereo));
    // The job failed, with how many files failed and the first one's reason.
    const VeskCore::JobResult<void> result = runner.result();
    EXPECT_EQ(result.summary.termination, VeskCore::RunSummary::Termination::Failed);
    // rfind with position 0 can match only at the start, so this tests a prefix. With the mount it
    // begins "2 of 2 batch files failed", without it "1 of 1"; the path is that of stereo.xml in
    // both, as it was added first.
    EXPECT_EQ(result.error().rfind(QString("%1 of %1 batch files failed; %2: ").arg(mounted ? 2 : 1).arg(stereo).toStdString(), 0),
              0u) << result.error();
    EXPECT_NE(result.error().find("phase `Stereo` needs phase `Miravel` before it"), std::string::npos) << result.error();
    EXPECT_TRUE(log.contains("BatchDriver: Skipping batch `" + stereo.toStdString() +
                             "`: Batch/Phase: phase `Stereo` needs phase `Miravel` before it"));
    // The file system is detached before the folder goes out of scope, because a mount point
    // cannot be removed with the temporary folder.
    if (mounted) {
        EXPECT_TRUE(runner.failedFiles().contains(readonly));
        EXPECT_TRUE(log.contains("cannot write into the output folder " + folder.path("readonly").toStdString() +
                                 ": Read-only file system"));
        ::umount2(folder.path("readonly").toLocal8Bit().constData(), MNT_DETACH);
    }
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(log.contains("BatchDriver: removed the scratch folder " + dead.toStdString()));
    // Checking the subfolder rather than the folder itself shows that the contents were left alone
    // too.
    EXPECT_TRUE(QFileInfo::exists(running + "/sub"));
    EXPECT_TRUE(QFileInfo::exists(foreign + "/sub"));
    ::close(held);
    for (const QString& f : {dead, running, foreign})
        QDir(f).removeRecursively();
}
