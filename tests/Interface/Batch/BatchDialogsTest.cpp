// The batch dialogs under the offscreen platform, with the main window's
// message boxes and the file dialogs replaced by a recording fake.
#include <fstream>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "InterfaceCore/BatchFile.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Interface/Batch/BatchCreateNewDialog.h"
#include "Interface/Batch/BatchDialog.h"
#include "Interface/Batch/BatchPresetComboWidget.h"
#include "Interface/Batch/BatchTreePhaseEditWidget.h"
#include "Interface/Batch/BatchTreePresetEditWidget.h"
#include "Interface/Shell/UserDialogs.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "InterfaceCore/InterfaceTestSupport.h"

using InterfaceTest::LogRecorder;
using InterfaceTest::touch;
using InterfaceTest::writeBatchXml;

namespace {

// The application's side of the dialogs: a context with the recording
// prompts (boxes recorded, file choices answered from the queue) and
// dialogs (a modal dialog handed to `onExec`), the application's settings when given, and
// the document the dialogs work for.
struct BatchDialogsApp {
    // The three-argument context gets the address of the prompts member, so boxes and file choices
    // raised through it end up in prompts.lines. With null settings the context has no application
    // settings to offer.
    explicit BatchDialogsApp(SettingsQt* settings = nullptr) : context(settings, nullptr, &prompts) {}
    // The texts of the warning boxes, in order.
    QStringList warnings() const { return withPrefix("warning "); }
    // The captions of the folder choices, in order.
    QStringList captions() const { return withPrefix("folder "); }
    // A line counts only when the prefix stands at its very start: rfind with position 0 can match
    // nowhere else. The prefix is cut off, so "warning bad file" comes back as "bad file". No
    // match gives an empty list.
    QStringList withPrefix(const std::string& prefix) const
    {
        QStringList out;
        for (const std::string& line : prompts.lines)
            if (line.rfind(prefix, 0) == 0)
                out << QString::fromStdString(line.substr(prefix.size()));
        return out;
    }
    // Declaration order is construction order here. The context takes the address of prompts, the
    // runner takes the context and writes to the same prompts.lines, and the document takes the
    // context. Moving one up would hand it members that are not constructed yet. Sharing the lines
    // also keeps dialogs and boxes in one sequence.
    RecordingPrompts prompts;
    ApplicationContext context;
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

// A working folder that is also the current directory: photos/ with three
// files, and a preset store ("Presets") with two categories and a preset.
struct Workspace {
    // The old current directory is read before it is replaced, so that the destructor can go back
    // to it. Aerial is left without a phase folder on purpose of the chooser test, while Close
    // Range holds the one preset, 1_Fine.
    Workspace()
    {
        InterfaceTest::ensureApplication();
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QDir root(dir.path());
        root.mkpath("photos");
        for (int i = 0; i < 3; ++i)
            touch(root.absoluteFilePath(QString("photos/%1.jpg").arg(i)));
        root.mkpath("Presets/Close Range/Miravel");
        root.mkpath("Presets/Aerial");
        touch(root.absoluteFilePath("Presets/Close Range/Miravel/1_Fine.xml"));
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // folder by the time QTemporaryDir removes it.
    ~Workspace() { QDir::setCurrent(previous); }
    QString path(const QString& name) const { return QDir(dir.path()).absoluteFilePath(name); }
    PresetStore store() const { return PresetStore::under(dir.path()); }
    // Writes the three entries without which a batch file is rejected, and no preset entries. The
    // folders are relative, so they refer to the workspace.
    QString batch(const QString& name, const std::string& phase = "Miravel") const
    {
        const QString file = path(name);
        writeBatchXml(file, {{"InputDirectory", "photos"}, {"OutputDirectory", "out"}, {"Phase", phase}});
        return file;
    }
    QTemporaryDir dir;
    QString previous;
};

// Walks the two levels below a batch item, categories and then keys, comparing the text of column
// 0. The value of the row found is in column 1. The result is null when either level has no match,
// so check it before use.
QTreeWidgetItem* keyRow(QTreeWidgetItem* top, const QString& category, const QString& key)
{
    for (int i = 0; i < top->childCount(); ++i)
        if (top->child(i)->text(0) == category)
            for (int j = 0; j < top->child(i)->childCount(); ++j)
                if (top->child(i)->child(j)->text(0) == key)
                    return top->child(i)->child(j);
    return nullptr;
}

} // namespace

// Each case gives a starting phase string and at most one box to change. Boxes 0, 1 and 2 are
// Stereo, Surface and Texture. Checking box 2 from nothing pulls in 0 and 1, and clearing box 0
// drops the later two. "MiravelSurface" shows that a gap in the initial string is filled as well.
TEST(BatchTreePhaseEditWidget, TheChainKeepsEarlierPhasesChecked)
{
    InterfaceTest::ensureApplication();
    struct Case {
        const char* initial;
        int place;    // box to change, -1 none
        bool checked; // its new state
        const char* phases;
    };
    const Case cases[] = {
        {"", -1, false, "Miravel"},
        {"MiravelSurface", -1, false, "MiravelStereoSurface"},
        {"", 2, true, "MiravelStereoSurfaceTexture"},
        {"MiravelStereoSurfaceTexture", 0, false, "Miravel"},
        {"MiravelStereoSurfaceTexture", 2, false, "MiravelStereoSurface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.initial) + " " + std::to_string(c.place));
        BatchTreePhaseEditWidget widget(c.initial);
        QStringList emitted;
        // Connected after construction, so the list holds only what the box change emits.
        QObject::connect(&widget, &BatchTreePhaseEditWidget::phasesChanged, [&](QString p) { emitted << p; });
        if (c.place >= 0)
            widget.checkBox(c.place)->setChecked(c.checked);
        EXPECT_EQ(widget.phases().toStdString(), c.phases);
        if (c.place >= 0) {
            // One click may change several boxes and emit more than once, so only the last signal
            // has to carry the final chain. The assertion keeps back() off an empty list.
            ASSERT_FALSE(emitted.isEmpty());
            EXPECT_EQ(emitted.back().toStdString(), c.phases);
        }
    }
}

TEST(BatchPresetChoosers, ListTheStoreAndReportWholeBaseNames)
{
    // Three forms of one preset are told apart: the file 1_Fine.xml, the text "Fine" shown in the
    // box, and the base name "1_Fine" that presetName() returns. The first category shown is Close
    // Range, although Aerial sorts before it.
    Workspace w;
    BatchPresetComboWidget miravel("Miravel", nullptr, w.store());
    EXPECT_EQ(miravel.presetCategory().toStdString(), "Close Range");
    EXPECT_EQ(miravel.presetChooser()->comboBox()->currentText().toStdString(), "Fine");
    EXPECT_EQ(miravel.presetName().toStdString(), "1_Fine");
    // A category without the phase's folder gives an empty chooser.
    miravel.categoryChooser()->setCurrentCategory("Aerial");
    EXPECT_EQ(miravel.presetCategory().toStdString(), "Aerial");
    EXPECT_EQ(miravel.presetName().toStdString(), "");

    // With the whole store gone, a newly built widget must still work and report empty strings for
    // both parts.
    QDir(w.path("Presets")).removeRecursively();
    BatchPresetComboWidget none("Miravel", nullptr, w.store());
    EXPECT_EQ(none.presetCategory().toStdString(), "");
    EXPECT_EQ(none.presetName().toStdString(), "");
}

TEST(BatchCreateNewDialog, OkNeedsBothFoldersAndPhasesEnableTheirPresets)
{
    Workspace w;
    RecordingPrompts prompts;
    BatchCreateNewDialog dialog(prompts, nullptr, w.store());
    QPushButton* ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->text().toStdString(), "Save and close");
    EXPECT_FALSE(ok->isEnabled());
    dialog.inputEdit()->setText("a");
    EXPECT_FALSE(ok->isEnabled());
    dialog.outputEdit()->setText("b");
    EXPECT_TRUE(ok->isEnabled());

    // Before its phase is checked, a preset reads as an empty string. The same holds for Texture
    // at the end, which is not checked at any point.
    EXPECT_EQ(dialog.presetCategory("Stereo").toStdString(), "");
    // Checking Surface alone also switches on Stereo through the chain, so both phases get a
    // preset chooser.
    dialog.phaseChooser()->checkBox(1)->setChecked(true); // Surface
    EXPECT_EQ(dialog.phases().toStdString(), "MiravelStereoSurface");
    EXPECT_NE(dialog.presetChooser("Stereo"), nullptr);
    EXPECT_NE(dialog.presetChooser("Surface"), nullptr);
    EXPECT_EQ(dialog.presetCategory("Stereo").toStdString(), "Close Range");
    // Clearing Stereo takes Surface with it, and both choosers are then reported as null. Code
    // that uses presetChooser() must expect that.
    dialog.phaseChooser()->checkBox(0)->setChecked(false);
    EXPECT_EQ(dialog.presetChooser("Stereo"), nullptr);
    EXPECT_EQ(dialog.presetChooser("Surface"), nullptr);
    EXPECT_EQ(dialog.presetName("Texture").toStdString(), "");
}

TEST(BatchDialog, AddsChecksRejectsAndRemovesFiles)
{
    Workspace w;
    BatchDialogsApp app;
    // The recorder has to exist before the dialog, because the constructor already checks the
    // files and logs the duplicate.
    LogRecorder log;
    const QString good = w.batch("good.xml");
    const QString bad = w.path("bad.xml");
    // Phase is missing here too, but the box names only OutputDirectory: a rejected file gives one
    // warning, for the first required entry not found.
    writeBatchXml(bad, {{"InputDirectory", "photos"}});
    // Three paths give one item: the first is added, the second is rejected with a box, and the
    // third is a duplicate that is only logged. That is why one warning is expected, not two.
    BatchDialog dialog(app.document, {good, bad, good});
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->text(0).toStdString(), "good");
    EXPECT_TRUE(log.contains(("Batch: " + good + " skipped because already present").toStdString()));
    ASSERT_EQ(app.warnings().size(), 1);
    EXPECT_EQ(app.warnings()[0].toStdString(),
              (bad + " batch file rejected because it's not a valid batch file or it's incomplete: `OutputDirectory` "
                     "not found")
                  .toStdString());
    EXPECT_TRUE(dialog.goButton()->isEnabled());
    // Another spelling of the same file is another item.
    dialog.addBatchFile(w.dir.path() + "/./good.xml");
    EXPECT_EQ(dialog.tree()->topLevelItemCount(), 2);

    // Drops: accepted when one file is .xml; the .txt is rejected with a box.
    const QString text = w.path("notes.txt");
    touch(text);
    // Plays a drag as Qt would deliver it: the drop is sent only if the enter event was accepted.
    // The mime data is a local that outlives both events, since they hold just a pointer to it.
    const auto drag = [&](const QStringList& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(1, 1), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(1, 1), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &drop);
        }
        return accepted;
    };
    EXPECT_FALSE(drag({text}));
    // The mixed drop is taken as a whole and then sorted file by file: the .xml raises the items
    // from 2 to 3, and the .txt raises the warnings from 1 to 2.
    EXPECT_TRUE(drag({w.batch("dropped.xml"), text}));
    EXPECT_EQ(dialog.tree()->topLevelItemCount(), 3);
    EXPECT_EQ(app.warnings().size(), 2);

    // Empty space: "Collapse" collapses every batch item.
    dialog.collapseOrExpandAt(QPoint(-5, -5), false);
    for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i)
        EXPECT_FALSE(dialog.tree()->topLevelItem(i)->isExpanded());

    // Selecting a child row is enough to remove the whole batch it belongs to. The loop depends on
    // this, as it ends only when each pass takes away a top-level item.
    while (dialog.tree()->topLevelItemCount() > 0) {
        dialog.tree()->topLevelItem(0)->child(0)->setSelected(true);
        dialog.removeSelected();
    }
    EXPECT_FALSE(dialog.goButton()->isEnabled());
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
}

TEST(BatchDialog, EditsAreClampedAndWrittenBackToTheFile)
{
    Workspace w;
    SettingsQt application(false, true);
    BatchDialogsApp app(&application);
    const QString file = w.path("job.xml");
    {
        // The file is built through a settings store because batch() writes a fixed set of
        // entries, and this test needs a Miravel value to edit.
        SettingsQt store(false, false);
        store.setQString("Batch", "InputDirectory", "photos");
        store.setQString("Batch", "OutputDirectory", "out");
        store.setQString("Batch", "Phase", "Miravel");
        store.setValue("Miravel", "ANNNumberOfNeighbors", 8);
        ASSERT_TRUE(store.writeXml(file, QStringList(), false, true));
    }
    BatchDialog dialog(app.document, {file});
    QTreeWidgetItem* top = dialog.tree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);

    // Out of its range: the bound is shown and saved.
    QTreeWidgetItem* neighbours = keyRow(top, "Miravel", "ANNNumberOfNeighbors");
    ASSERT_NE(neighbours, nullptr);
    // The lower bound is 1, so 0 becomes 1 in the row. Reading the file through a new SettingsQt
    // shows that the corrected value, not the typed one, was saved at once.
    neighbours->setText(1, "0");
    EXPECT_EQ(neighbours->text(1).toStdString(), "1");
    EXPECT_EQ(SettingsQt(file).getString("Miravel", "ANNNumberOfNeighbors"), "1");

    // The output folder chosen as the file's own folder is stored as "./".
    app.prompts.files.push_back({w.dir.path()});
    QTreeWidgetItem* output = keyRow(top, "Batch", "OutputDirectory");
    ASSERT_NE(output, nullptr);
    // The slot is called by name, so the string and the argument types must match its declaration.
    // On a mismatch invokeMethod only returns false and nothing runs, which the checks below would
    // then show.
    QMetaObject::invokeMethod(&dialog, "treeWidgetItemDoubleClicked", Q_ARG(QTreeWidgetItem*, output), Q_ARG(int, 1));
    EXPECT_EQ(app.captions().value(0).toStdString(), "Choose an existing directory");
    EXPECT_EQ(SettingsQt(file).getString("Batch", "OutputDirectory"), "./");

    // The phase editor's choice becomes the value.
    app.dialogs.onExec = [](QDialog& popup) {
        auto* editor = popup.findChild<BatchTreePhaseEditWidget*>();
        editor->checkBox(1)->setChecked(true);
        return true;
    };
    QTreeWidgetItem* phase = keyRow(top, "Batch", "Phase");
    QMetaObject::invokeMethod(&dialog, "treeWidgetItemDoubleClicked", Q_ARG(QTreeWidgetItem*, phase), Q_ARG(int, 1));
    EXPECT_EQ(SettingsQt(file).getString("Batch", "Phase"), "MiravelStereoSurface");

    // A status change rewrites nothing.
    const auto bytes = [&] {
        std::ifstream in(file.toStdString());
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string written = bytes();
    // With the file removed, any save would make it reappear, which is a surer sign than comparing
    // contents. The saved bytes are then put back for the last check.
    QFile::remove(file);
    top->setText(1, "Finished");
    EXPECT_FALSE(QFileInfo(file).exists());
    std::ofstream(file.toStdString()) << written;
    EXPECT_TRUE(BatchFile::check(file));
}

TEST(BatchDialog, CreatesAFileAndRunsTheListUntilItCloses)
{
    Workspace w;
    SettingsQt application(false, true);
    BatchDialogsApp app(&application);
    // Fills in the choices in place of a user. Any other dialog is refused, so an unexpected one
    // cannot pass as accepted.
    app.dialogs.onExec = [&](QDialog& d) {
        auto* choices = qobject_cast<BatchCreateNewDialog*>(&d);
        if (!choices)
            return false;
        choices->inputEdit()->setText(w.path("nowhere"));
        choices->outputEdit()->setText(w.path("out"));
        return true;
    };
    const QString saveFile = w.path("created.xml");
    app.prompts.files.push_back({saveFile});
    BatchDialog dialog(app.document);
    dialog.setPresetStore(w.store());
    dialog.createNew();
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 1);
    // One way to ask: the choices' dialog, then the file to save.
    ASSERT_EQ(app.prompts.lines.size(), 2u);
    EXPECT_EQ(app.prompts.lines[0].rfind("dialog", 0), 0u);
    EXPECT_EQ(app.prompts.lines[1], "savefile Save the batch file");
    SettingsQt created(saveFile);
    // The absolute path typed in the dialog is stored relative to the batch file's folder.
    // Likewise the preset file 1_Fine is stored by the part after its underscore, and phases or
    // options not chosen leave no entry.
    EXPECT_EQ(created.getString("Batch", "InputDirectory"), "nowhere");
    EXPECT_EQ(created.getString("Batch", "Phase"), "Miravel");
    EXPECT_EQ(created.getString("Batch", "MiravelPresetName"), "Fine");
    EXPECT_FALSE(created.contains("Batch", "StereoPresetCategory"));
    EXPECT_FALSE(created.contains("Batch", "UseMasks"));

    // The created job has no photographs: it fails fast, and the dialog
    // closes when the runner is done.
    dialog.go();
    EXPECT_FALSE(dialog.goButton()->isEnabled());
    QEventLoop loop;
    // Connected after go(), so this relies on the dialog being accepted from the event loop and
    // not inside go() itself.
    QObject::connect(&dialog, &QDialog::accepted, &loop, &QEventLoop::quit);
    // After two minutes the timer ends the wait, so a stuck run fails at the result check instead
    // of hanging the test.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Delivers events still pending when the loop quit, before the item's status is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.tree()->topLevelItem(0)->text(1).toStdString(), "Finished");
}
