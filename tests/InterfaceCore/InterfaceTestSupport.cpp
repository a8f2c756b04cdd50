#include "InterfaceCore/InterfaceTestSupport.h"

#include <fstream>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QTcpSocket>
#include <QFile>
#include <QProcess>

#include "Workspace/WorkspaceAsyncLoader.h"
#include "support/TestPaths.h"
#include "Workspace/WorkspaceSerializer.h"

namespace InterfaceTest {

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Widgets without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_InterfaceCore";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

HttpStub::HttpStub(QByteArray response) : mResponse(std::move(response))
{
    mServer.listen(QHostAddress::LocalHost, 0);
    connect(&mServer, &QTcpServer::newConnection, this, [this] {
        QTcpSocket* socket = mServer.nextPendingConnection();
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            const int end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            int length = 0;
            for (const QByteArray& line : request->left(end).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toInt();
            if (request->size() < end + 4 + length)
                return;
            mBody = request->mid(end + 4, length);
            mHeaders = request->left(end);
            ++mRequests;
            request->clear();
            if (!mResponse.isEmpty()) {
                socket->write(mResponse);
                socket->disconnectFromHost();
            }
        });
    });
}

std::string HttpStub::url() const
{
    return "http://127.0.0.1:" + std::to_string(mServer.serverPort()) + "/net/message.php";
}

QByteArray httpOk(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QString shippedPresets()
{
    return QDir(QString::fromUtf8(VESK_TEST_SOURCE_DIR)).absoluteFilePath("../presets");
}

void touch(const QString& path)
{
    std::ofstream(path.toStdString()) << "x";
}

bool taggedPhoto(const char* fixture, const QString& path, const QStringList& tags)
{
    const QString from = QString::fromStdString(std::string(VESK_TEST_DATA_DIR) + "/exif/" + fixture);
    QFile::remove(path);
    if (!QFile::copy(from, path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (tags.isEmpty())
        return true;
    QProcess exiftool;
    exiftool.start("exiftool", QStringList{"-q", "-overwrite_original"} + tags + QStringList{path});
    return exiftool.waitForFinished(30000) && exiftool.exitStatus() == QProcess::NormalExit && exiftool.exitCode() == 0;
}

LogRecorder::LogRecorder()
{
    VeskCore::Logger::instance().addListener(this, 0);
}

LogRecorder::~LogRecorder()
{
    VeskCore::Logger::instance().removeListener(this);
}

void LogRecorder::write(const char* text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            mLines.push_back(mCurrent);
            mCurrent.clear();
        } else {
            mCurrent += *p;
        }
    }
}

std::vector<std::string> LogRecorder::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

bool LogRecorder::contains(const std::string& line) const
{
    for (const std::string& l : lines())
        if (l.find(line) != std::string::npos)
            return true;
    return false;
}

std::string projectSummary(const QString& path)
{
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(path, false);
    const bool loaded = loader.load(stream);
    delete stream;
    if (!loaded || !loader.serializer())
        return "unreadable";
    WorkspaceSerializer& project = *loader.serializer();
    int oriented = 0;
    for (const auto& c : project.cameras())
        oriented += c->getCamera() && c->getCamera()->isOriented() ? 1 : 0;
    return std::string(oriented >= 20 ? "20+" : std::to_string(oriented)) + "/" +
           std::to_string(project.cameras().size()) + " " + std::to_string(project.pointClouds().size()) + " " +
           std::to_string(project.stereoPointClouds().size()) + " " + std::to_string(project.stereoMeshes().size()) +
           " " + std::to_string(project.stereoTexturedMeshes().size());
}

void writeBatchXml(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::ofstream out(path.toStdString());
    out << "<?xml version=\"1.0\"?>\n<Settings>\n <Category name=\"Batch\">\n";
    for (const auto& e : entries)
        out << "  <Entry key=\"" << e.first << "\" value=\"" << e.second << "\"/>\n";
    out << " </Category>\n</Settings>\n";
}

} // namespace InterfaceTest
