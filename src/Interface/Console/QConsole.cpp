/*
 * Turns a text edit into a command console in which input goes after the latest prompt. The edit
 * region starts mPromptLength characters into block mPromptBlock; displayPrompt moves it on, and
 * the key, paste and drag handlers test against it. Return sends the current line through
 * interpretLine, showOutput and displayPrompt, and runLine does the same for a line passed in by a
 * caller. interpretLine as defined here executes nothing: it records the line, emits
 * commandExecuted and returns an empty text.
 */
#include "Interface/Console/QConsole.h"

#include "InterfaceCore/Console/ConsoleScript.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QConsole::QConsole(QWidget* parent, const QString& welcomeText)
    : QTextEdit(parent)
{
    // Light prompt and output colours need a dark page.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(30, 30, 30));
    colours.setColor(QPalette::Text, mPromptColor);
    setPalette(colours);
    document()->setUndoRedoEnabled(false);
    setTextColor(mPromptColor);
    resetConsole(welcomeText);
    // Measured after resetConsole, which sets the font that currentFont returns.
    setTabStopDistance(4 * QFontMetrics(currentFont()).horizontalAdvance(QLatin1Char('a')));
}

QConsole::~QConsole() = default;

// With display false the new prompt appears only at the next displayPrompt, though its length
// counts at once in currentLine and the edit region.
void QConsole::setPrompt(const QString& text, bool display)
{
    mPrompt = text;
    mPromptLength = text.length();
    if (display)
        displayPrompt();
}

void QConsole::displayPrompt()
{
    // Switching undo off makes Qt drop the undo history, so after it is switched on again below,
    // Undo cannot take away the prompt or older output.
    document()->setUndoRedoEnabled(false);
    setTextColor(mPromptColor);
    QTextCursor cursor = textCursor();
    // Goes in at the cursor, which should stand on an empty line; showOutput sees to that with its
    // closing newline and its move to the end.
    cursor.insertText(mPrompt);
    cursor.movePosition(QTextCursor::EndOfLine);
    setTextCursor(cursor);
    mPromptBlock = cursor.blockNumber();
    document()->setUndoRedoEnabled(true);
}

// Shows no prompt: call displayPrompt afterwards, which also sets the edit region anew.
void QConsole::resetConsole(const QString& welcomeText)
{
    clear();
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    setCurrentFont(font);
    append(welcomeText);
    append(QString());
    mHistoryIndex = 0;
    mHistory.clear();
}

// Reads the block the cursor is in and skips the prompt by length: with the prompt "> " the block
// "> load" gives "load".
QString QConsole::currentLine() const
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, mPromptLength);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void QConsole::replaceCurrentLine(const QString& text)
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, mPromptLength);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // Inserting over a selection replaces it, so the prompt in front stays and an empty text
    // clears the input.
    cursor.insertText(text);
}

QString QConsole::normalisePathSeparators(const QString& line) { return ConsoleScript::normalisePathSeparators(line); }

void QConsole::showOutput(const QString& output, int resultCode)
{
    // Set before append, which writes in the current colour; displayPrompt goes back to the
    // prompt's colour.
    setTextColor(resultCode != 0 ? mErrorColor : mOutputColor);
    QString text = output;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    append(text);
    moveCursor(QTextCursor::End);
}

// output may be null; otherwise it gets the text as interpretLine returned it, without the newline
// showOutput may add. The return value says whether the result code is 0.
bool QConsole::runLine(const QString& line, bool echo, bool showPrompt, QString* output)
{
    const QString converted = normalisePathSeparators(line);
    if (echo) {
        // A half-typed line is left standing, and the command is echoed at a new prompt below it.
        if (!currentLine().isEmpty()) {
            append(QString());
            displayPrompt();
        }
        textCursor().insertText(converted);
    }
    // Must start at 0: interpretLine as defined here ignores the pointer, and its lines count as
    // successful.
    int resultCode = 0;
    const QString result = interpretLine(converted, &resultCode);
    if (output)
        *output = result;
    showOutput(result, resultCode);
    if (showPrompt)
        displayPrompt();
    return resultCode == 0;
}

bool QConsole::isLineComplete(const QString&) const { return true; }

QString QConsole::interpretLine(const QString& line, int*)
{
    QString entry = line;
    // Keeps each history entry on one line by storing a newline as a backslash and an n.
    entry.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    mHistory.append(entry);
    // One past the newest entry, so that the next historyBack lands on it: with 3 entries, from 3
    // to 2.
    mHistoryIndex = mHistory.size();
    emit commandExecuted(entry);
    return QString();
}

bool QConsole::inEditRegion(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    const int block = cursor.blockNumber();
    // Blocks after the prompt's are editable from their start. In the prompt's own block, a prompt
    // of 2 characters puts position 1 outside and position 2 inside.
    return block > mPromptBlock || (block == mPromptBlock && cursor.positionInBlock() >= mPromptLength);
}

bool QConsole::cursorInEditRegion() const { return inEditRegion(textCursor().position()); }

// Without a selection both ends are the cursor position, so this also serves as the plain cursor
// test.
bool QConsole::selectionInEditRegion() const
{
    const QTextCursor cursor = textCursor();
    return inEditRegion(cursor.selectionStart()) && inEditRegion(cursor.selectionEnd());
}

bool QConsole::cursorAtEditStart() const
{
    const QTextCursor cursor = textCursor();
    return cursor.blockNumber() == mPromptBlock && cursor.positionInBlock() == mPromptLength;
}

void QConsole::cut()
{
    if (cursorInEditRegion())
        QTextEdit::cut();
    else
        QTextEdit::copy();
}

void QConsole::del()
{
    if (!cursorInEditRegion())
        return;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    else
        cursor.deleteChar();
}

void QConsole::handleReturn()
{
    const QString line = currentLine();
    // An incomplete line is not interpreted yet: a new line opens without a prompt.
    if (!isLineComplete(line)) {
        append(QString());
        moveCursor(QTextCursor::EndOfLine);
        return;
    }
    int resultCode = 0;
    const QString output = interpretLine(normalisePathSeparators(line), &resultCode);
    showOutput(output, resultCode);
    displayPrompt();
}

void QConsole::historyBack()
{
    if (mHistory.isEmpty())
        return;
    const QString line = currentLine();
    mHistoryIndex = std::min(mHistoryIndex, static_cast<int>(mHistory.size()));
    if (mHistoryIndex > 0)
        --mHistoryIndex;
    // Passes over entries equal to the line shown. With the history a, b, b and the index at 3,
    // the first press shows b and the second skips the other b and shows a.
    while (mHistoryIndex > 0 && mHistory.at(mHistoryIndex) == line)
        --mHistoryIndex;
    replaceCurrentLine(mHistory.at(mHistoryIndex));
}

void QConsole::historyForward()
{
    if (mHistory.isEmpty())
        return;
    const QString line = currentLine();
    const int size = mHistory.size();
    // Stops at the newest entry. Right after a command the index is already past the end, so this
    // shows the newest entry then too.
    mHistoryIndex = std::min(mHistoryIndex + 1, size - 1);
    while (mHistoryIndex < size - 1 && mHistory.at(mHistoryIndex) == line)
        ++mHistoryIndex;
    replaceCurrentLine(mHistory.at(mHistoryIndex));
}

void QConsole::keyPressEvent(QKeyEvent* event)
{
    const bool selected = textCursor().hasSelection();
    if (selected && event->modifiers() == Qt::ControlModifier) {
        if (event->matches(QKeySequence::Cut)) {
            event->accept();
            cut();
            return;
        }
        if (event->matches(QKeySequence::Copy)) {
            event->accept();
            copy();
            return;
        }
        // Other Ctrl shortcuts are left to QTextEdit; a paste among them still meets the check in
        // insertFromMimeData.
        QTextEdit::keyPressEvent(event);
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_C) {
        if (selectionInEditRegion())
            copy();
        else
            QTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape clears the line being typed (the prompt stays); on an empty
        // line it goes on to the window, which closes.
        if (currentLine().isEmpty()) {
            event->ignore();
            return;
        }
        replaceCurrentLine(QString());
        event->accept();
        return;
    case Qt::Key_Tab:
        event->accept();
        return;
    case Qt::Key_Backspace:
        // Swallowed right after the prompt, which it would otherwise eat into, and for a selection
        // reaching into older text.
        if (cursorAtEditStart() || !selectionInEditRegion())
            event->accept();
        else
            QTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Elsewhere Return is swallowed, so pressing it on an old line does not run that line
        // again.
        if (selectionInEditRegion())
            handleReturn();
        event->accept();
        return;
    case Qt::Key_Home: {
        const QTextCursor::MoveMode mode =
            (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::StartOfBlock, mode);
        // Home stops just after the prompt. Both moves use the same mode, so with Shift the
        // selection ends there as well.
        if (cursor.blockNumber() == mPromptBlock)
            cursor.movePosition(QTextCursor::Right, mode, mPromptLength);
        setTextCursor(cursor);
        event->accept();
        return;
    }
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        QTextEdit::keyPressEvent(event);
        return;
    case Qt::Key_Up:
        if (cursorInEditRegion())
            historyBack();
        event->accept();
        return;
    case Qt::Key_Down:
        if (cursorInEditRegion())
            historyForward();
        event->accept();
        return;
    default:
        // Typing while the cursor or selection is in older text first jumps to the end. That also
        // drops the selection, which the typed character would otherwise replace.
        if ((selected && !selectionInEditRegion()) || (!selected && !cursorInEditRegion()))
            moveCursor(QTextCursor::End);
        QTextEdit::keyPressEvent(event);
        return;
    }
}

void QConsole::mousePressEvent(QMouseEvent* event)
{
    // Taken before the click moves the cursor; dropEvent goes back to it.
    mSavedCursorPosition = textCursor().position();
    if (event->button() == Qt::MiddleButton) {
        // Copying comes first because setting the new cursor drops the selection. The paste then
        // goes in at the clicked place, if that is in the edit region.
        copy();
        setTextCursor(cursorForPosition(event->pos()));
        paste();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void QConsole::dragMoveEvent(QDragMoveEvent* event)
{
    const QTextCursor cursor = cursorForPosition(event->pos());
    // The answer covers the cursor's rectangle, so Qt need not ask again while the drag stays
    // inside it.
    if (inEditRegion(cursor.position()))
        event->accept(cursorRect(cursor));
    else
        event->ignore(cursorRect(cursor));
}

void QConsole::dropEvent(QDropEvent* event)
{
    if (!cursorInEditRegion()) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(mSavedCursorPosition);
        setTextCursor(cursor);
    }
    QTextEdit::dropEvent(event);
}

void QConsole::insertFromMimeData(const QMimeData* source)
{
    // Qt calls this for pastes and for drops, so one check covers both: outside the edit region
    // nothing is inserted.
    if (selectionInEditRegion())
        QTextEdit::insertFromMimeData(source);
}

void QConsole::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = new QMenu(this);
    // The receiver and slot are generic so that the helper takes members of both QTextEdit and
    // QConsole.
    const auto item = [menu](const QString& text, const QString& shortcut, auto receiver, auto slot) {
        QAction* action = menu->addAction(text, receiver, slot);
        action->setShortcut(QKeySequence(shortcut));
        return action;
    };
    item(tr("Undo"), tr("Ctrl+Z"), this, &QTextEdit::undo);
    item(tr("Redo"), tr("Ctrl+Y"), this, &QTextEdit::redo);
    menu->addSeparator();
    item(tr("Cut"), tr("Ctrl+X"), this, &QConsole::cut);
    item(tr("Copy"), tr("Ctrl+Ins"), this, &QTextEdit::copy);
    item(tr("Paste"), tr("Ctrl+V"), this, &QTextEdit::paste);
    item(tr("Delete"), tr("Del"), this, &QConsole::del);
    menu->addSeparator();
    item(tr("Select All"), tr("Ctrl+A"), this, &QTextEdit::selectAll);
    // Blocks until the menu closes, so the menu can be deleted right after.
    menu->exec(event->globalPos());
    delete menu;
}
