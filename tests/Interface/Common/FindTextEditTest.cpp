// The text view's find bar: matches and their count under the case and
// whole-word rules, stepping with wrap-around, and the keys that open,
// step and close it.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Interface/Common/FindTextEdit.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// The members are initialised in the order declared, so edit must stay first: the lookups below
// search its children. The children belong to edit, and findChild() gives null for a name that
// does not match.
struct FindBar {
    FindTextEdit edit;
    QLineEdit* search = edit.findChild<QLineEdit*>("searchEdit");
    QPushButton* matchCase = edit.findChild<QPushButton*>("matchCaseButton");
    QPushButton* wholeWords = edit.findChild<QPushButton*>("matchWholeWordsButton");
    QPushButton* next = edit.findChild<QPushButton*>("nextButton");
    QPushButton* previous = edit.findChild<QPushButton*>("previousButton");
    QLabel* status = edit.findChild<QLabel*>("statusLabel");
    QWidget* bar = edit.findChild<QWidget*>("findBar");

    // Where the text cursor's selection starts.
    int at() const { return edit.textEdit()->textCursor().selectionStart(); }
    QString selected() const { return edit.textEdit()->textCursor().selectedText(); }
};

} // namespace

TEST(FindTextEdit, MatchesUnderTheCaseAndWholeWordRules)
{
    InterfaceTest::ensureApplication();
    struct Case {
        const char* text;
        const char* search;
        bool matchCase, wholeWords;
        int count;
        const char* status;
    };
    // "WARNINGS" fails the whole-word rule because a letter follows the match. "aaaa" holds "aa"
    // twice, not three times, as the search goes on after the end of each match. An empty search
    // finds nothing rather than matching everywhere.
    const Case cases[] = {
        {"Warning: one\nwarning: two\nWARNINGS", "warning", false, false, 3, "Found 3 matches"},
        {"Warning: one\nwarning: two\nWARNINGS", "warning", true, false, 1, "Found 1 match"},
        {"Warning: one\nwarning: two\nWARNINGS", "warning", false, true, 2, "Found 2 matches"},
        {"Warning: one\nwarning: two\nWARNINGS", "Warning", true, true, 1, "Found 1 match"},
        {"aaaa", "aa", false, false, 2, "Found 2 matches"},
        {"nothing here", "", false, false, 0, "No match found"},
        {"nothing here", "absent", false, false, 0, "No match found"},
        {"x x x x x x x x x x x x", "x", false, false, 12, "Found 12 matches"},
    };
    for (const Case& c : cases) {
        FindBar f;
        f.edit.textEdit()->setPlainText(c.text);
        // The options are set before the search text, so the search already runs under both rules.
        f.matchCase->setChecked(c.matchCase);
        f.wholeWords->setChecked(c.wholeWords);
        f.edit.find(c.search);
        // Every match has its own extra selection, the current one included, so their number
        // equals the count in the status.
        EXPECT_EQ(f.edit.textEdit()->extraSelections().size(), c.count) << c.text << " / " << c.search;
        EXPECT_EQ(f.status->text().toStdString(), c.status) << c.text << " / " << c.search;
        // Without a match the cursor stays at the start; with one, the match is selected. Both
        // sides are lowered because the text found may be "Warning" for a search of "warning".
        if (c.count == 0)
            EXPECT_EQ(f.edit.textEdit()->textCursor().position(), 0);
        else
            EXPECT_EQ(f.selected().toLower(), QString(c.search).toLower());
    }

    // Toggling an option searches again at once.
    FindBar f;
    f.edit.textEdit()->setPlainText("Log log LOG");
    // Changing the field's text is enough to search; no key or button is needed.
    f.search->setText("log");
    EXPECT_EQ(f.status->text(), "Found 3 matches");
    f.matchCase->setChecked(true);
    EXPECT_EQ(f.status->text(), "Found 1 match");
    // Under the case rule only the middle word matches, and it starts at 4.
    EXPECT_EQ(f.at(), 4);
    f.matchCase->setChecked(false);
    EXPECT_EQ(f.status->text(), "Found 3 matches");
}

// In this text "cat" starts at 0, 8 and 17 and "dog" at 4; the checks follow the start of the
// selection through those places.
TEST(FindTextEdit, NextAndPreviousWrapAround)
{
    InterfaceTest::ensureApplication();
    FindBar f;
    f.edit.textEdit()->setPlainText("cat dog cat bird cat");
    f.search->setText("cat");
    // The search itself selects the first match, so the first click on next already goes to the
    // second.
    EXPECT_EQ(f.at(), 0);
    f.next->click();
    EXPECT_EQ(f.at(), 8);
    f.next->click();
    EXPECT_EQ(f.at(), 17);
    f.next->click();
    EXPECT_EQ(f.at(), 0) << "next from the last goes to the first";
    f.previous->click();
    EXPECT_EQ(f.at(), 17) << "previous from the first goes to the last";

    // With a single match both directions wrap round to the match itself.
    f.search->setText("dog");
    f.next->click();
    EXPECT_EQ(f.at(), 4);
    f.previous->click();
    EXPECT_EQ(f.at(), 4);

    // "dog" is still selected at 4 here, so the checks below also show that a failed search drops
    // the old selection and returns the cursor to the start.
    f.search->setText("fish");
    f.next->click();
    f.previous->click();
    EXPECT_EQ(f.edit.textEdit()->textCursor().position(), 0);
    EXPECT_FALSE(f.edit.textEdit()->textCursor().hasSelection());
}

TEST(FindTextEdit, KeysOpenStepAndCloseTheBar)
{
    InterfaceTest::ensureApplication();
    FindBar f;
    f.edit.resize(600, 300);
    // The view is read-only to show that opening the bar and searching do not depend on the text
    // being editable.
    f.edit.textEdit()->setReadOnly(true);
    f.edit.textEdit()->setPlainText("one two one three one");
    f.edit.show();
    QApplication::setActiveWindow(&f.edit);
    // A widget has the focus only while its window is active, so the focus checks below need this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.edit));
    EXPECT_TRUE(f.bar->isHidden());

    f.edit.textEdit()->setFocus();
    QTest::keyClick(f.edit.textEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(f.bar->isVisible());
    EXPECT_TRUE(f.search->hasFocus());
    QTest::keyClicks(f.search, "one");
    EXPECT_EQ(f.status->text(), "Found 3 matches");
    // The matches start at 0, 8 and 18. Typing selected the first, so Return goes to 8 and
    // Shift+Return back to 0.
    QTest::keyClick(f.search, Qt::Key_Return);
    EXPECT_EQ(f.at(), 8);
    QTest::keyClick(f.search, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.at(), 0);

    // Esc closes the bar, removes the highlights and gives the text the focus.
    QTest::keyClick(f.search, Qt::Key_Escape);
    EXPECT_TRUE(f.bar->isHidden());
    EXPECT_TRUE(f.edit.textEdit()->extraSelections().isEmpty());
    EXPECT_TRUE(f.edit.textEdit()->hasFocus());

    // Opening again selects the previous text and counts its matches anew.
    f.edit.textEdit()->append("one more");
    // The line was appended while the bar was closed, so a count of 4 instead of 3 proves that
    // opening searches the text again.
    QTest::keyClick(f.edit.textEdit(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(f.bar->isVisible());
    EXPECT_EQ(f.search->selectedText(), "one");
    EXPECT_EQ(f.status->text(), "Found 4 matches");

    // The matches other than the current one show the highlight colour.
    f.next->click();
    QApplication::processEvents();
    // RGB32 pixels read back with full alpha, as QColor::rgb() does, so whole values can be
    // compared.
    const QImage shot = f.edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture is saved only when the variable names a folder; the checks do not depend on it.
    if (!qEnvironmentVariable("VESK_SCREENSHOTS").isEmpty())
        shot.save(QDir(qEnvironmentVariable("VESK_SCREENSHOTS")).filePath("find-text-edit.png"));
    const QRgb highlight = QColor(Qt::gray).lighter(130).rgb();
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            highlighted += shot.pixel(x, y) == highlight;
    // A loose lower limit, since the letters cover part of the background and how much depends on
    // the font.
    EXPECT_GT(highlighted, 50);
}
