// The log dock: text from several threads in the order received, messages
// continued on one line, the view following the newest text, its context
// menu, save and clear.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>

#include <mutex>
#include <thread>

#include "Interface/Shell/LogDock.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "support/TempFolder.h"
#include "Workspace/UserPrompts.h"

namespace {

// Drives a real log dock against recorded prompts and reads the result back as plain text. Text
// handed to messageLogged waits for the GUI thread's event loop, so the tests call processEvents
// before they look at the view. The menu test triggers the context menu's actions directly, with
// the answers to their questions placed in the prompts beforehand.
class LogDock_ : public ::testing::Test {
protected:
    LogDock_() : folder("logdock") {}
    QString text() const { return dock.textEdit()->toPlainText(); }

    // Members are built in the order declared, so this one must stay above the dock: a widget
    // cannot be constructed before the QApplication exists. The comma expression makes the call
    // and then yields true.
    bool application = (InterfaceTest::ensureApplication(), true);
    VeskTest::TempFolder folder;
    RecordingPrompts prompts;
    LogDock dock{prompts};
};

} // namespace

TEST_F(LogDock_, LinesFromThreeThreadsAppearInTheOrderReceived)
{
    // Each thread logs under one lock, as the logger hands its text on: the
    // order of arrival is the order of the lock.
    std::mutex order;
    std::vector<std::string> sent;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The lock spans both the push and the hand-over. If either were outside it, two
                // threads could record in one order and deliver in the other.
                std::lock_guard<std::mutex> lock(order);
                const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
                sent.push_back(line);
                dock.messageLogged(QString::fromStdString(line));
            }
        });
    for (std::thread& t : threads)
        t.join();
    // The GUI thread has only started and joined threads so far, so no events have run and all 150
    // lines are still waiting.
    EXPECT_TRUE(text().isEmpty()) << "appended only on the GUI thread";
    QApplication::processEvents();
    std::string expected;
    for (const std::string& line : sent)
        expected += line;
    EXPECT_EQ(text().toStdString(), expected);
}

TEST_F(LogDock_, MessagesContinueTheLineAndTheViewFollowsTheNewestText)
{
    // A small view makes the 101 lines overflow. If they all fitted, the scroll bar's maximum
    // would be 0 and the check that it stands at its end would prove nothing.
    dock.resize(400, 200);
    dock.show();
    dock.messageLogged("first ");
    dock.messageLogged("half\n");
    for (int i = 0; i < 100; ++i)
        dock.messageLogged(QString("line %1\n").arg(i));
    QApplication::processEvents();
    EXPECT_TRUE(text().startsWith("first half\nline 0\n"));
    QScrollBar* bar = dock.textEdit()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolled to the top first, so that only the dock's own scrolling can bring the bar back to
    // its end.
    bar->setValue(0);
    dock.messageLogged("newest\n");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(dock.textEdit()->isReadOnly());
    EXPECT_FALSE(dock.textEdit()->acceptRichText());
    EXPECT_FALSE(dock.textEdit()->acceptDrops());
}

TEST_F(LogDock_, ContextMenuSavesAndClearsTheText)
{
    dock.messageLogged("kept line\n");
    QApplication::processEvents();
    std::unique_ptr<QMenu> menu(dock.createContextMenu(QPoint(1, 1)));
    QList<QAction*> actions = menu->actions();
    // Stops the test here if there are fewer entries, as the index n - 5 would be negative.
    ASSERT_GE(actions.size(), 5);
    // The dock's entries are counted from the end because the number of standard ones before them
    // is not fixed.
    const int n = actions.size();
    EXPECT_TRUE(actions[n - 5]->isSeparator());
    EXPECT_EQ(actions[n - 4]->text(), "Open Log");
    EXPECT_EQ(actions[n - 3]->text(), "Save to File...");
    EXPECT_TRUE(actions[n - 2]->isSeparator());
    EXPECT_EQ(actions[n - 1]->text(), "Clear");
    // With exactly five entries this would be the separator checked above, so it also proves that
    // a standard entry exists.
    EXPECT_FALSE(actions[0]->isSeparator()) << "the edit's own entries first";

    // Save: cancelled writes nothing; a name gets the text.
    actions[n - 3]->trigger();
    const QString file = QString::fromStdString(folder.path("log.txt"));
    prompts.files.push_back({file});
    actions[n - 3]->trigger();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "kept line\n");
    // A target that cannot be written is reported.
    prompts.files.push_back({QString::fromStdString(folder.path("missing/log.txt"))});
    actions[n - 3]->trigger();
    // The cancelled save is listed too, since it asked for a name; only the third, into a folder
    // that was never created, adds an error.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"savefile Save Log", "savefile Save Log", "savefile Save Log",
                                                        "error Unable to write the log to " +
                                                            folder.path("missing/log.txt") + ": No such file or directory."}));

    // Clear: Cancel keeps the text, OK empties the view.
    prompts.buttons = {QMessageBox::Cancel};
    actions[n - 1]->trigger();
    EXPECT_EQ(text(), "kept line\n");
    prompts.buttons = {QMessageBox::Ok};
    actions[n - 1]->trigger();
    EXPECT_TRUE(text().isEmpty());
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"question Warning!", "question Warning!"}));
}
