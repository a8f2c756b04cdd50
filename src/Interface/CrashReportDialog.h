#pragma once
// What the user sees after a crash: where the dump was saved and what it
// holds. The report mode of the program shows it from a fresh process
// image; an exception in the event dispatch shows it in-process.
#include <QDialog>

class QPlainTextEdit;

class CrashReportDialog : public QDialog {
    Q_OBJECT
public:
    // Closes itself after autoCloseMs when positive (tests).
    explicit CrashReportDialog(const QString& dumpPath, int autoCloseMs = 0, QWidget* parent = nullptr);
    ~CrashReportDialog() override;

    // The dump's text, at most its first 64 KiB; empty when it cannot be read.
    static QString readDump(const QString& dumpPath);
};
