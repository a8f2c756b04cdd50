/*
 * Searches a QTextEdit and keeps the hits as a list of extra selections plus the index of the
 * current one. A change of the search text or of a toggle goes through find(), which rebuilds
 * both; the next and previous slots only move the index and put the text cursor on that hit.
 * Return and Shift+Return click the arrow buttons, so keyboard and mouse take one path.
 */
#include "Interface/Common/FindTextEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

// The arrows live in the main window's icon resource.
static void initFindTextEditIcons() { Q_INIT_RESOURCE(Icons); }

FindTextEdit::FindTextEdit(QWidget* parent) : QWidget(parent)
{
    // Has to come before the arrow buttons are built, because their icons are loaded from this
    // resource.
    initFindTextEditIcons();
    mTextEdit = new QTextEdit(this);
    mTextEdit->setObjectName("textEdit");
    mFindBar = new QWidget(this);
    mFindBar->setObjectName("findBar");
    mSearchEdit = new QLineEdit(mFindBar);
    mSearchEdit->setObjectName("searchEdit");
    mSearchEdit->setPlaceholderText(tr("Search..."));
    mMatchCaseButton = new QPushButton(tr("Match case"), mFindBar);
    mMatchCaseButton->setObjectName("matchCaseButton");
    mMatchCaseButton->setCheckable(true);
    mMatchWholeWordsButton = new QPushButton(tr("Match whole words"), mFindBar);
    mMatchWholeWordsButton->setObjectName("matchWholeWordsButton");
    mMatchWholeWordsButton->setCheckable(true);
    mStatusLabel = new QLabel(mFindBar);
    mStatusLabel->setObjectName("statusLabel");
    mNextButton = new QPushButton(QIcon(":/Icons/RightArrow.png"), QString(), mFindBar);
    mNextButton->setObjectName("nextButton");
    mPreviousButton = new QPushButton(QIcon(":/Icons/LeftArrow.png"), QString(), mFindBar);
    mPreviousButton->setObjectName("previousButton");
    mCloseButton = new QPushButton(tr("Close"), mFindBar);
    mCloseButton->setObjectName("closeButton");

    auto* bar = new QHBoxLayout(mFindBar);
    bar->addWidget(mSearchEdit, 150);
    bar->addWidget(mPreviousButton);
    bar->addWidget(mNextButton);
    bar->addWidget(mMatchCaseButton);
    bar->addWidget(mMatchWholeWordsButton);
    bar->addWidget(mStatusLabel);
    bar->addStretch(100);
    bar->addWidget(mCloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTextEdit);
    layout->addWidget(mFindBar);

    // Ctrl+F works only while the text edit itself has the focus; the shortcuts below also work
    // from its children, such as the search field.
    auto* open = new QShortcut(QKeySequence(tr("Ctrl+F")), mTextEdit, nullptr, nullptr, Qt::WidgetShortcut);
    connect(open, &QShortcut::activated, this, &FindTextEdit::openFindTool);
    auto* close = new QShortcut(QKeySequence(tr("Esc")), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, &FindTextEdit::closeFindTool);
    auto* next = new QShortcut(QKeySequence(tr("Return")), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, mNextButton, &QPushButton::click);
    auto* previous =
        new QShortcut(QKeySequence(tr("Shift+Return")), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, mPreviousButton, &QPushButton::click);

    connect(mSearchEdit, &QLineEdit::textChanged, this, &FindTextEdit::find);
    // The toggles carry a bool, not the search text, so the lambdas pass the field's current text;
    // find() reads the button states itself.
    connect(mMatchCaseButton, &QPushButton::toggled, this, [this] { find(mSearchEdit->text()); });
    connect(mMatchWholeWordsButton, &QPushButton::toggled, this, [this] { find(mSearchEdit->text()); });
    connect(mPreviousButton, &QPushButton::clicked, this, &FindTextEdit::moveCursorToPreviousMatch);
    connect(mNextButton, &QPushButton::clicked, this, &FindTextEdit::moveCursorToNextMatch);
    connect(mCloseButton, &QPushButton::clicked, this, &FindTextEdit::closeFindTool);
    // Starts with the bar hidden. It uses the bar and the text edit, so both must exist by now.
    closeFindTool();
}

// Rebuilds the match list from the top of the text and makes the first hit current. With no hit
// the index stays -1, which turns the next and previous slots into no-ops.
void FindTextEdit::find(const QString& string)
{
    mMatches.clear();
    mCurrentMatch = -1;
    // QTextEdit::find searches forward from the cursor and does not wrap, so without this move
    // hits above the cursor would be missed.
    mTextEdit->moveCursor(QTextCursor::Start, QTextCursor::MoveAnchor);
    const QColor highlight = QColor(Qt::gray).lighter(130);
    QTextDocument::FindFlags flags;
    if (mMatchCaseButton->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (mMatchWholeWordsButton->isChecked())
        flags |= QTextDocument::FindWholeWords;
    // An empty text matches nothing (QTextEdit::find would loop on it).
    while (!string.isEmpty() && mTextEdit->find(string, flags)) {
        // Each hit leaves the cursor selecting it, and the next search goes on after that
        // selection. Hits therefore do not overlap: "aa" in "aaaa" is found twice, at 0 and at 2.
        QTextEdit::ExtraSelection match;
        match.cursor = mTextEdit->textCursor();
        match.format.setProperty(QTextFormat::BackgroundBrush, QBrush(highlight, Qt::SolidPattern));
        mMatches.append(match);
    }
    // Replaces the highlights of the search before; an empty list removes them.
    mTextEdit->setExtraSelections(mMatches);
    if (mMatches.isEmpty())
        mStatusLabel->setText(tr("No match found"));
    else if (mMatches.size() == 1)
        mStatusLabel->setText(tr("Found 1 match"));
    else
        mStatusLabel->setText(tr("Found %1 matches").arg(mMatches.size()));
    if (!mMatches.isEmpty()) {
        mTextEdit->setTextCursor(mMatches.front().cursor);
        mCurrentMatch = 0;
    } else {
        mTextEdit->moveCursor(QTextCursor::Start, QTextCursor::MoveAnchor);
    }
}

void FindTextEdit::openFindTool()
{
    mFindBar->show();
    mSearchEdit->selectAll();
    mSearchEdit->setFocus(Qt::ShortcutFocusReason);
    // find() moves the text cursor, which can scroll the view. The position is put back so that
    // opening the bar does not move the reader away. The search runs again because the text may
    // have changed since the last one.
    QScrollBar* scroll = mTextEdit->verticalScrollBar();
    const int position = scroll->value();
    find(mSearchEdit->text());
    scroll->setValue(position);
}

void FindTextEdit::closeFindTool()
{
    mFindBar->hide();
    mTextEdit->setExtraSelections({});
    mTextEdit->setFocus(Qt::ShortcutFocusReason);
}

void FindTextEdit::moveCursorToNextMatch()
{
    // Also keeps the modulo below from dividing by zero.
    if (mCurrentMatch < 0 || mMatches.isEmpty())
        return;
    // With 3 matches, index 2 goes to (2 + 1) % 3 = 0, the first one again.
    mCurrentMatch = (mCurrentMatch + 1) % mMatches.size();
    mTextEdit->setTextCursor(mMatches[mCurrentMatch].cursor);
}

void FindTextEdit::moveCursorToPreviousMatch()
{
    if (mCurrentMatch < 0 || mMatches.isEmpty())
        return;
    // With 3 matches, index 0 goes to 3 - 1 = 2, the last one.
    mCurrentMatch = mCurrentMatch <= 0 ? mMatches.size() - 1 : mCurrentMatch - 1;
    mTextEdit->setTextCursor(mMatches[mCurrentMatch].cursor);
}
