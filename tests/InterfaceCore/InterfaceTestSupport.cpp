#include "InterfaceCore/InterfaceTestSupport.h"

#include <fstream>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTcpSocket>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/TestPaths.h"
#include "support/ThreadPoolDrain.h"

#include <gtest/gtest.h>

namespace InterfaceTest {

void ensureApplication()
{
    VeskTest::drainThreadPoolAfterEachTest();
    if (QCoreApplication::instance())
        return;
    // Widgets without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program: the camera map's WebEngine shares OpenGL contexts,
    // which is asked before the application exists. Its sandbox does not
    // start as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    static int argc = 1;
    static char name[] = "test_InterfaceCore";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool GateProgress::waitUntilReached(std::chrono::seconds limit)
{
    std::unique_lock<std::mutex> lock(mGateMutex);
    return mCondition.wait_for(lock, limit, [this] { return mReached; });
}

bool GateProgress::reached() const
{
    std::lock_guard<std::mutex> lock(mGateMutex);
    return mReached;
}

void GateProgress::release()
{
    std::lock_guard<std::mutex> lock(mGateMutex);
    mReleased = true;
    mCondition.notify_all();
}

std::string GateProgress::firstUpdate() const
{
    std::lock_guard<std::mutex> lock(mGateMutex);
    return mFirst;
}

void GateProgress::gate(const std::string& call)
{
    std::unique_lock<std::mutex> lock(mGateMutex);
    if (!mReached) {
        mReached = true;
        mFirst = call;
        mCondition.notify_all();
    }
    mCondition.wait(lock, [this] { return mReleased; });
}

void buildRingProject(WorkspaceDocument& document, const SettingsQt& settings, bool truthElements,
                      std::size_t cameraCount)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    ASSERT_GT(object.triangles.cols(), 0);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    ASSERT_LE(cameraCount, cameras.size());
    cameras.resize(cameraCount);
    // True depth maps at the photographs' size tell which cameras see a
    // sparse point (a scale of 0.25 would render them four times finer).
    const float scale = 1.0f;
    const std::vector<Eigen::MatrixXf> depths = StereoTest::renderTruthDepths(scene, scale, all);
    StereoTest::SparseSeedOptions options;
    options.surfaceSamples = 20000;
    options.maxPoints = 2000;
    VeskTest::SyntheticRandom random(37);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, depths, scale, StereoTest::sceneBox(object, 0.1), options, random);
    // The photographs' caches go to the settings' temporary folder.
    const std::string temp =
        settings.contains("Workspace", "TempPath") ? settings.getString("Workspace", "TempPath") : std::string();
    for (const auto& camera : cameras)
        addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, temp)));
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(seed.cloud)));
    if (!truthElements)
        return;
    Eigen::VectorXi triangles(3 * object.triangles.cols());
    for (Eigen::Index k = 0; k < object.triangles.cols(); ++k)
        triangles.segment<3>(3 * k) = object.triangles.col(k);
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh(
        object.vertices, VeskBramor::StereoMesh::toIndices(triangles), cameras, &settings, true, true, false, true));
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> dense(
        new VeskBramor::StereoPointCloud(*mesh, &settings, true));
    addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(dense)));
    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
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
            const QList<QByteArray> requestLine = mHeaders.left(mHeaders.indexOf('\r')).split(' ');
            const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
            mPaths.append(path);
            mLog.append(request->left(end + 4 + length));
            ++mRequests;
            request->clear();
            const QByteArray response = mRoutes.contains(path) ? mRoutes.value(path) : mResponse;
            if (!response.isEmpty()) {
                socket->write(response);
                socket->disconnectFromHost();
            }
        });
    });
}

std::string HttpStub::url() const
{
    return "http://127.0.0.1:" + std::to_string(mServer.serverPort()) + "/net/message.php";
}

std::string HttpStub::urlOf(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(mServer.serverPort()) + path;
}

QByteArray httpOk(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

RecordingLauncher::~RecordingLauncher()
{
    for (const QString& program : started)
        QDir(QFileInfo(program).absolutePath()).removeRecursively();
}

std::function<bool(const QString&)> RecordingLauncher::launcher()
{
    return [this](const QString& program) {
        started << program;
        return true;
    };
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
    // The photographs the file carries are read into a folder of the call's.
    QTemporaryDir photos;
    ApplicationContext context;
    context.setTempPath(photos.path().toStdString() + "/");
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(path, false, context);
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

QString copyFirstPhotos(const QString& images, const QString& root, const QString& folder, int count)
{
    const QDir source(images), target(root);
    if (!target.mkpath(folder))
        return QString();
    for (const QString& name : source.entryList({"*.jpg"}, QDir::Files, QDir::Name).mid(0, count))
        if (!QFile::copy(source.absoluteFilePath(name), target.absoluteFilePath(folder + "/" + name)))
            return QString();
    return target.absoluteFilePath(folder);
}

} // namespace InterfaceTest
