#pragma once
// A QTextEdit as a line console: a prompt, an editable region from the end
// of the prompt to the end of the text, a history of entered lines, keys
// and mouse actions that leave the text above the prompt alone, and one
// virtual that interprets an entered line. Knows nothing of the language
// behind it.
#include <QColor>
#include <QStringList>
#include <QTextEdit>

class QConsole : public QTextEdit {
    Q_OBJECT
public:
    QConsole(QWidget* parent, const QString& welcomeText);
    ~QConsole() override;

    void setPrompt(const QString& text, bool display);
    // Clears text and history and shows the welcome text; the prompt stays.
    void resetConsole(const QString& welcomeText);
    QString currentLine() const;
    void replaceCurrentLine(const QString& text);
    // Runs a line as if entered; true when its result code is 0.
    bool runLine(const QString& line, bool echo, bool showPrompt, QString* output = nullptr);

    const QStringList& history() const { return mHistory; }
    int promptBlock() const { return mPromptBlock; }

    // A line naming a drive path ("D:\dir") has every backslash turned into
    // a slash.
    static QString normalisePathSeparators(const QString& line);

signals:
    void commandExecuted(QString command);

public slots:
    void cut();
    void del();
    void displayPrompt();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

    virtual bool isLineComplete(const QString& line) const;
    // Enters the line into the history; a subclass interprets it and calls
    // this for each line that is to be remembered. The output is appended
    // after the line; a result code other than 0 shows it in the error
    // colour.
    virtual QString interpretLine(const QString& line, int* resultCode);

    bool cursorInEditRegion() const;
    bool selectionInEditRegion() const;
    bool cursorAtEditStart() const;

private:
    bool inEditRegion(int position) const;
    void handleReturn();
    void showOutput(const QString& output, int resultCode);
    void historyBack();
    void historyForward();

    QColor mPromptColor = Qt::lightGray;
    QColor mErrorColor = Qt::red;
    QColor mOutputColor = Qt::white;
    int mSavedCursorPosition = 0;
    int mPromptLength = 0;
    QString mPrompt;
    QStringList mHistory;
    int mHistoryIndex = 0;
    int mPromptBlock = 0;
};
