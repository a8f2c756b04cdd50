#pragma once
// A log file's text (UTF-8) in a read-only view of its own window. Only
// regular files named ".txt" or ".log" are shown: a path read from a
// project is never handed to another program.
#include <QDialog>

class QPlainTextEdit;

class LogViewDialog : public QDialog {
    Q_OBJECT
public:
    // Whether the path names an existing regular file (links followed) with
    // the suffix "txt" or "log" in any case.
    static bool isViewableLog(const QString& path);

    // The file's text; the window title is its name. Call only with a path
    // that isViewableLog accepts.
    explicit LogViewDialog(const QString& path, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return mText; }
    const QString& path() const { return mPath; }

private:
    QString mPath;
    // The find bar's text view takes this place once it is there.
    QPlainTextEdit* mText;
};
