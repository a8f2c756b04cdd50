/*
 * Shows the crash report form and either posts the dump with the newest log to the report service
 * or copies the dump to a file the user picks. Send disables the whole dialog, and the answer
 * arrives later in handleAnswer, which closes the dialog on success or enables it again for
 * another try. The dump file is deleted only after the server has confirmed it, so declining,
 * saving or failing leaves it on disk.
 */
#include "Interface/Shell/CrashReportDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "InterfaceCore/ApplicationInfo.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/UserPrompts.h"

// Replaces whatever path the configured server address has; its scheme, host and port stay.
const char* const CrashReportDialog::kReportPath = "/corvane-network/saveDump.php";

namespace {

// Base64 makes arbitrary bytes printable, but its +, / and = have a meaning in form data, so they
// are percent-encoded as well. The single byte "a" becomes "YQ==" and then "YQ%3D%3D".
QByteArray reportValue(const QByteArray& bytes) { return bytes.toBase64().toPercentEncoding(); }

// Serves dialogs whose setup names no prompts. The object is built at the first call and lives
// until the program exits, so the returned reference stays valid.
UserPrompts& quietCrashPrompts()
{
    static UserPrompts prompts;
    return prompts;
}

} // namespace

CrashReportDialog::CrashReportDialog(const Setup& setup, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mSetup(setup)
{
    setObjectName("CrashReportDialog");
    setWindowTitle(tr("%1 crash report").arg(QCoreApplication::applicationName()));
    auto* layout = new QVBoxLayout(this);
    auto* message =
        new QLabel(tr("%1 crashed, we are deeply sorry.\n").arg(QCoreApplication::applicationName()) +
                       tr("However, you can help us improve your software by clicking the send button below to send "
                          "us information about the crash. If you want, you can input your email to be contacted "
                          "for further investigation of the problem.\n") +
                       tr("The email will not be used for business or advertising purposes.\n") +
                       tr("The report holds the crash dump, the log file of this run, the program version, your "
                          "notes and your email if you give it; nothing else is sent.\n") +
                       tr("Alternatively, you can save the dump file and send it later to ") +
                       ApplicationInfo::kSupportEmail + ".\n",
                   this);
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setFont(QFont("Verdana", 10));
    layout->addWidget(message);
    layout->addStretch();
    layout->addWidget(new QLabel(tr("Your email:"), this));
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName("emailEdit");
    emailEdit->setPlaceholderText("name@example.com");
    // The pattern lists only capital letters; the case-insensitive flag is what admits small ones.
    emailEdit->setValidator(new QRegExpValidator(
        QRegExp("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b", Qt::CaseInsensitive, QRegExp::RegExp), emailEdit));
    layout->addWidget(emailEdit);
    layout->addWidget(new QLabel(tr("Additional Notes:"), this));
    notesEdit = new QTextEdit(this);
    notesEdit->setObjectName("notesEdit");
    notesEdit->setPlaceholderText(tr("The software crashed while..."));
    layout->addWidget(notesEdit);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* noThanks = new QPushButton(tr("No Thanks"), this);
    noThanks->setObjectName("noThanksButton");
    sendButton = new QPushButton(tr("Send"), this);
    sendButton->setObjectName("sendButton");
    auto* save = new QPushButton(tr("Save dump"), this);
    save->setObjectName("saveDumpButton");
    buttons->addWidget(noThanks);
    buttons->addWidget(sendButton);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // Nothing is sent without a service, nor in the clear beyond this machine.
    const bool canSend = !mSetup.server.isEmpty() && NetworkMessageManager::isAllowedEndpoint(mSetup.server);
    sendButton->setEnabled(canSend);
    if (!canSend)
        sendButton->setToolTip(tr("No crash-report service is set up."));

    connect(noThanks, &QPushButton::clicked, this, &QDialog::reject);
    // Slots run in the order they were connected: the dialog is disabled first, then the report is
    // sent. That blocks a second click, as well as edits and the other buttons, while the request
    // is under way.
    connect(sendButton, &QPushButton::clicked, this, [this] { setEnabled(false); });
    connect(sendButton, &QPushButton::clicked, this, &CrashReportDialog::sendCrashReport);
    connect(save, &QPushButton::clicked, this, &CrashReportDialog::saveToFile);
    // The timer belongs to the dialog, so it never fires on a destroyed one. It closes the dialog
    // as No Thanks does, and the dump stays.
    if (mSetup.autoCloseMs > 0)
        QTimer::singleShot(mSetup.autoCloseMs, this, &QDialog::reject);
}

CrashReportDialog::~CrashReportDialog() = default;

UserPrompts& CrashReportDialog::prompts() const { return mSetup.prompts ? *mSetup.prompts : quietCrashPrompts(); }

void CrashReportDialog::showEvent(QShowEvent* event)
{
    // Runs before the dialog appears, so that a progress display left over from the interrupted
    // work is ended first.
    if (mSetup.progress)
        mSetup.progress->finish();
    QDialog::showEvent(event);
}

// Builds the body of the POST. Each value goes through reportValue, so an & or = typed in the
// notes cannot start a new field. The version is the application's name and version joined by a
// space, so both must be set on QCoreApplication beforehand.
QByteArray CrashReportDialog::reportForm(const QByteArray& dump, const QString& email, const QString& notes,
                                         const QByteArray& log)
{
    const QString version =
        QString("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    return "potato=" + reportValue(dump) + "&email=" + reportValue(email.toUtf8()) +
           "&notes=" + reportValue(notes.toUtf8()) + "&log=" + reportValue(log) +
           "&version=" + reportValue(version.toUtf8()) + "&doge=" + reportValue(ApplicationInfo::kCrashReportToken);
}

// Gathers everything before it touches the network: a missing or unreadable dump or log is logged
// and closes the dialog as rejected, with nothing sent and the dump left in place.
void CrashReportDialog::sendCrashReport()
{
    sendButton->setText(tr("Sending..."));
    QFile dump(mSetup.dumpPath);
    if (!dump.exists()) {
        VeskCore::logLine("Unable to save the dump file for crash report");
        reject();
        return;
    }
    if (!dump.open(QIODevice::ReadOnly)) {
        VeskCore::logLine("Unable to open the dump file for crash report");
        reject();
        return;
    }
    // QDir::Time sorts the latest modified first, so front is the newest log. Of two files written
    // at 10:00 and 10:05, the one from 10:05 is sent.
    const QFileInfoList logs = QDir(mSetup.logFolder).entryInfoList({"*.txt"}, QDir::Files, QDir::Time);
    QFile log(logs.isEmpty() ? QString() : logs.front().absoluteFilePath());
    if (logs.isEmpty() || !log.open(QIODevice::ReadOnly)) {
        VeskCore::logLine("Unable to open the log file for crash report");
        reject();
        return;
    }
    const QByteArray form = reportForm(dump.readAll(), emailEdit->text(), notesEdit->toPlainText(), log.readAll());

    QUrl url(mSetup.server);
    url.setPath(kReportPath);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("User-Agent", ApplicationInfo::kName);
    // Created at the first send and kept for retries. Connecting on every send would make
    // handleAnswer run twice for the second reply.
    if (!mNetwork) {
        mNetwork = new QNetworkAccessManager(this);
        connect(mNetwork, &QNetworkAccessManager::finished, this, &CrashReportDialog::handleAnswer);
    }
    mNetwork->post(request, form);
}

// Receives the reply of each post, failed ones included, and undoes the disabling done by the Send
// click.
void CrashReportDialog::handleAnswer(QNetworkReply* reply)
{
    // The reply is still emitting its signal's work here, so it is deleted later from the event
    // loop; it stays readable to the end of this method.
    reply->deleteLater();
    sendButton->setText(tr("Send"));
    setEnabled(true);
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray answer = reply->readAll();
        VeskCore::logLine("Server answered: ", answer.toStdString());
        // The whole body must be exactly these two bytes; even a trailing line break counts as a
        // failure. Only this match removes the dump.
        if (answer == "OK") {
            QFile::remove(mSetup.dumpPath);
            accept();
            return;
        }
    }
    // Reached by a network error and by any other answer. The dump, email and notes are untouched,
    // so pressing Send again repeats the full report.
    prompts().askQuestion(tr("Failed to send dump"),
                          tr("Unable to send the dump to the server, please try again in a moment."),
                          QMessageBox::Ok, UserPrompts::Box::Information);
    VeskCore::logLine("Dump sending failed: ", reply->errorString().toStdString());
}

// Leaves the dialog open whatever the outcome and copies rather than moves the dump, so the user
// can still send it afterwards. An empty target means the user cancelled.
void CrashReportDialog::saveToFile()
{
    const QString target = prompts().chooseSaveFile(tr("Select a file"), QString(), tr("Dump file ( *.dmp )"));
    if (target.isEmpty())
        return;
    QFile dump(mSetup.dumpPath);
    if (!dump.exists()) {
        VeskCore::logLine("Unable to save the dump file for crash report");
        return;
    }
    if (!dump.open(QIODevice::ReadOnly)) {
        VeskCore::logLine("Unable to open the dump file for crash report");
        return;
    }
    // Opening only tested that the dump can be read; the copy below works from the path and opens
    // the file itself.
    dump.close();
    if (!QFile::copy(mSetup.dumpPath, target))
        prompts().askQuestion(tr("Failed to send dump"),
                              tr("Unable to save the dump file, please be sure to have the permissions necessary to "
                                 "save in the specified path and try again."),
                              QMessageBox::Ok, UserPrompts::Box::Information);
}

// Returns the start of the dump as text, at most 65536 bytes, which bounds the memory used for a
// large file; a 100000-byte dump loses its last 34464 bytes. An unreadable file gives an empty
// string, and bytes that are not valid UTF-8 come out as replacement characters.
QString CrashReportDialog::readDump(const QString& dumpPath)
{
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(65536));
}
