// The scripting console's window as a user types into it: history, the
// guarded region above the prompt, the commands' output, and the console
// reached from Tools > Scripting Console.
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Console/QLuaDialog.h"
#include "Interface/Console/QtLuaConsole.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "support/MenuClicks.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Console/LuaEngine.h"
#include "Workspace/SaveResult.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

class ScriptingConsole_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ScriptingConsole_()
        : services(document)
        , dialog(services, nullptr)
        , console(*dialog.console())
    {
    }

    void type(const QString& text) { QTest::keyClicks(&console, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&console, k, modifiers); }
    void enter(const QString& line)
    {
        type(line);
        key(Qt::Key_Return);
    }
    QString lastBlocks(int count) const
    {
        QStringList blocks;
        for (QTextBlock b = console.document()->lastBlock(); b.isValid() && blocks.size() < count; b = b.previous())
            blocks.prepend(b.text());
        return blocks.join('\n');
    }

    InterfaceServices services;
    QLuaDialog dialog;
    QtLuaConsole& console;
};

} // namespace

TEST_F(ScriptingConsole_, TheWelcomeNamesTheInterpreterAndAPromptWaits)
{
    const QString text = console.toPlainText();
    EXPECT_TRUE(text.startsWith("Welcome to the Ovt Scripting console.\nPowered by Lua 5.3"));
    EXPECT_TRUE(text.contains("Type `help` for a list of available commands."));
    EXPECT_EQ(console.currentLine(), "");
    EXPECT_TRUE(text.endsWith(">> "));
    EXPECT_NEAR(dialog.windowOpacity(), 0.9, 0.01);
}

TEST_F(ScriptingConsole_, UpAndDownWalkTheHistorySkippingTheTypedLine)
{
    key(Qt::Key_Up);
    EXPECT_EQ(console.currentLine(), ""); // no history yet
    for (const char* line : {"a = 1", "b = 2", "b = 2", "c = 3"})
        enter(line);
    EXPECT_EQ(console.history(), (QStringList{"a = 1", "b = 2", "b = 2", "c = 3"}));
    key(Qt::Key_Up);
    EXPECT_EQ(console.currentLine(), "c = 3");
    key(Qt::Key_Up);
    EXPECT_EQ(console.currentLine(), "b = 2");
    key(Qt::Key_Up); // the equal entry is skipped
    EXPECT_EQ(console.currentLine(), "a = 1");
    key(Qt::Key_Up); // stays at the oldest
    EXPECT_EQ(console.currentLine(), "a = 1");
    key(Qt::Key_Down);
    EXPECT_EQ(console.currentLine(), "b = 2");
    key(Qt::Key_Down);
    EXPECT_EQ(console.currentLine(), "c = 3");
    key(Qt::Key_Down); // the newest again, never empty
    EXPECT_EQ(console.currentLine(), "c = 3");
}

TEST_F(ScriptingConsole_, TextAboveThePromptCannotBeEdited)
{
    enter("print('out')");
    const QString before = console.toPlainText();
    // Backspace right after the prompt.
    key(Qt::Key_Backspace);
    EXPECT_EQ(console.toPlainText(), before);
    // A selection reaching into the output.
    QTextCursor cursor = console.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Up, QTextCursor::KeepAnchor, 2);
    console.setTextCursor(cursor);
    key(Qt::Key_Backspace);
    EXPECT_EQ(console.toPlainText(), before);
    // Pasting into the output inserts nothing there.
    QApplication::clipboard()->setText("PASTED");
    cursor.setPosition(3);
    console.setTextCursor(cursor);
    console.paste();
    EXPECT_EQ(console.toPlainText(), before);
    // Typing in the output goes to the end of the line being entered.
    type("x");
    EXPECT_EQ(console.toPlainText(), before + "x");
    EXPECT_EQ(console.currentLine(), "x");
    // Home lands after the prompt; Shift+Home selects back to it.
    type("yz");
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(console.textCursor().selectedText(), "xyz");
    key(Qt::Key_End);
    key(Qt::Key_Home);
    EXPECT_EQ(console.textCursor().positionInBlock(), 3);
    // Undo reaches back no further than the last prompt.
    key(Qt::Key_End);
    key(Qt::Key_Return);
    console.undo();
    EXPECT_TRUE(console.toPlainText().endsWith(">> "));
}

TEST_F(ScriptingConsole_, TheContextMenuOffersTheEditActionsAndDeleteKeepsTheOutput)
{
    dialog.show();
    enter("print('out')");
    const QString before = console.toPlainText();
    QStringList items;
    QTimer::singleShot(0, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            items << (action->isSeparator() ? QString("|") : action->text() + " " + action->shortcut().toString());
        // Delete with the cursor in the output leaves it.
        for (QAction* action : menu->actions())
            if (action->text() == "Delete")
                action->trigger();
        menu->close();
    });
    QTextCursor cursor = console.textCursor();
    cursor.setPosition(2);
    console.setTextCursor(cursor);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), console.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(console.viewport(), &event);
    EXPECT_EQ(items, (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Y", "|", "Cut Ctrl+X", "Copy Ctrl+Ins", "Paste Ctrl+V",
                                  "Delete Del", "|", "Select All Ctrl+A"}));
    EXPECT_EQ(console.toPlainText(), before);
}

TEST_F(ScriptingConsole_, ALineGoesThroughThePathRuleAndItsLineFeedsIntoTheHistory)
{
    enter("x = 'D:\\dir\\a.txt'");
    enter("y = 'a\\\\b'");
    EXPECT_EQ(console.history(), (QStringList{"x = 'D:/dir/a.txt'", "y = 'a\\\\b'"}));
    EXPECT_TRUE(console.runLine("z = 1\nprint(z)", true, true));
    EXPECT_EQ(console.history().last(), "z = 1\\nprint(z)");
    EXPECT_FALSE(console.runLine("error('boom')", true, true));
}

TEST_F(ScriptingConsole_, PrintHelpAndClsAsTyped)
{
    enter("print(1, \"a\", nil, true)");
    // The printed paragraph, then the new prompt.
    EXPECT_EQ(lastBlocks(2), "1\ta\tnil\ttrue\n>> ");
    enter("help");
    const QString text = console.toPlainText();
    EXPECT_TRUE(text.contains("Command list (help(\"name\") for one):\n\tbatch(\"a.batch\", ...)  runs batch files "
                              "in the background\n\tcls  clears the window (variables stay)\n"));
    enter("hlep");
    EXPECT_TRUE(console.toPlainText().contains("Invalid command, did you mean `help`?"));
    enter("kept = 5");
    enter("cls");
    EXPECT_TRUE(console.history().isEmpty());
    EXPECT_FALSE(console.toPlainText().contains("Command list"));
    enter("print(kept)");
    EXPECT_TRUE(console.toPlainText().contains("5"));
}

TEST_F(ScriptingConsole_, QuitClosesTheDialogAndAReopenedOneStartsAfresh)
{
    dialog.show();
    enter("setOpacity(0.6)");
    EXPECT_NEAR(dialog.windowOpacity(), 0.6, 0.01);
    enter("Quit");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(console.history(), (QStringList{"setOpacity(0.6)", "Quit"}));
    enter("quit");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// As a user reaches it, from the menu of the main window, under a real X
// server in Interface.MainWindowUnderXvfb.
class ToolsMenuScriptingConsole : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ToolsMenuScriptingConsole() { showWindow(); }
    ~ToolsMenuScriptingConsole() override { window.reset(); }

    // Tools › Scripting Console, shown and with the focus.
    void openConsole(ToolsMenu*& tools, QLuaDialog*& dialog)
    {
        chooseFromMenu("ToolsMenu", "ToolsMenu/ScriptingConsole");
        tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
        dialog = qobject_cast<QLuaDialog*>(tools->console());
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(VeskTest::processEventsUntil([dialog] { return dialog->isVisible(); }));
        dialog->activateWindow();
        dialog->console()->setFocus();
    }
};

TEST_F(ToolsMenuScriptingConsole, ACommandTypedShowsItsOutput)
{
    ToolsMenu* tools = nullptr;
    QLuaDialog* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(openConsole(tools, dialog));
    QtLuaConsole& console = *dialog->console();
    const VeskTest::Picture empty = VeskTest::grabWindow(console);

    QTest::keyClicks(&console, "print('The answer is', 6 * 7)");
    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_TRUE(console.toPlainText().contains("The answer is\t42"));

    // The printed line, light on the dark page, in the block above the new
    // prompt.
    QTextCursor output(console.document()->lastBlock().previous());
    const QRect line = console.cursorRect(output).translated(console.viewport()->pos());
    const VeskTest::Picture shot = VeskTest::Picture::changedFrom(VeskTest::grabWindow(console).image(), empty.image());
    ASSERT_TRUE(shot.usable());
    shot.save("scripting-console");
    const QRect text(line.left(), line.top(), 200, line.height());
    EXPECT_GT(VeskTest::countNear(shot, text, Qt::lightGray, 40), 20) << "no printed text";
    EXPECT_GT(VeskTest::countNear(shot, text, QColor(30, 30, 30), 20), 200) << "no dark page";
    dialog->close();
    EXPECT_TRUE(VeskTest::processEventsUntil([tools] { return tools->console() == nullptr; }));
}

// Escape clears the typed line and keeps the prompt; on an empty line it
// closes the console as any window.
TEST_F(ToolsMenuScriptingConsole, EscapeClearsTheLineThenClosesTheConsole)
{
    ToolsMenu* tools = nullptr;
    QLuaDialog* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(openConsole(tools, dialog));
    QtLuaConsole& console = *dialog->console();
    const QString before = console.toPlainText();
    QTest::keyClicks(&console, "x = 1");
    ASSERT_EQ(console.toPlainText(), before + "x = 1");
    QTest::keyClick(&console, Qt::Key_Escape);
    EXPECT_EQ(console.toPlainText(), before);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(&console, Qt::Key_Escape);
    EXPECT_TRUE(VeskTest::processEventsUntil([tools] { return tools->console() == nullptr; }))
        << "Escape on an empty line did not close the console";
}

namespace {

// The console of Tools > Scripting Console, shown and with the focus.
QLuaDialog* openConsoleFromMenu(InterfaceTest::WindowFixture& fixture)
{
    fixture.chooseFromMenu("ToolsMenu", "ToolsMenu/ScriptingConsole");
    auto* tools = static_cast<ToolsMenu*>(fixture.window->menu(MainWindow::ToolsMenuId));
    auto* dialog = qobject_cast<QLuaDialog*>(tools->console());
    if (!dialog || !VeskTest::processEventsUntil([dialog] { return dialog->isVisible(); }))
        return nullptr;
    dialog->activateWindow();
    dialog->console()->setFocus();
    return dialog;
}

// Enters the line and, once the console runs it, calls whileRunning from
// inside the run (the script's hook gives the window its events).
void enterWhileRunning(QtLuaConsole& console, const QString& line, std::function<void()> whileRunning)
{
    QTest::keyClicks(&console, line);
    bool called = false;
    QTimer::singleShot(0, &console, [&] {
        called = true;
        whileRunning();
    });
    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_TRUE(called) << "the window had no events while the script ran";
}

} // namespace

// An endless loop leaves the program's menus working; Ctrl+C in the console
// stops it and the console goes on.
TEST_F(ToolsMenuScriptingConsole, CtrlCStopsAnEndlessScriptWhileTheMenusStillOpen)
{
    QLuaDialog* dialog = openConsoleFromMenu(*this);
    ASSERT_TRUE(dialog);
    QtLuaConsole& console = *dialog->console();
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
    bool stopOffered = false, menuOpened = false, typingIgnored = false;
    enterWhileRunning(console, "while true do end", [&] {
        stopOffered = dialog->stopButton()->isEnabled();
        auto* file = window->findChild<QMenu*>("FileMenu");
        ASSERT_TRUE(file);
        menuOpened = VeskTest::openMenu(window->menuBar(), file);
        file->close();
        const QString line = console.currentLine();
        QTest::keyClicks(&console, "x");
        typingIgnored = console.currentLine() == line;
        QTest::keyClick(&console, Qt::Key_C, Qt::ControlModifier);
    });
    EXPECT_TRUE(stopOffered);
    EXPECT_TRUE(menuOpened) << "the File menu did not open while the script ran";
    EXPECT_TRUE(typingIgnored);
    EXPECT_FALSE(console.isRunning());
    EXPECT_FALSE(dialog->stopButton()->isEnabled());
    EXPECT_TRUE(console.toPlainText().contains("Stopped: the project is as the last command that finished left it."));
    QTest::keyClicks(&console, "print(1, 2, 3)");
    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_TRUE(console.toPlainText().endsWith("1\t2\t3\n>> ")) << console.toPlainText().right(40).toStdString();
    dialog->close();
}

// The Stop button stops the script after the command that finished: the
// project is the one it loaded, whole and unchanged. Closing the console
// while a script runs stops it and then closes.
TEST_F(ToolsMenuScriptingConsole, StopLeavesTheProjectAsTheLastFinishedCommandLeftIt)
{
    addSampleElements();
    const QString saved = path("scripted.cvn");
    ASSERT_TRUE(document.save(saved, true, false).ok);
    const std::string summary = InterfaceTest::projectSummary(saved);
    document.cleanup();
    QLuaDialog* dialog = openConsoleFromMenu(*this);
    ASSERT_TRUE(dialog);
    QtLuaConsole& console = *dialog->console();
    enterWhileRunning(console, QString("load('%1'); while true do end").arg(saved), [&] {
        QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(console.isRunning());
    EXPECT_EQ(document.filePath(), saved);
    EXPECT_FALSE(document.isChanged());
    const QString again = path("again.cvn");
    ASSERT_TRUE(document.save(again, true, false).ok);
    EXPECT_EQ(InterfaceTest::projectSummary(again), summary);

    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    bool stillOpen = false;
    enterWhileRunning(console, "repeat until false", [&] {
        dialog->close();
        stillOpen = dialog->isVisible();
    });
    EXPECT_TRUE(stillOpen) << "closed while its script ran";
    EXPECT_TRUE(VeskTest::processEventsUntil([tools] { return tools->console() == nullptr; }));
}
