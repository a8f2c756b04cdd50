/*
 * Checks how batch files are validated and written, using real files in temporary folders. The
 * validation tests write small XML files, run BatchFile::check on them and compare its verdict
 * with the lines it logs, which separates errors that reject a file from warnings that do not. The
 * writing tests go from a set of choices to a file, read it back through SettingsQt, and pass it
 * to the same check. In each test the folder must be filled before the check, since photos and
 * presets are looked up on disk.
 */
#include <fstream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceTestSupport.h"
#include "Interface/BatchFile.h"

using InterfaceTest::LogRecorder;
using InterfaceTest::touch;
using InterfaceTest::writeBatchXml;

namespace {

// A folder with a batch file's neighbours: photos/ with n files, a preset
// store with the Miravel presets "p_Fast" and, optionally, "q_Fast2".
struct BatchFolder {
    // The ambiguous variant adds q_Fast2.xml beside p_Fast.xml. The name "Fast" then fits both
    // files, so the lookup cannot settle on one.
    explicit BatchFolder(int photos = 3, bool ambiguous = false)
    {
        QDir root(dir.path());
        root.mkpath("photos");
        for (int i = 0; i < photos; ++i)
            touch(root.absoluteFilePath(QString("photos/%1.jpg").arg(i)));
        root.mkpath("Presets/Default/Miravel");
        touch(root.absoluteFilePath("Presets/Default/Miravel/p_Fast.xml"));
        if (ambiguous)
            touch(root.absoluteFilePath("Presets/Default/Miravel/q_Fast2.xml"));
    }
    QString path(const QString& name) const { return QDir(dir.path()).absoluteFilePath(name); }
    QTemporaryDir dir;
};

using Entries = std::vector<std::pair<std::string, std::string>>;
// The starting point for the cases, which the check accepts without a finding. Phase names Stereo
// but there is no Stereo preset entry, and that alone is not reported.
const Entries kComplete = {{"InputDirectory", "photos"},
                           {"OutputDirectory", "out"},
                           {"Phase", "MiravelStereo"},
                           {"MiravelPresetCategory", "Default"},
                           {"MiravelPresetName", "Fast"}};

// Returns a changed copy, so kComplete stays the same for the next case. A key that is not in the
// list gives back the full set.
Entries without(const std::string& key)
{
    Entries e;
    for (const auto& p : kComplete)
        if (p.first != key)
            e.push_back(p);
    return e;
}

// Replaces an entry by dropping it and appending the new one, so the key does not appear twice.
// The entry moves to the end: a changed Phase comes after the preset name.
Entries with(const std::string& key, const std::string& value)
{
    Entries e = without(key);
    e.emplace_back(key, value);
    return e;
}

} // namespace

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
    // Missing folders keys or an unusable phase reject the file. Too few photos and every preset
    // problem listed only warn. The capitals case shows that the phase is compared with regard to
    // case.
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
        // A fresh folder for each case keeps photos and presets of one case from affecting the
        // next.
        BatchFolder folder(c.photos, c.ambiguous);
        const QString file = folder.path("job.xml");
        writeBatchXml(file, c.entries);
        // Started after the file is written, so that it records the check and not the preparation.
        LogRecorder log;
        EXPECT_EQ(BatchFile::check(file, folder.dir.path()), c.accepted);
        std::vector<std::string> findings;
        // Other parts may log as well, so only lines with the check's own tag are counted.
        for (const std::string& line : log.lines())
            if (line.find("BatchDialog") != std::string::npos)
                findings.push_back(line);
        if (*c.line == '\0') {
            // The streamed text is evaluated only when the expectation fails, which means there is
            // at least one finding and front() is valid.
            EXPECT_TRUE(findings.empty()) << findings.front();
        } else {
            // Guards the index below. Being an assertion, it also ends the whole test, so later
            // cases do not run after a wrong count.
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_NE(findings[0].find(c.line), std::string::npos) << findings[0];
        }
    }
}

TEST(BatchFileCheck, MissingAndNonXmlFilesAreRejected)
{
    BatchFolder folder;
    LogRecorder log;
    EXPECT_FALSE(BatchFile::check(folder.path("absent.xml"), folder.dir.path()));
    EXPECT_TRUE(log.contains("BatchDialog - invalid batch file: file does not exist"));
    // The file exists but offers no batch entries, so it is reported like one that lacks the first
    // required key.
    touch(folder.path("garbage.xml"));
    EXPECT_FALSE(BatchFile::check(folder.path("garbage.xml"), folder.dir.path()));
    EXPECT_TRUE(log.contains("BatchDialog - invalid batch file: `InputDirectory` not found"));
}

TEST(BatchFileWrite, RoundTripsThroughTheSettingsWriter)
{
    BatchFolder folder;
    QDir(folder.dir.path()).mkpath("Presets/Default/Stereo");
    {
        // The block closes the stream, so the preset is complete on disk before BatchFile::write
        // needs it. Its hidden entry is there to show that such values are not copied.
        std::ofstream preset(folder.path("Presets/Default/Stereo/s_Dense.xml").toStdString());
        preset << "<?xml version=\"1.0\"?>\n<Settings><Category name=\"Stereo\">"
                  "<Entry key=\"WindowSize\" value=\"9\"/><Entry key=\"Secret\" value=\"x\" hidden=\"true\"/>"
                  "</Category></Settings>\n";
    }
    struct Case {
        const char* what;
        // An empty output stands for the batch file's own folder, and an empty stereoFile leaves
        // out both the Stereo and the Surface presets.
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
        choices.outputDirectory = c.output.isEmpty() ? folder.dir.path() : folder.path(c.output);
        choices.phases = c.phases;
        choices.miravelPresetCategory = "Default";
        choices.miravelPresetFile = "p_Fast";
        if (!c.stereoFile.isEmpty()) {
            choices.stereoPresetCategory = "Default";
            choices.stereoPresetFile = c.stereoFile;
            choices.surfacePresetCategory = "Default";
            // No such preset file exists in the folder. Its category is still written, while the
            // name entry is left out.
            choices.surfacePresetFile = "NoUnderscore";
        }
        choices.copyPresetValues = c.copy;
        choices.useMasks = c.masks;
        const QString file = folder.path("job.xml");
        ASSERT_TRUE(BatchFile::write(file, choices, folder.dir.path()));

        SettingsQt read(file);
        EXPECT_EQ(read.getString("Batch", "InputDirectory"), "photos");
        EXPECT_EQ(read.getString("Batch", "OutputDirectory"), c.output.isEmpty() ? "./" : "out");
        EXPECT_EQ(QString::fromStdString(read.getString("Batch", "Phase")), c.phases);
        EXPECT_EQ(read.getString("Batch", "MiravelPresetName"), "Fast");
        EXPECT_EQ(read.contains("Batch", "StereoPresetName"), !c.stereoFile.isEmpty());
        // A preset file name without "_" gives no name entry.
        EXPECT_FALSE(read.contains("Batch", "SurfacePresetName"));
        EXPECT_EQ(read.contains("Batch", "SurfacePresetCategory"), !c.stereoFile.isEmpty());
        EXPECT_EQ(read.contains("Batch", "UseMasks"), c.masks);
        EXPECT_EQ(read.contains("Stereo", "WindowSize"), c.copy);
        // Expected in both cases for different reasons: without copying nothing arrives, and with
        // copying the hidden entry is skipped while WindowSize beside it is taken.
        EXPECT_FALSE(read.contains("Stereo", "Secret"));

        // Written again by the settings writer, the file reads the same.
        const QString again = folder.path("again.xml");
        ASSERT_TRUE(read.writeXml(again, QStringList(), false, true));
        SettingsQt reread(again);
        // The key lists are compared first, because the loop below visits only the keys of the
        // first file and would miss extra ones in the second.
        EXPECT_EQ(reread.categoryKeys(QString()), read.categoryKeys(QString()));
        for (const QString& key : read.categoryKeys(QString()))
            EXPECT_EQ(reread.value(key), read.value(key)) << key.toStdString();
        EXPECT_TRUE(BatchFile::check(file, folder.dir.path()));
    }
}

TEST(BatchFileWrite, RelativeFoldersSurviveAMoveOfTheThree)
{
    BatchFolder folder;
    BatchFile::Choices choices;
    choices.inputDirectory = folder.path("photos");
    choices.outputDirectory = folder.path("out");
    choices.phases = "Miravel";
    ASSERT_TRUE(BatchFile::write(folder.path("job.xml"), choices, folder.dir.path()));
    QTemporaryDir elsewhere;
    const QString moved = QDir(elsewhere.path()).absoluteFilePath("moved");
    // The temporary folder itself is renamed, so its old path no longer exists and every absolute
    // path stored in the file would now be broken.
    ASSERT_TRUE(QDir().rename(folder.dir.path(), moved));
    LogRecorder log;
    EXPECT_TRUE(BatchFile::check(QDir(moved).absoluteFilePath("job.xml"), moved));
    // Needed beside the accepted verdict: missing photos only cause a warning, so acceptance alone
    // would not show that they were found at the new place.
    EXPECT_FALSE(log.contains("does not contain 3 or more files"));
    // The folder's own QTemporaryDir still holds the old path and would not remove the moved one.
    QDir(moved).removeRecursively();
}
