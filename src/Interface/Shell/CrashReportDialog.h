#pragma once
// The report of a crash: an apology, the user's e-mail address and notes,
// and three ways out: "Send" posts the dump, the crashed run's log (the
// newest "*.txt" of the log folder), the e-mail, the notes and the program
// version to the crash-report service; "Save dump" copies the dump to a
// file of the user's choice; "No Thanks" closes. The service's address is
// the setting Network/CrashReportServer (scheme, host and port; the path is
// fixed): HTTPS, or plain HTTP to a loopback address only; without one,
// Send is disabled. The report mode of the program shows it from a fresh
// process image; an exception in the event dispatch shows it in-process.
#include <QDialog>
#include <QString>

class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextEdit;
class UserPrompts;

namespace VeskCore {
class ProgressBar;
}

class CrashReportDialog : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        QString dumpPath;
        QString logFolder;
        // Network/CrashReportServer; empty disables Send.
        QString server;
        // Message boxes and the save dialog; the quiet prompts when null.
        UserPrompts* prompts = nullptr;
        // Finished when the dialog shows, so that it does not cover it.
        VeskCore::ProgressBar* progress = nullptr;
        // Closes itself after this many milliseconds when positive (tests).
        int autoCloseMs = 0;
    };

    explicit CrashReportDialog(const Setup& setup, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CrashReportDialog() override;

    QSize sizeHint() const override { return QSize(500, 400); }

    // The path of the service's form below the server.
    static const char* const kReportPath;
    // The form sent for the dump and log bytes and the texts: each value in
    // Base64, percent-encoded.
    static QByteArray reportForm(const QByteArray& dump, const QString& email, const QString& notes,
                                 const QByteArray& log);

    // The dump's text, at most its first 64 KiB; empty when it cannot be read.
    static QString readDump(const QString& dumpPath);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void sendCrashReport();
    void saveToFile();

private:
    void handleAnswer(QNetworkReply* reply);
    UserPrompts& prompts() const;

    Setup mSetup;
    QLineEdit* emailEdit;
    QTextEdit* notesEdit;
    QPushButton* sendButton;
    QNetworkAccessManager* mNetwork = nullptr;
};
