// The message boxes: the thread-safe entries (a worker's call returns before
// the box shows, the GUI thread's after), the main window as the default
// parent, the fatal error that closes and quits, and Qt's boxes themselves.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "Interface/Shell/UserDialogs.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"

namespace {

// Checks the window's message box entries against a recorder, then the real dialogs against live
// Qt boxes. In the recorded tests each box becomes a line of its kind and text, so the order of
// boxes can be compared without anything blocking. The live tests arm whenBoxShows before they
// open a box, because the opening call does not return until the armed callback has clicked a
// button. Calls from a worker thread only take effect once the GUI thread runs its events.
class MessageBoxes_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MessageBoxes_()
    {
        // The recorder goes into the context before the window is made, so no box of this window
        // can reach a real dialog.
        context.setPrompts(&boxes);
        makeWindow();
    }
    RecordingPrompts boxes;
};

// Runs f once the next modal box is up; f gets the box.
void whenBoxShows(std::function<void(QMessageBox&)> f)
{
    // On the heap because this function returns before the box is opened; the timer then fires
    // inside the box's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            // Deletion is deferred because this runs in the timer's own slot: deleting it at once
            // would destroy the running lambda and the f it holds.
            timer->deleteLater();
            f(*box);
        }
    });
    timer->start();
}

} // namespace

TEST_F(MessageBoxes_, OnTheGuiThreadTheEntryReturnsAfterTheBox)
{
    QWidget other;
    window->showInfoMessageBox("info text");
    window->showWarningMessageBox("warning text", &other);
    window->showErrorMessageBox("error text");
    EXPECT_EQ(boxes.take(), (std::vector<std::string>{"info info text", "warning warning text", "error error text"}));
}

TEST_F(MessageBoxes_, FromAWorkerTheEntryReturnsAtOnceAndTheBoxFollowsOnTheGuiThread)
{
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        window->showWarningMessageBox("from a worker");
        window->showErrorMessageBox("second");
        returned = true;
    });
    // The GUI thread is blocked here and handles no events. An entry that waited for its box to be
    // answered would never return, and this join would hang.
    worker.join();
    EXPECT_TRUE(returned);
    // Nothing shown yet: the boxes wait for the GUI thread's events.
    EXPECT_TRUE(boxes.lines.empty());
    QApplication::processEvents();
    EXPECT_EQ(boxes.take(), (std::vector<std::string>{"warning from a worker", "error second"}));
}

TEST_F(MessageBoxes_, TheFatalErrorClosesTheWindowAndQuitsFromAnyThread)
{
    for (const bool fromWorker : {false, true}) {
        // Shown again in each round, as the round before closed the window.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The application's own loop: a quit outside it would end every
        // later modal loop of the test program at once.
        QTimer guard;
        guard.setSingleShot(true);
        // Exit code 1 marks the timeout, so the 0 expected from exec can only come from the fatal
        // error's own quit. The guard is local to the round and cannot end a later loop.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(5000);
        std::thread worker;
        // Runs once exec has started, so that the quit meets a running loop.
        QTimer::singleShot(0, window.get(), [&] {
            if (fromWorker)
                worker = std::thread([this] { window->showFatalErrorMessageBoxAndQuit("fatal"); });
            else
                window->showFatalErrorMessageBoxAndQuit("fatal");
        });
        EXPECT_EQ(QApplication::exec(), 0) << "the application did not quit, from a worker: " << fromWorker;
        // A std::thread destroyed while still joinable ends the program. In the GUI thread's round
        // it was never started, so there is nothing to join.
        if (worker.joinable())
            worker.join();
        EXPECT_EQ(boxes.take(), std::vector<std::string>{"fatal fatal"});
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(MessageBoxes_, AFatalErrorWhoseCloseIsCancelledKeepsTheProject)
{
    // The sample elements leave the document modified, which is what makes closing ask its
    // question after the fatal box.
    addSampleElements();
    window->show();
    // Cancelling refuses the close, so the window stays and nothing quits; that is why this call
    // needs no running event loop, unlike the test above.
    boxes.buttons = {QMessageBox::Cancel};
    window->showFatalErrorMessageBoxAndQuit("fatal");
    EXPECT_EQ(boxes.take(), (std::vector<std::string>{"fatal fatal", "question The workspace has been modified."}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
}

TEST(UserDialogs_, BoxesCarryTheirTitleIconAndDefaultButton)
{
    InterfaceTest::ensureApplication();
    UserDialogs dialogs;
    struct Case {
        UserPrompts::Box kind;
        const char* title;
    };
    for (const Case c : {Case{UserPrompts::Box::Information, "Information"}, Case{UserPrompts::Box::Warning, "Warning"},
                         Case{UserPrompts::Box::Error, "Error"}, Case{UserPrompts::Box::FatalError, "Error"}}) {
        QString title;
        bool icon = false;
        // Armed first: showBox blocks until the click on OK, and by then title and icon have been
        // filled in.
        whenBoxShows([&](QMessageBox& box) {
            title = box.windowTitle();
            icon = !box.iconPixmap().isNull();
            box.button(QMessageBox::Ok)->click();
        });
        dialogs.showBox(c.kind, "text");
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(icon) << c.title;
    }
    // Save is the default when offered; Yes/No has none set.
    struct Question {
        int buttons;
        QMessageBox::StandardButton expectedDefault;
    };
    for (const Question q : {Question{QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save},
                             Question{QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton}}) {
        // Starts as OK, which neither case expects, so a callback that never ran would fail the
        // check.
        QMessageBox::StandardButton shownDefault = QMessageBox::Ok;
        whenBoxShows([&](QMessageBox& box) {
            shownDefault = box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
            // Clicks a button the box really has: Cancel for Save/Discard/Cancel, No for Yes/No.
            // The same choice is then expected as the answer.
            box.button(QMessageBox::StandardButton(q.buttons & QMessageBox::Cancel ? QMessageBox::Cancel
                                                                                    : QMessageBox::No))
                ->click();
        });
        const int answer = dialogs.askQuestion("question", "more", q.buttons, UserPrompts::Box::Question);
        EXPECT_EQ(shownDefault, q.expectedDefault);
        EXPECT_EQ(answer, q.buttons & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No);
    }
    // Every question is titled by its kind, never by the program's name
    // alone (or by nothing, which the window system fills with that name).
    struct Asked {
        std::function<void()> ask;
        const char* title;
    };
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    for (const Asked& a : std::vector<Asked>{
             {[&] { dialogs.askQuestion("q", "", yesNo, UserPrompts::Box::Question); }, "Question"},
             {[&] { dialogs.askQuestion("q", "", yesNo, UserPrompts::Box::Warning); }, "Warning"},
             {[&] { dialogs.askQuestion("q", "", yesNo, UserPrompts::Box::Information); }, "Information"},
             {[&] { dialogs.askQuestion("q", "", yesNo, UserPrompts::Box::Error); }, "Error"},
             {[&] { dialogs.askLabelledQuestion("q", "", yesNo, {{QMessageBox::Yes, "Newer"}}); }, "Question"},
             {[&] { dialogs.askYesNo("q", ""); }, "Question"},
             {[&] { dialogs.askToSave("q", ""); }, "Question"}}) {
        QString title;
        whenBoxShows([&](QMessageBox& box) {
            title = box.windowTitle();
            // Which button is pressed does not matter here; the click only ends the box so that
            // the call returns.
            box.buttons().front()->click();
        });
        a.ask();
        EXPECT_EQ(title.toStdString(), a.title);
    }
}
