// The crash report against a report service stub on 127.0.0.1: the request
// byte for byte (Base64 values percent-encoded, so a "+" survives), the
// answers and their message boxes, saving the dump, and Send disabled
// without an allowed service.
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Interface/Shell/CrashReportDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/UserPrompts.h"
#include "support/ConditionWait.h"

namespace {

// One HTTP request per connection, answered with the set body (status 200),
// or the connection closed without an answer.
class ReportServiceStub {
public:
    // A request may arrive in several pieces, so each connection keeps its own buffer, and every
    // readyRead appends to it and returns until the head and the whole body are there. Only then
    // is the request recorded and answered.
    ReportServiceStub()
    {
        // Port 0 lets the system pick a free port, which address() reads back, so the tests depend
        // on no fixed port.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            auto buffer = std::make_shared<QByteArray>();
            // The socket is also the context object, so the lambda goes with it, and the shared
            // buffer lives as long as the lambda holding it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // Stays 0 when the head names no length, which makes such a request complete at
                // its blank line.
                int length = 0;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() takes off: "Content-Length: 42\r" gives " 42\r" after the 15
                // characters of the name, then 42.
                for (const QByteArray& line : head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toInt();
                // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a length of
                // 20, nothing is recorded before 124 bytes are in.
                if (buffer->size() < end + 4 + length)
                    return;
                // Recorded before the answer is chosen, so a request that gets no answer is kept
                // too.
                heads << head;
                bodies << buffer->mid(end + 4, length);
                buffer->clear();
                // Null, not merely empty, means no answer: an empty but non-null text would still
                // go out as a 200 with Content-Length 0.
                if (answer.isNull()) {
                    socket->abort();
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
                socket->disconnectFromHost();
            });
        });
    }
    QString address() const { return QString("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QByteArray answer = "OK";
    // Filled in pairs: the same index in both lists is the same request.
    QList<QByteArray> heads, bodies;
};

struct CrashFolders {
    CrashFolders()
    {
        QDir(dir.path()).mkdir("Log");
        dump = QDir(dir.path()).absoluteFilePath("OvtCorvaneCrashDump.dmp");
        QFile file(dump);
        file.open(QIODevice::WriteOnly);
        // The literal is split because a hex escape takes in every hex digit after it, so "ab"
        // written directly behind \xff would become part of that escape.
        file.write("\xfb\xef\xbe\xff\xff\xff" "ab");
        // The newest by time is the crashed run's, whatever the names say.
        QFile newest(QDir(dir.path()).absoluteFilePath("Log/Log_2024_01_01_10_00_00.txt"));
        newest.open(QIODevice::WriteOnly);
        newest.write("log line\n");
        QFile older(QDir(dir.path()).absoluteFilePath("Log/Log_2024_01_02_10_00_00.txt"));
        older.open(QIODevice::WriteOnly);
        older.write("older run\n");
        older.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    }
    CrashReportDialog::Setup setup(const QString& server, UserPrompts* prompts) const
    {
        CrashReportDialog::Setup s;
        s.dumpPath = dump;
        s.logFolder = QDir(dir.path()).absoluteFilePath("Log");
        s.server = server;
        s.prompts = prompts;
        return s;
    }
    QTemporaryDir dir;
    QString dump;
};

} // namespace

TEST(CrashReportDialog, SendsTheFormByteForByteAndTheAnswersDecide)
{
    InterfaceTest::ensureApplication();
    // Name and version are set before the dialog exists. They come back in the request as the
    // version field, "Ovt Corvane 3.100" in Base64, and the name in the User-Agent header.
    QCoreApplication::setApplicationName("Ovt Corvane");
    QCoreApplication::setApplicationVersion("3.100");
    ReportServiceStub stub;
    ASSERT_TRUE(stub.server.isListening());
    CrashFolders folders;
    RecordingPrompts prompts;
    CrashReportDialog dialog(folders.setup(stub.address(), &prompts));
    auto* send = dialog.findChild<QPushButton*>("sendButton");
    ASSERT_TRUE(send && send->isEnabled());
    // The last two bytes are one accented letter in UTF-8. The expected notes value holds exactly
    // these bytes, so another text encoding in the dialog would fail the comparison.
    dialog.findChild<QTextEdit*>("notesEdit")->setPlainText(QString::fromUtf8("Crashed while saving: +/ \xc3\xa9"));
    // The picture is written only when the variable names a folder; no check depends on it.
    if (!qEnvironmentVariable("VESK_SCREENSHOTS").isEmpty()) {
        dialog.show();
        QTest::qWaitForWindowExposed(&dialog);
        dialog.grab().save(QDir(qEnvironmentVariable("VESK_SCREENSHOTS")).filePath("crash-report-dialog.png"));
    }

    // An answer other than exactly "OK": the failure box, the dump stays.
    stub.answer = "OK\n";
    InterfaceTest::LogRecorder log;
    send->click();
    // The stub runs on this same thread, so no answer can arrive before the event loop turns. The
    // busy state can therefore be checked right after the click without a race.
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_EQ(send->text(), "Sending...");
    // Turning the event loop drives both the dialog's request and the stub. The dialog being
    // enabled again marks the end of a failed attempt.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isEnabled(); }));
    ASSERT_EQ(stub.bodies.size(), 1);
    // The dump's bytes FB EF BE become "++++", FF FF FF become "////" and "ab" becomes "YWI=", so
    // this dump yields all three characters that need percent-encoding: + as %2B, / as %2F and =
    // as %3D. The whole body is compared, so the order of the fields counts as well, and the
    // unfilled e-mail is sent as an empty field.
    const QByteArray expected = "potato=%2B%2B%2B%2B%2F%2F%2F%2FYWI%3D&email=&notes=Q3Jhc2hlZCB3aGlsZSBzYXZpbmc6ICsvIMOp"
                                "&log=bG9nIGxpbmUK&version=T3Z0IENvcnZhbmUgMy4xMDA%3D&doge=VmVza0R1bXA%3D";
    EXPECT_EQ(stub.bodies[0].toStdString(), expected.toStdString());
    const QByteArray head = stub.heads[0];
    EXPECT_TRUE(head.startsWith("POST /corvane-network/saveDump.php HTTP/1.1\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nContent-Type: application/x-www-form-urlencoded")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Ovt Corvane")) << head.toStdString();
    // What a form decoder on the server gets back: the dump's bytes.
    const QByteArray potato = stub.bodies[0].split('&').front().mid(7);
    // The 7 characters skipped above are "potato=". The percent-encoding was put on last, so it
    // comes off first.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromPercentEncoding(potato)), "\xfb\xef\xbe\xff\xff\xff" "ab");
    EXPECT_EQ(send->text(), "Send");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question Failed to send dump"});
    EXPECT_TRUE(log.contains("Server answered: OK"));
    EXPECT_TRUE(QFile::exists(folders.dump));
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);

    // No answer at all (a network error; Qt posts once more): the box and
    // the error in the log.
    stub.answer = QByteArray();
    // The number of requests is not checked here, since the repeated post may add more than one
    // body to the stub's list.
    send->click();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isEnabled(); }));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question Failed to send dump"});
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("Dump sending failed: Connection closed") != std::string::npos;
    EXPECT_TRUE(logged);

    // Sent again: "OK" removes the dump and ends the dialog.
    stub.answer = "OK";
    dialog.findChild<QLineEdit*>("emailEdit")->setText("user@example.org");
    send->click();
    // Success is awaited through the dialog's result, not through its being enabled again as after
    // the failures.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.result() == QDialog::Accepted; }));
    // The last body is taken because the unanswered attempt makes a fixed index unreliable. The
    // "&" on both sides ensures that the field's whole value is matched, with both padding signs
    // encoded.
    EXPECT_TRUE(stub.bodies.back().contains("&email=dXNlckBleGFtcGxlLm9yZw%3D%3D&"));
    EXPECT_FALSE(QFile::exists(folders.dump));
}

TEST(CrashReportDialog, MissingFilesSavingAndNoService)
{
    InterfaceTest::ensureApplication();
    // Send only to an allowed service.
    for (const QString& server : {QString(), QString("http://reports.example"), QString("ftp://127.0.0.1")}) {
        CrashFolders folders;
        CrashReportDialog dialog(folders.setup(server, nullptr));
        EXPECT_FALSE(dialog.findChild<QPushButton*>("sendButton")->isEnabled()) << server.toStdString();
        EXPECT_TRUE(dialog.findChild<QPushButton*>("saveDumpButton")->isEnabled());
    }
    CrashFolders allowed;
    // The temporary dialog lives until the end of the full expression, so the button found in it
    // is still valid when isEnabled() is called.
    EXPECT_TRUE(CrashReportDialog(allowed.setup("https://reports.example", nullptr))
                    .findChild<QPushButton*>("sendButton")
                    ->isEnabled());
    EXPECT_EQ(CrashReportDialog(allowed.setup("", nullptr)).sizeHint(), QSize(500, 400));

    // Without a dump, Send ends the dialog and says why in the log.
    {
        ReportServiceStub stub;
        CrashFolders folders;
        QFile::remove(folders.dump);
        CrashReportDialog dialog(folders.setup(stub.address(), nullptr));
        InterfaceTest::LogRecorder log;
        // Nothing waits for events after this click: the missing dump has to be noticed, and the
        // log line written, within the click itself.
        dialog.findChild<QPushButton*>("sendButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(log.contains("Unable to save the dump file for crash report"));
        EXPECT_TRUE(stub.bodies.isEmpty());
    }
    // Without a log file the same.
    {
        ReportServiceStub stub;
        CrashFolders folders;
        // Both logs go but the folder stays, so the case is an empty log folder beside a dump that
        // exists.
        for (const QString& name : QDir(folders.dir.path() + "/Log").entryList(QDir::Files))
            QFile::remove(folders.dir.path() + "/Log/" + name);
        CrashReportDialog dialog(folders.setup(stub.address(), nullptr));
        InterfaceTest::LogRecorder log;
        dialog.findChild<QPushButton*>("sendButton")->click();
        EXPECT_TRUE(log.contains("Unable to open the log file for crash report"));
    }

    // Save dump: a copy at the chosen place; an existing file is not
    // replaced and the save failure box shows; the dialog stays open.
    CrashFolders folders;
    RecordingPrompts prompts;
    CrashReportDialog dialog(folders.setup("", &prompts));
    const QString target = QDir(folders.dir.path()).absoluteFilePath("saved.dmp");
    // Queues the answer for the next file box; each entry serves one click on Save dump.
    prompts.files.push_back({target});
    dialog.findChild<QPushButton*>("saveDumpButton")->click();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "\xfb\xef\xbe\xff\xff\xff" "ab");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"savefile Select a file"});
    // The first save has created this file, so choosing it again makes the copy fail, and the
    // failure box follows the file box.
    prompts.files.push_back({target});
    dialog.findChild<QPushButton*>("saveDumpButton")->click();
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"savefile Select a file", "question Failed to send dump"}));
    // No answer is queued now, which the prompts treat as a cancelled box: only the file box is
    // recorded and no failure is reported.
    dialog.findChild<QPushButton*>("saveDumpButton")->click(); // cancelled
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"savefile Select a file"});
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(QFile::exists(folders.dump));
}
