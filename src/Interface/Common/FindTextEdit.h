#pragma once
// A text view with a find bar underneath, hidden until Ctrl+F: every match
// of the search text is highlighted at once, Return and Shift+Return (or the
// arrows) step the text cursor through them with wrap-around, with "Match
// case" and "Match whole words" toggles and a match count. The owner fills
// and configures the text edit; the highlights follow the last search, not
// later changes of the text.
#include <QList>
#include <QTextEdit>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class FindTextEdit : public QWidget {
    Q_OBJECT
public:
    explicit FindTextEdit(QWidget* parent = nullptr);

    QTextEdit* textEdit() const { return mTextEdit; }

public slots:
    void find(const QString& string);
    void openFindTool();
    void closeFindTool();
    void moveCursorToPreviousMatch();
    void moveCursorToNextMatch();

private:
    QTextEdit* mTextEdit;
    QWidget* mFindBar;
    QLineEdit* mSearchEdit;
    QPushButton* mMatchCaseButton;
    QPushButton* mMatchWholeWordsButton;
    QLabel* mStatusLabel;
    QPushButton* mNextButton;
    QPushButton* mPreviousButton;
    QPushButton* mCloseButton;
    QList<QTextEdit::ExtraSelection> mMatches;
    int mCurrentMatch = -1;
};
