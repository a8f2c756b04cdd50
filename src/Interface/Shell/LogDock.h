#pragma once
// The "Log" dock: all the text the program logs, shown live and in
// the order received whatever thread logged it; the view's context menu
// opens the run's log file, saves the shown text and clears the view.
#include <QDockWidget>

class QMenu;
class QPoint;
class QTextEdit;
class UserPrompts;

class LogDock : public QDockWidget {
    Q_OBJECT
public:
    // Questions and the save dialog go through the prompts (not owned).
    LogDock(UserPrompts& prompts, QWidget* parent = nullptr);

    QTextEdit* textEdit() const { return mText; }
    // The context menu of the view (the edit's standard entries, then Open
    // Log, Save to File... and Clear); the caller owns it.
    QMenu* createContextMenu(const QPoint& position);

public slots:
    // From any thread: the text is appended later on the GUI thread, as
    // received (no line break added).
    void messageLogged(QString message);

protected slots:
    void logMessage(QString message);
    void openLog();
    void saveLogToFile();
    void clearLogTriggered();
    void textEditContextMenuRequested(const QPoint& position);

private:
    UserPrompts& mPrompts;
    QTextEdit* mText;
};
