// The File menu driven as a user drives it: open, save, save as, clear and
// exit on a small project, with the save question answered by the recording
// prompts, checked by the saved project file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <mutex>

#include "Interface/Shell/FileMenu.h"
#include "Interface/Shell/LogListenerQt.h"
#include "Interface/Common/SaveProjectDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/LogCapture.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::projectSummary;

// The window is shown before each test body runs. A test queues its answers in prompts.files,
// prompts.buttons or dialogs.onExec before it triggers a menu entry, then compares what
// prompts.take() returns, which is what was recorded since the last take.
class FileMenu_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    FileMenu_()
    {
        showWindow();
    }

    // The save dialog answers with the name (and the check box), or is
    // cancelled when the name is empty.
    void answerSaveDialog(const QString& name, bool imagesAsPaths = false)
    {
        // The handler runs after this method has returned, so the name and the check box value are
        // captured by copy.
        dialogs.onExec = [this, name, imagesAsPaths](QDialog& dialog) {
            auto* save = qobject_cast<SaveProjectDialog*>(&dialog);
            // Recorded before the box is set below, so this is the state the dialog came up with.
            // A dialog of another type gives a null cast, counts as false and is refused.
            dialogBoxStates.push_back(save && save->saveImagesAsPathsBox()->isChecked());
            if (!save || name.isEmpty())
                return false;
            save->selectFile(name);
            save->saveImagesAsPathsBox()->setChecked(imagesAsPaths);
            return true;
        };
    }
    // A saved project with changes since.
    QString savedAndModified(const QString& name)
    {
        // The order matters: the save gives the document its file path and leaves it unchanged, so
        // the change mark has to be set after it. The last take drops what was recorded so far,
        // and a test sees just its own prompts.
        addSampleElements();
        const QString file = path(name);
        EXPECT_TRUE(document.save(file, true, false));
        document.setChanged(true);
        prompts.take();
        return file;
    }
    // The cast is not checked at run time: the menu registered under FileMenuId must be a
    // FileMenu.
    FileMenu& fileMenu() { return *static_cast<FileMenu*>(window->menu(MainWindow::FileMenuId)); }

    // One entry for each dialog that answerSaveDialog's handler has run, in the order shown.
    std::vector<bool> dialogBoxStates;
};

// A recorded prompt is its kind, a space and its text, and the tests compare the whole string.
const std::string modified = "question The workspace has been modified.";
const std::string neverSaved = "question The workspace has been modified.";

} // namespace

// The extension is matched without regard to case, so upper.CVN stays as it is. A foreign ending
// is kept and added to: notes.txt becomes notes.txt.cvn, not notes.cvn.
TEST_F(FileMenu_, SaveAsAppendsTheExtensionUnlessTheNameEndsInIt)
{
    addSampleElements();
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The cases share one document, so from the second on this is a save-as of a project that
    // already has a file.
    for (const Case c : {Case{"site", "site.cvn"}, Case{"upper.CVN", "upper.CVN"}, Case{"notes.txt", "notes.txt.cvn"}}) {
        answerSaveDialog(path(c.chosen));
        chooseFromMenu("FileMenu", "FileMenu/SaveAs");
        EXPECT_EQ(projectSummary(path(c.written)), "4/4 1 1 0 0") << c.chosen;
        EXPECT_EQ(document.filePath(), path(c.written));
        EXPECT_FALSE(document.isChanged());
    }
    EXPECT_EQ(settings.getString("Directories", "SaveProject"), folder.dir().string());
    // The last case leaves notes.txt.cvn open and the title shows notes: both endings are gone,
    // not just the project's own.
    EXPECT_EQ(InterfaceTest::shownTitle(*window), "Ovt Corvane 3.100 (notes)");
}

// The project's file dialogs start in the open project's folder, else in
// the last folder used, each from its menu entry.
TEST_F(FileMenu_, FileDialogsStartInTheProjectsFolderElseTheLastOneUsed)
{
    addSampleElements();
    const QString last = path("last");
    const QString project = path("project");
    ASSERT_TRUE(QDir().mkpath(last) && QDir().mkpath(project));
    // The five entries below may each read their own key, so all the keys get the same folder and
    // one expected value serves for the whole first round.
    for (const char* key : {"OpenProject", "LoadModel", "SaveProject", "Imports", "Masks"})
        settings.setValue("Directories", key, last.toStdString());
    struct Entry {
        const char* menu;
        const char* sub;
        const char* action;
    } entries[] = {{"FileMenu", nullptr, "FileMenu/Open"},
                   {"FileMenu", nullptr, "FileMenu/LoadModel"},
                   {"FileMenu", nullptr, "FileMenu/SaveAs"},
                   {"ImportMenu", nullptr, "ImportMenu/PointCloud"},
                   {"ToolsMenu", "ToolsMenu/WorkspaceMenu", "ToolsMenu/ChangeMasks"}};
    // Save As runs a SaveProjectDialog, whose folder is read in the handler. The other entries
    // leave theirs in prompts.startFolders.
    QString saveDialogFolder;
    dialogs.onExec = [&saveDialogFolder](QDialog& dialog) {
        if (auto* save = qobject_cast<SaveProjectDialog*>(&dialog))
            saveDialogFolder = save->directory().absolutePath();
        // Refusing the dialog keeps Save As from writing a file, which would give the document a
        // path and spoil the round without a project.
        return false;
    };
    // The round without a project must come first, since the save in the second one gives the
    // document a path that it then keeps.
    for (const QString& expected : {last, project}) {
        if (expected == project) {
            ASSERT_TRUE(document.save(project + "/site.cvn", true, false));
            document.setChanged(false);
        }
        for (const Entry& e : entries) {
            SCOPED_TRACE(std::string(e.action) + (expected == project ? " with the project" : " without one"));
            // Both places are emptied for each entry, or an entry that opens no dialog would pass
            // with the folder of the one before it.
            prompts.startFolders.clear();
            saveDialogFolder.clear();
            // An empty list of files answers the file dialog as cancelled, so nothing is loaded or
            // imported.
            prompts.files = {QStringList()};
            if (e.sub)
                chooseFromSubMenu(e.menu, e.sub, e.action);
            else
                chooseFromMenu(e.menu, e.action);
            // If no dialog came up at all, this is an empty string, which QDir takes as the
            // working directory, and the comparison fails.
            const QString started = prompts.startFolders.empty() ? saveDialogFolder : prompts.startFolders.front();
            EXPECT_EQ(QDir(started).absolutePath(), expected);
            prompts.take();
        }
    }
}

// Follows one action through the states: enabled on a new project without a file, disabled once
// saved, enabled again by a change made directly on the document.
TEST_F(FileMenu_, SaveIsDisabledAfterASaveUntilTheNextChange)
{
    QAction* save = findAction(window.get(), "FileMenu/Save");
    EXPECT_TRUE(save->isEnabled());
    addSampleElements();
    answerSaveDialog(path("first"));
    // Ctrl+S on a project never saved goes to the save dialog.
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog SaveProjectDialog"});
    // The dialog was given "first" without an extension, so the file to look for is first.cvn.
    EXPECT_EQ(projectSummary(path("first.cvn")), "4/4 1 1 0 0");
    EXPECT_FALSE(save->isEnabled());
    renamePointCloud(document, document.pointClouds().front(), "renamed");
    EXPECT_TRUE(save->isEnabled());
    // Now Save writes the same file without a dialog.
    QFile::remove(path("first.cvn"));
    // The file was removed just before, so the summary read below can come from nothing but this
    // save.
    chooseFromMenu("FileMenu", "FileMenu/Save");
    EXPECT_TRUE(prompts.take().empty());
    EXPECT_EQ(projectSummary(path("first.cvn")), "4/4 1 1 0 0");
}

// The setting starts false, so the first dialog comes up unticked; it is ticked and the setting
// turns true. The second comes up ticked and is unticked, which turns the setting back to false.
// The recorded states are therefore false, then true.
TEST_F(FileMenu_, ImagesAsPathsBoxStartsFromTheSettingAndIsWrittenBack)
{
    addSampleElements();
    settings.setValue("Application", "SaveImagesAsPaths", false);
    answerSaveDialog(path("a"), true);
    ASSERT_TRUE(fileMenu().saveAsTriggered());
    EXPECT_TRUE(settings.getBool("Application", "SaveImagesAsPaths"));
    answerSaveDialog(path("b"), false);
    ASSERT_TRUE(fileMenu().saveAsTriggered());
    EXPECT_FALSE(settings.getBool("Application", "SaveImagesAsPaths"));
    EXPECT_EQ(dialogBoxStates, (std::vector<bool>{false, true}));
}

TEST_F(FileMenu_, OpenLoadsTheChosenProjectAndRemembersItsFolder)
{
    const QString file = savedAndModified("site.cvn");
    // The project is now on disk alone, so the counts checked after the open must come from the
    // file.
    document.cleanup();
    document.setChanged(false);
    prompts.files.push_back({file});
    chooseFromMenu("FileMenu", "FileMenu/Open");
    // The document was marked unchanged, so the file dialog is the one prompt and no save question
    // follows it.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"file Open Ovt Corvane project file"});
    EXPECT_EQ(document.filePath(), file);
    EXPECT_EQ(getNumberOfCameras(document, false), 4);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 1);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(settings.getString("Directories", "OpenProject"), folder.dir().string());
    EXPECT_EQ(InterfaceTest::shownTitle(*window), "Ovt Corvane 3.100 (site)");
}

// For each bad file the prompts come in a fixed order: the file dialog, the save question, then
// the error. The load is tried after the user has agreed to drop the changes, and still nothing of
// the open project may be lost.
TEST_F(FileMenu_, AFileThatDoesNotReadLeavesTheOpenProjectAsItWasAndSaysWhy)
{
    const QString project = savedAndModified("site.cvn");
    const QString title = InterfaceTest::shownTitle(*window);
    // The bad files: a photograph, an empty file, a text file and the
    // project cut short.
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(path("photo.jpg"), "JPG"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, leaving it with no bytes.
    QFile(path("empty.cvn")).open(QIODevice::WriteOnly);
    {
        // The block closes the file, which flushes the text to disk before the project is opened
        // from there.
        QFile text(path("notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Notes on the site\n");
    }
    {
        // The first half of a real project still begins as a project does, so it gets a different
        // reason from the text file and the photograph.
        QFile whole(project);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile half(path("short.cvn"));
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(bytes.left(bytes.size() / 2));
    }
    // The user's log as the log dock gets it, and the whole log as the log
    // file does.
    LogListenerQt userLog;
    // The connection is direct, so the slot runs in whichever thread logs the message; the lock
    // covers the append.
    std::mutex guard;
    QString shown;
    QObject::connect(
        &userLog, &LogListenerQt::messageLogged, &userLog,
        [&](const QString& piece) {
            std::lock_guard<std::mutex> lock(guard);
            shown += piece;
        },
        Qt::DirectConnection);
    // The logger is given the address of a local object, so the listener has to be removed again
    // before this test returns.
    VeskCore::Logger::instance().addListener(&userLog, 1);
    VeskTest::LogCapture fileLog;
    // Gathered over all the cases, because fileLog is cleared for each one: it is enough that one
    // of the four files makes the loader log such a line.
    bool developerLines = false;

    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case c : {Case{"photo.jpg", "it is not a project file"}, Case{"empty.cvn", "the file is empty"},
                         Case{"notes.txt", "it is not a project file"},
                         Case{"short.cvn", "the project file is cut short or damaged"}}) {
        SCOPED_TRACE(c.name);
        // Without clearing both logs, a line from an earlier case could satisfy the checks of this
        // one.
        shown.clear();
        fileLog.clear();
        prompts.files.push_back({path(c.name)});
        prompts.buttons.push_back(QMessageBox::Discard);
        chooseFromMenu("FileMenu", "FileMenu/Open");
        // For the first case the last line reads "error Unable to load the file photo.jpg: it is
        // not a project file. The open project is unchanged." The error names the file alone,
        // while the log line checked below has its full path.
        EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Open Ovt Corvane project file", modified,
                                                            std::string("error Unable to load the file ") + c.name +
                                                                ": " + c.reason +
                                                                ". The open project is unchanged."}));
        EXPECT_EQ(document.filePath(), project);
        // The Discard answer must not clear the change mark when the load then fails, or the
        // changes could be lost later without a question.
        EXPECT_TRUE(document.isChanged());
        EXPECT_EQ(getNumberOfCameras(document, false), 4);
        EXPECT_EQ(document.getNumberOfPointClouds(), 1);
        EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 1);
        EXPECT_EQ(InterfaceTest::shownTitle(*window), title);
        const std::string line = "Unable to load " + path(c.name).toStdString() + ": " + c.reason + ".";
        EXPECT_TRUE(shown.contains(QString::fromStdString(line))) << shown.toStdString();
        EXPECT_FALSE(shown.contains("Assert failed")) << shown.toStdString();
        EXPECT_TRUE(fileLog.contains(line));
        developerLines = developerLines || fileLog.contains("Assert failed at src/Workspace/WorkspaceAsyncLoader");
    }
    // The loader's own lines for developers are in the log file only.
    EXPECT_TRUE(developerLines);
    VeskCore::Logger::instance().removeListener(&userLog);

    // The project still saves as it was, and a good file still opens.
    EXPECT_EQ(projectSummary(project), "4/4 1 1 0 0");
    // After four failed loads the same steps with the good file must go through, with no error
    // line after the question.
    prompts.files.push_back({project});
    prompts.buttons.push_back(QMessageBox::Discard);
    chooseFromMenu("FileMenu", "FileMenu/Open");
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Open Ovt Corvane project file", modified}));
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(getNumberOfCameras(document, false), 4);
}

TEST_F(FileMenu_, CancelledDialogOrQuestionKeepsTheProject)
{
    const QString file = savedAndModified("kept.cvn");
    const std::string openFolder = settings.getString("Directories", "OpenProject");
    // The dialog cancelled: no question.
    chooseFromMenu("FileMenu", "FileMenu/Open");
    // The project has changes, yet the question is not asked until a file has been chosen.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"file Open Ovt Corvane project file"});
    // A file chosen, the question cancelled.
    prompts.files.push_back({path("other.cvn")});
    prompts.buttons.push_back(QMessageBox::Cancel);
    chooseFromMenu("FileMenu", "FileMenu/Open");
    // No other.cvn was ever written, and still no error line follows: Cancel stops the open before
    // the file is read.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"file Open Ovt Corvane project file", modified}));
    EXPECT_EQ(document.filePath(), file);
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    // Choosing a file does not change the remembered folder as long as the question is cancelled.
    EXPECT_EQ(settings.getString("Directories", "OpenProject"), openFolder);
    // Clear cancelled alike.
    prompts.buttons.push_back(QMessageBox::Cancel);
    chooseFromMenu("FileMenu", "FileMenu/Clear");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{modified});
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
}

// A save killed after it had written the whole project left it beside the
// older one: the next open asks which to open, naming both files, and
// loses neither. One cut off midway cannot be finished: it goes, and the
// project opens without a question.
TEST_F(FileMenu_, AnInterruptedSaveAsksWhichToOpenNamingBothFiles)
{
    addSampleElements();
    const QString newer = path("newer.cvn");
    // The names newer and older tell the part each file plays below, not the order of writing:
    // this one is written first and later serves as the content of the interrupted save.
    ASSERT_TRUE(document.save(newer, true, false).ok);
    const std::string newerSummary = projectSummary(newer);
    addSampleElements();
    const QString project = path("site.cvn");
    ASSERT_TRUE(document.save(project, true, false).ok);
    const std::string olderSummary = projectSummary(project);
    // The summaries are how the cases tell which of the two projects was opened, so they have to
    // differ.
    ASSERT_NE(olderSummary, newerSummary);
    const auto bytesOf = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray newerBytes = bytesOf(newer), olderBytes = bytesOf(project);
    // For site.cvn these are site.cvn.saving, the interrupted save, and site.recovered.cvn, where
    // the newer save is kept when the older project is chosen.
    const QString saving = project + ".saving";
    const QString recovered = path("site.recovered.cvn");
    // The text breaks off before the time of writing, which changes from run to run, so it is
    // compared as a prefix.
    const std::string question = "question A save of this project did not finish. The newer save, complete, is " +
                             saving.toStdString() + " (written ";

    // Yes puts the newer save in the project's place. No opens the older project and keeps the
    // newer as the recovered file. A save cut in half is dropped without a question, and nothing
    // is recovered from it.
    struct Case {
        const char* name;
        int answer;               // 0: no question expected
        QByteArray savingBytes;
        std::string openedSummary;
        bool recoveredKept;
    } cases[] = {
        {"newer", QMessageBox::Yes, newerBytes, newerSummary, false},
        {"older", QMessageBox::No, newerBytes, olderSummary, true},
        {"cut off", 0, newerBytes.left(newerBytes.size() / 2), olderSummary, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "older" case leaves this file behind, and the "cut off" case after it expects none.
        QFile::remove(recovered);
        // The older project in place, the interrupted save beside it.
        for (const auto& [name, bytes] : {std::pair(project, olderBytes), std::pair(saving, c.savingBytes)}) {
            // Each file is written afresh, since the "newer" case has replaced the project's
            // content. The QFile closes at the end of the round, so the bytes are on disk before
            // the open.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        document.cleanup();
        document.setChanged(false);
        prompts.take();

        if (c.answer)
            prompts.buttons.push_back(c.answer);
        prompts.files.push_back({project});
        chooseFromMenu("FileMenu", "FileMenu/Open");
        const std::vector<std::string> asked = prompts.take();
        // Two prompts are the file dialog and the question, one is the dialog alone. This is an
        // ASSERT because asked[1] is read next.
        ASSERT_EQ(asked.size(), c.answer ? 2u : 1u);
        if (c.answer) {
            // Searching backwards from position 0 can match at the very start alone, so this tests
            // that the prompt begins with the question.
            EXPECT_EQ(asked[1].rfind(question, 0), 0u) << asked[1];
            EXPECT_NE(asked[1].find("the older project is " + project.toStdString() + " (saved "), std::string::npos)
                << asked[1];
        }
        // Whatever the answer, the interrupted save is gone from beside the project, so the next
        // open has nothing to ask about.
        EXPECT_FALSE(QFile::exists(saving));
        EXPECT_EQ(document.filePath(), project);
        EXPECT_EQ(QFile::exists(recovered), c.recoveredKept);
        // The summary is read from the file on disk: after Yes the project file itself has to hold
        // the newer content.
        EXPECT_EQ(projectSummary(project), c.openedSummary);
        if (c.recoveredKept)
            EXPECT_EQ(projectSummary(recovered), newerSummary);
    }
}

TEST_F(FileMenu_, AFailingSaveInTheQuestionAsksAgain)
{
    // The project is saved into a folder of its own, which is then deleted, so that saving again
    // to the same path fails.
    QDir().mkpath(path("gone"));
    const QString file = savedAndModified("gone/site.cvn");
    QDir(path("gone")).removeRecursively();
    // Save fails (its folder is gone), the question comes back; Discard.
    prompts.buttons = {QMessageBox::Save, QMessageBox::Discard};
    // True means that the caller may go on. Here it comes from the Discard, after the failed save
    // has led back to the question.
    EXPECT_TRUE(window->askToSaveChanges());
    const std::vector<std::string> lines = prompts.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], modified);
    EXPECT_EQ(lines[1].rfind("error Unable to save the project", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], modified);
    // Neither the failed save nor the Discard may have created the folder and the file again.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(FileMenu_, NeverSavedProjectAsksForANameAndAsksAgainWhenTheDialogIsCancelled)
{
    addSampleElements();
    prompts.take();
    // Yes, the save dialog cancelled, the question again; Yes, a name.
    prompts.buttons = {QMessageBox::Yes, QMessageBox::Yes};
    // Counts the save dialogs: the first is refused, the second is given a name.
    int shown = 0;
    dialogs.onExec = [&](QDialog& dialog) {
        if (++shown == 1)
            return false;
        static_cast<SaveProjectDialog&>(dialog).selectFile(path("named"));
        return true;
    };
    // A cancelled save dialog counts neither as saved nor as a refusal to save, so the question
    // returns until the project is written or another answer is given.
    EXPECT_TRUE(window->askToSaveChanges());
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{neverSaved, "dialog SaveProjectDialog", neverSaved,
                                                        "dialog SaveProjectDialog"}));
    EXPECT_EQ(projectSummary(path("named.cvn")), "4/4 1 1 0 0");
    // No: go on without saving; Cancel: stop.
    document.setChanged(true);
    prompts.buttons = {QMessageBox::No};
    EXPECT_TRUE(window->askToSaveChanges());
    prompts.buttons = {QMessageBox::Cancel};
    // This false also shows that No left the project marked as changed: without the mark the call
    // would return true and ask nothing, as the last one below does.
    EXPECT_FALSE(window->askToSaveChanges());
    // Nothing changed: no question.
    document.setChanged(false);
    prompts.take();
    EXPECT_TRUE(window->askToSaveChanges());
    EXPECT_TRUE(prompts.take().empty());
}

TEST_F(FileMenu_, ClearEmptiesTheProjectAndDeletesTheAutosave)
{
    const QString file = savedAndModified("site.cvn");
    // Without the change mark Clear goes ahead without a question, as the empty prompts confirm.
    document.setChanged(false);
    const QString autosave = path("temp/autosave.cvn");
    InterfaceTest::touch(autosave);
    chooseFromMenu("FileMenu", "FileMenu/Clear");
    EXPECT_TRUE(prompts.take().empty());
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);
    EXPECT_TRUE(document.filePath().isEmpty());
    EXPECT_FALSE(QFile::exists(autosave));
    EXPECT_EQ(InterfaceTest::shownTitle(*window), "Ovt Corvane 3.100");
    // Clear empties the open document and removes the autosave, but the project's own file stays
    // on disk.
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(FileMenu_, ExitAsksToSaveAndCancelKeepsTheWindowAndTheAutosave)
{
    savedAndModified("site.cvn");
    const QString autosave = path("temp/autosave.cvn");
    InterfaceTest::touch(autosave);
    prompts.buttons = {QMessageBox::Cancel};
    chooseFromMenu("FileMenu", "FileMenu/Exit");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{modified});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QFile::exists(autosave));
    // The window state counts as not written when the key is missing or empty. A cancelled exit
    // must leave it so; the completed exit below fills it in.
    EXPECT_FALSE(settings.contains("Interface", "MainWindowStatePro") &&
                 !settings.getString("Interface", "MainWindowStatePro").empty());

    // Ctrl+Q, and Save: the project is written, the window closes.
    QFile::remove(path("site.cvn"));
    prompts.buttons = {QMessageBox::Save};
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{modified});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(projectSummary(path("site.cvn")), "4/4 1 1 0 0");
    // The autosave outlives the cancelled exit and goes with the completed one, when the project
    // is safely in its own file.
    EXPECT_FALSE(QFile::exists(autosave));
    EXPECT_FALSE(settings.getString("Interface", "MainWindowStatePro").empty());
}

namespace {

// Resolves links and "..", so that two spellings of one file compare equal. Qt returns an empty
// string for a file that does not exist, so the file must be there when this is called.
QString canonical(const QString& file) { return QFileInfo(file).canonicalFilePath(); }

// The recent entries' texts, then whether "Clear list" is enabled.
std::vector<std::string> recentEntries(FileMenu& menu)
{
    // One saved project gives its path, "-", "Clear list" and "clear enabled". The last string is
    // not a menu entry but the state of the one before it.
    std::vector<std::string> out;
    for (QAction* entry : menu.recentMenu()->actions())
        out.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
    out.push_back(menu.clearRecentAction()->isEnabled() ? "clear enabled" : "clear disabled");
    return out;
}

// File, Open Recent, then the submenu's entry at that row, by mouse.
void chooseRecent(InterfaceTest::WindowFixture& fixture, int row, const QString& shot)
{
    MainWindow& window = *fixture.window;
    QMenu* files = window.menu(MainWindow::FileMenuId);
    ASSERT_TRUE(VeskTest::openMenu(window.menuBar(), files));
    QMenu* recent = static_cast<FileMenu*>(files)->recentMenu();
    ASSERT_TRUE(VeskTest::openSubMenu(files, recent));
    // The picture is taken while the submenu is open, before the click closes it. An empty name
    // takes none.
    if (!shot.isEmpty())
        InterfaceTest::screenGrab(shot);
    // value() gives a null pointer for a row outside the list, so a wrong row fails the next check
    // instead of reading past the end.
    QAction* entry = recent->actions().value(row);
    ASSERT_TRUE(entry && entry->isEnabled());
    ASSERT_TRUE(VeskTest::clickEntry(recent, entry));
}

} // namespace

TEST_F(FileMenu_, RecentListFollowsSaveAsOpensFromTheMenuAndClears)
{
    const QString first = canonical(savedAndModified("first.cvn"));
    document.setChanged(false);
    // The project was saved through the document, not from the menu, and is in the list all the
    // same.
    EXPECT_EQ(recentEntries(fileMenu()),
              (std::vector<std::string>{first.toStdString(), "-", "Clear list", "clear enabled"}));

    answerSaveDialog(path("second"));
    chooseFromMenu("FileMenu", "FileMenu/SaveAs");
    const QString second = canonical(path("second.cvn"));
    EXPECT_EQ(fileMenu().recentProjects(), (QStringList{second, first}));
    prompts.take();

    // File, Open Recent, the second entry: the first project, after the
    // question about the unsaved change.
    renamePointCloud(document, document.pointClouds().front(), "renamed");
    prompts.buttons = {QMessageBox::Discard};
    // The newest file is at row 0, so row 1 is the first project. Opening it moves it to the
    // front, as checked below.
    chooseRecent(*this, 1, "RecentProjectsMenu");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{modified});
    EXPECT_EQ(canonical(document.filePath()), first);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(fileMenu().recentProjects(), (QStringList{first, second}));
    EXPECT_EQ(settings.getString("Directories", "OpenProject"), folder.dir().string());

    // Rows 0 and 1 are the two projects, row 2 is the separator and row 3 is "Clear list".
    chooseRecent(*this, 3, QString());
    EXPECT_TRUE(fileMenu().recentProjects().isEmpty());
    EXPECT_EQ(recentEntries(fileMenu()), (std::vector<std::string>{"-", "Clear list", "clear disabled"}));
}

TEST_F(FileMenu_, RecentListKeepsTenFilesNewestFirstOnceEach)
{
    std::vector<QString> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(path(QString("p%1.cvn").arg(i)));
        // The files have to exist: a missing one is dropped when the list is rebuilt, and its
        // canonical path would be empty.
        InterfaceTest::touch(files.back());
    }
    FileMenu& menu = fileMenu();
    for (int i = 0; i < 11; ++i)
        menu.addFilenameToRecentList(files[size_t(i)]);
    // The eleventh drops the oldest.
    QStringList expected;
    // Files p0 to p10 were added, one more than the list holds, so it runs from p10 down to p1 and
    // p0 is gone.
    for (int i = 10; i >= 1; --i)
        expected << canonical(files[size_t(i)]);
    EXPECT_EQ(menu.recentProjects(), expected);

    // Another spelling of a listed file moves it to the front, nothing dropped.
    QDir(folder.dir().string().c_str()).mkdir("sub");
    // The folder sub was made so that this path resolves. It leads to p3.cvn, which is listed
    // already, so the list keeps its ten files and just changes their order.
    menu.addFilenameToRecentList(path("sub/../p3.cvn"));
    expected.removeAll(canonical(files[3]));
    expected.prepend(canonical(files[3]));
    EXPECT_EQ(menu.recentProjects(), expected);
    // The link is listed as the file it points to: p5.cvn moves to the front and link.cvn does not
    // appear.
    QFile::link(files[5], path("link.cvn"));
    menu.addFilenameToRecentList(path("link.cvn"));
    expected.removeAll(canonical(files[5]));
    expected.prepend(canonical(files[5]));
    EXPECT_EQ(menu.recentProjects(), expected);

    // The autosave file never enters; a deleted file goes at the next rebuild,
    // and choosing its index before that does nothing.
    menu.addFilenameToRecentList(path("temp/autosave.cvn"));
    EXPECT_EQ(menu.recentProjects(), expected);
    QFile::remove(files[5]);
    // Index 0 is p5.cvn, deleted but still listed, and 42 is beyond the end. Both must return
    // without a prompt and without opening anything.
    menu.openRecentTriggered(0);
    menu.openRecentTriggered(42);
    EXPECT_TRUE(document.filePath().isEmpty());
    EXPECT_TRUE(prompts.take().empty());
    menu.updateRecentProjects();
    // The deleted p5.cvn was at the front, so the rebuilt list is the old one without its first
    // file.
    expected.removeFirst();
    EXPECT_EQ(menu.recentProjects(), expected);
    // Nine files are left, and the separator and "Clear list" make the other two entries.
    EXPECT_EQ(menu.recentMenu()->actions().size(), 9 + 2);
}
