// The online clients against a local HTTP stub: the exact requests they
// send, the answers they accept and the ones they report as failures, the
// sign-in's state and PKCE checks, and the upload package's archive.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Online/OAuthLogin.h"
#include "InterfaceCore/Online/OnlineReply.h"
#include "InterfaceCore/Online/SketchfabPackaging.h"
#include "InterfaceCore/Online/SketchfabUploader.h"
#include "InterfaceCore/Online/YoutubeUploader.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "support/ConditionWait.h"
#include "support/TempFolder.h"

namespace {

using InterfaceTest::HttpStub;
using InterfaceTest::httpOk;
using VeskTest::TempFolder;

const char* const kApiKey = "0123456789abcdef0123456789abcdef";

QByteArray httpStatus(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Error\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QString base(const HttpStub& stub)
{
    return QString::fromStdString(stub.urlOf(""));
}

// The request's body, after its head.
QByteArray bodyOf(const QByteArray& request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

struct OnlineFixture : ::testing::Test {
    OnlineFixture() : folder("online"), settings(false, true), context(&settings, &progress, &prompts)
    {
        InterfaceTest::ensureApplication();
        QCoreApplication::setApplicationName("Ovt Corvane");
        context.setTempPath(folder.dir().string() + "/");
        settings.setValue("Sketchfab", "APIkey", kApiKey);
        settings.setValue("Sketchfab", "WebUrl", "https://models.example");
    }

    std::string file(const std::string& name, const std::string& bytes) { return folder.write(name, bytes); }

    TempFolder folder;
    SettingsQt settings;
    InterfaceTest::ProgressRecorder progress;
    RecordingPrompts prompts;
    ApplicationContext context;
    InterfaceTest::LogRecorder log;
};

// An uploader without parent that tells when its processing wait ended.
struct Upload {
    explicit Upload(ApplicationContext& context) : uploader(new SketchfabUploader(context))
    {
        uploader->setPollTiming(1, 5000);
        QObject::connect(uploader, &SketchfabUploader::processingFinished, uploader,
                         [this](bool ok) { processed = ok ? 1 : 0; }, Qt::DirectConnection);
    }
    ~Upload() { delete uploader.data(); }
    // Until the uploader has released itself.
    bool waitReleased() { return VeskTest::processEventsUntil([this] { return uploader.isNull(); }); }

    QPointer<SketchfabUploader> uploader;
    std::atomic<int> processed{-1};
};

} // namespace

TEST_F(OnlineFixture, ModelUploadSendsTheFormThenPollsAndPatchesTheShading)
{
    HttpStub stub(httpStatus(404, "{}"));
    stub.setRoute("/v3/models", httpOk(R"({"uid":"abc123","uri":"x"})"));
    stub.setRoute("/v3/models/abc123?tick=0", httpOk(R"({"status":{"processing":"PENDING"}})"));
    stub.setRoute("/v3/models/abc123?tick=1", httpOk(R"({"status":{"processing":"SUCCESSED"}})"));
    stub.setRoute("/v3/models/abc123/options", httpOk("{}"));
    settings.setQString("Sketchfab", "ApiUrl", base(stub));
    const std::string model = file("statue.obj", "v 0 0 0\nv 1 0 0\n");

    Upload upload(context);
    upload.uploader->setModelInfo("My Model", "A statue", "tag-a tag-b");
    ASSERT_TRUE(upload.uploader->upload(QString::fromStdString(model)));
    EXPECT_EQ(upload.uploader->uid(), "abc123");
    ASSERT_TRUE(upload.waitReleased());
    EXPECT_EQ(upload.processed.load(), 1);

    const QList<QByteArray> requests = stub.requestLog();
    ASSERT_EQ(requests.size(), 4);
    const QByteArray& post = requests[0];
    EXPECT_TRUE(post.startsWith("POST /v3/models HTTP/1.1\r\n"));
    EXPECT_TRUE(post.contains(QByteArray("\r\nAuthorization: Token ") + kApiKey + "\r\n"));
    EXPECT_TRUE(post.contains("Content-Type: multipart/form-data; boundary="));
    const QByteArray form = bodyOf(post);
    const char* const parts[] = {
        "Content-Disposition: form-data; name=\"source\"\r\n\r\nOvt-Corvane\r\n",
        "Content-Disposition: form-data; name=\"name\"\r\n\r\nMy Model\r\n",
        "Content-Disposition: form-data; name=\"description\"\r\n\r\nA statue\r\n",
        "Content-Disposition: form-data; name=\"tags\"\r\n\r\ntag-a tag-b\r\n",
        "Content-Disposition: form-data; name=\"modelFile\"; filename=\"./statue.obj\"\r\n\r\nv 0 0 0\nv 1 0 0\n\r\n",
    };
    int at = 0;
    for (const char* part : parts) {
        SCOPED_TRACE(part);
        const int found = form.indexOf(part, at);
        ASSERT_GE(found, at) << "missing or out of order";
        at = found + 1;
    }

    EXPECT_TRUE(requests[1].startsWith("GET /v3/models/abc123?tick=0 "));
    EXPECT_FALSE(requests[1].contains("Authorization"));
    EXPECT_TRUE(requests[2].startsWith("GET /v3/models/abc123?tick=1 "));
    const QByteArray& patch = requests[3];
    EXPECT_TRUE(patch.startsWith("PATCH /v3/models/abc123/options HTTP/1.1\r\n"));
    EXPECT_TRUE(patch.contains("\r\nContent-Type: application/json\r\n"));
    EXPECT_TRUE(patch.contains(QByteArray("\r\nAuthorization: Token ") + kApiKey + "\r\n"));
    EXPECT_EQ(QJsonDocument::fromJson(bodyOf(patch)).object().value("shading").toString(), "shadeless");

    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return prompts.lines.size() >= 2; }));
    EXPECT_NE(prompts.lines[0].find("Upload to sketchfab completed successfully!"), std::string::npos);
    EXPECT_NE(prompts.lines[0].find("href='https://models.example/models/abc123'"), std::string::npos);
    EXPECT_NE(prompts.lines[1].find("Your model is now ready on sketchfab!"), std::string::npos);
    EXPECT_TRUE(log.contains("Sketchfab processing abc123 completed!"));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find(kApiKey), std::string::npos) << line;
}

TEST_F(OnlineFixture, ModelUploadFailuresAreReportedAndStartNoProcessing)
{
    const QByteArray big(OnlineReply::kMaxJsonAnswer + 10, ' ');
    const struct {
        const char* name;
        QByteArray answer;
        const char* logged;
    } cases[] = {
        {"server error", httpStatus(500, R"({"uid":"abc123"})"), "Could not upload model: "},
        {"empty object", httpOk("{}"), "Could not upload model: {}"},
        {"empty uid", httpOk(R"({"uid":""})"), R"(Could not upload model: {"uid":""})"},
        {"uid not a name", httpOk(R"({"uid":"../admin"})"), "Could not upload model: "},
        {"not JSON", httpOk("<html>busy</html>"), "Could not upload model: the answer is not JSON"},
        {"truncated", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"uid\":\"abc\"", "Could not upload model: "},
        {"oversized", httpOk("{\"uid\":\"abc123\"}" + big), "Could not upload model: the answer is larger than"},
    };
    const std::string model = file("m.obj", "v 0 0 0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStub stub(c.answer);
        settings.setQString("Sketchfab", "ApiUrl", base(stub));
        prompts.lines.clear();
        Upload upload(context);
        EXPECT_FALSE(upload.uploader->upload(QString::fromStdString(model)));
        EXPECT_TRUE(upload.uploader->pageUrl().isEmpty());
        EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !prompts.lines.empty(); }));
        EXPECT_EQ(prompts.lines, std::vector<std::string>{"info Failed to upload to sketchfab."});
        bool logged = false;
        for (const std::string& line : log.lines())
            logged = logged || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_EQ(stub.requests(), 1);
        EXPECT_FALSE(upload.uploader.isNull());
    }

    // No usable address or no key: nothing is sent.
    HttpStub stub(httpOk(R"({"uid":"abc123"})"));
    const struct {
        QString address;
        const char* key;
    } refused[] = {{"", kApiKey}, {"http://models.example", kApiKey}, {"ftp://127.0.0.1/", kApiKey}, {base(stub), ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.address.toStdString());
        settings.setQString("Sketchfab", "ApiUrl", r.address);
        settings.setValue("Sketchfab", "APIkey", r.key);
        Upload upload(context);
        EXPECT_FALSE(upload.uploader->upload(QString::fromStdString(model)));
    }
    EXPECT_EQ(stub.requests(), 0);
}

// The message of an upload is shown from the event loop; once its context
// is gone it reaches no prompts (they may be gone with it).
TEST(SketchfabUploaderMessages, AreDroppedWithTheirContext)
{
    InterfaceTest::ensureApplication();
    RecordingPrompts prompts;
    {
        SettingsQt settings(false, true);
        ApplicationContext context(&settings, nullptr, &prompts);
        SketchfabUploader uploader(context);
        EXPECT_FALSE(uploader.upload("m.obj")); // no service address
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompts.lines, std::vector<std::string>{});
}

TEST_F(OnlineFixture, CancelEndsTheProcessingWaitAndReleasesTheUploader)
{
    HttpStub stub(httpOk(R"({"status":{"processing":"PENDING"}})"));
    stub.setRoute("/v3/models", httpOk(R"({"uid":"abc123"})"));
    settings.setQString("Sketchfab", "ApiUrl", base(stub));
    Upload upload(context);
    upload.uploader->setPollTiming(20, 600000);
    ASSERT_TRUE(upload.uploader->upload(QString::fromStdString(file("m.obj", "v 0 0 0\n"))));
    ASSERT_TRUE(VeskTest::processEventsUntil([&stub] { return stub.requests() >= 3; }));
    upload.uploader->cancel();
    ASSERT_TRUE(upload.waitReleased());
    EXPECT_EQ(upload.processed.load(), 0);
    EXPECT_TRUE(log.contains("Sketchfab processing abc123 timed out. Please check manually "
                             "https://models.example/models/abc123"));
}

TEST_F(OnlineFixture, PackagingSendsOneArchiveMemberAndRemovesEveryTemporaryFile)
{
    HttpStub stub(httpOk(R"({"status":{"processing":"SUCCEEDED"}})"));
    stub.setRoute("/v3/models", httpOk(R"({"uid":"abc123"})"));
    settings.setQString("Sketchfab", "ApiUrl", base(stub));
    const QString model = QString::fromStdString(file("sketchfabTemp.ply", "ply\nformat ascii 1.0\nend_header\n"));

    Upload upload(context);
    EXPECT_EQ(SketchfabPackaging::uploadArchive(context, *upload.uploader, {model}, progress),
              SketchfabPackaging::Ending::Uploaded);
    ASSERT_TRUE(upload.waitReleased());
    // Its stages on the job's display: none closed, none opened.
    const std::vector<std::string> shown = progress.calls();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& call) { return call == "finish" || call.rfind("start:", 0) == 0; }),
              0);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ticks:Uploading"), shown.end());
    EXPECT_TRUE(QDir(QString::fromStdString(folder.dir().string())).isEmpty());

    // The archive as the server received it, opened by Python's zipfile.
    const QByteArray form = bodyOf(stub.requestLog().at(0));
    const int start = form.indexOf("sketchfabTemp.zip\"\r\n\r\n");
    ASSERT_GT(start, 0);
    const QByteArray boundary = form.left(form.indexOf("\r\n"));
    const int begin = start + int(strlen("sketchfabTemp.zip\"\r\n\r\n"));
    const QByteArray zip = form.mid(begin, form.indexOf("\r\n" + boundary, begin) - begin);
    TempFolder elsewhere("online-received");
    const QString received = QString::fromStdString(elsewhere.write("received.zip", zip.toStdString()));
    QProcess python;
    python.start("python3", {"-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "assert z.testzip() is None\n"
                             "print(','.join(z.namelist()), z.read(z.namelist()[0]).decode().count('\\n'))",
                             received});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "sketchfabTemp.ply 3");

    // A refused upload and an archive that cannot be packed leave nothing.
    HttpStub refusing(httpStatus(403, R"({"detail":"bad key"})"));
    settings.setQString("Sketchfab", "ApiUrl", base(refusing));
    const QString again = QString::fromStdString(file("sketchfabTemp.ply", "ply\n"));
    Upload failing(context);
    EXPECT_EQ(SketchfabPackaging::uploadArchive(context, *failing.uploader, {again}, progress),
              SketchfabPackaging::Ending::UploadFailed);
    EXPECT_EQ(SketchfabPackaging::uploadArchive(context, *failing.uploader, {model}, progress),
              SketchfabPackaging::Ending::NotPacked);
    EXPECT_TRUE(log.contains("Could not upload zip file to sketchfab."));
    EXPECT_EQ(refusing.requests(), 1);
    EXPECT_TRUE(QDir(QString::fromStdString(folder.dir().string())).isEmpty());
}

TEST_F(OnlineFixture, LargeArchivesNeedConsent)
{
    const struct {
        qint64 size;
        bool answer;
        bool goesOn;
        bool asked;
    } cases[] = {{52428799, false, true, false}, {52428800, false, false, true}, {52428800, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        prompts.lines.clear();
        prompts.answers = {c.answer};
        EXPECT_EQ(SketchfabPackaging::confirmSize(context, c.size), c.goesOn);
        EXPECT_EQ(!prompts.lines.empty(), c.asked);
    }
    EXPECT_EQ(prompts.lines, std::vector<std::string>{"yesno Action required"});

    // Declined for a real archive past the limit: nothing is sent and its
    // files are gone.
    HttpStub stub(httpOk(R"({"uid":"abc123"})"));
    settings.setQString("Sketchfab", "ApiUrl", base(stub));
    QByteArray noise(int(SketchfabPackaging::kLargeArchive) + 4096, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const QString model = QString::fromStdString(file("sketchfabTemp.ply", noise.toStdString()));
    noise.clear();
    prompts.lines.clear();
    prompts.answers = {false};
    Upload upload(context);
    EXPECT_EQ(SketchfabPackaging::uploadArchive(context, *upload.uploader, {model}, progress),
              SketchfabPackaging::Ending::Declined);
    EXPECT_EQ(prompts.lines, std::vector<std::string>{"yesno Action required"});
    EXPECT_EQ(stub.requests(), 0);
    EXPECT_TRUE(QDir(QString::fromStdString(folder.dir().string())).isEmpty());
}

namespace {

// The browser's side of a sign-in: a GET of the redirect address.
int browse(const QString& address)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

struct LoginFixture : OnlineFixture {
    OAuthLogin::Client client(const HttpStub& stub) const
    {
        OAuthLogin::Client c;
        c.authorization = OnlineEndpoint("https://accounts.example/o/oauth2/auth");
        c.token = OnlineEndpoint(QString::fromStdString(stub.urlOf("/token")));
        c.clientId = "123456789012-abc.apps.example";
        c.clientSecret = "s3cr3t";
        c.scope = "https://www.example/auth/upload";
        return c;
    }
};

struct Signals {
    explicit Signals(OAuthLogin& login)
    {
        QObject::connect(&login, &OAuthLogin::loginDone, [this] { seen += "done;"; });
        QObject::connect(&login, &OAuthLogin::userDeniedPermissions, [this] { seen += "denied;"; });
        QObject::connect(&login, &OAuthLogin::loginFailed, [this](const QString&) { seen += "failed;"; });
    }
    std::string seen;
};

} // namespace

TEST_F(LoginFixture, CodeGrantChecksStateAndSendsTheVerifier)
{
    HttpStub stub(httpOk(R"({"access_token":"ya29.A1","refresh_token":"1//R1","expires_in":3600,"token_type":"Bearer"})"));
    OAuthLogin login(context, client(stub));
    Signals seen(login);
    ASSERT_TRUE(login.beginLogin());

    const QUrl page = login.authorizationUrl();
    EXPECT_EQ(page.scheme() + "://" + page.host() + page.path(), "https://accounts.example/o/oauth2/auth");
    const QUrlQuery query(page);
    const QString redirect = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    EXPECT_TRUE(redirect.startsWith("http://127.0.0.1:")) << redirect.toStdString();
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("client_id", QUrl::FullyDecoded), "123456789012-abc.apps.example");
    const QString state = query.queryItemValue("state");
    const QString challenge = query.queryItemValue("code_challenge");
    EXPECT_GE(state.size(), 20);
    EXPECT_EQ(challenge.size(), 43);

    // A forged state and a wrong path are refused; the login goes on.
    EXPECT_EQ(browse(redirect + "?state=forged&code=EVIL"), 400);
    EXPECT_EQ(browse(redirect + "favicon.ico"), 404);
    EXPECT_EQ(stub.requests(), 0);
    EXPECT_EQ(seen.seen, "");

    EXPECT_EQ(browse(redirect + "?state=" + state + "&code=4%2F0Ab-C1"), 200);
    EXPECT_EQ(seen.seen, "done;");
    ASSERT_EQ(stub.requests(), 1);
    const QUrlQuery sent(QString::fromUtf8(stub.body()));
    EXPECT_TRUE(stub.headers().contains("Content-Type: application/x-www-form-urlencoded"));
    EXPECT_EQ(sent.queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(sent.queryItemValue("code", QUrl::FullyDecoded), "4/0Ab-C1");
    EXPECT_EQ(sent.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect);
    EXPECT_EQ(sent.queryItemValue("client_secret"), "s3cr3t");
    const QByteArray verifier = sent.queryItemValue("code_verifier").toLatin1();
    EXPECT_EQ(OAuthLogin::challengeOf(verifier), challenge.toLatin1());
    EXPECT_EQ(login.accessToken(), "ya29.A1");
    EXPECT_EQ(login.refreshToken(), "1//R1");
    EXPECT_TRUE(login.hasValidAccessToken());

    // The listener is gone once the answer came.
    EXPECT_EQ(browse(redirect + "?state=" + state + "&code=again"), 0);
    EXPECT_EQ(stub.requests(), 1);
}

TEST_F(LoginFixture, TokensAreNeverSavedInTheSettingsFiles)
{
    TempFolder config("online-config");
    {
        SettingsQt store(true, true, QString::fromStdString(config.dir().string()));
        ApplicationContext persistent(&store, &progress, &prompts);
        HttpStub stub(httpOk(R"({"access_token":"ya29.SECRET-A","refresh_token":"1//SECRET-R","expires_in":60})"));
        OAuthLogin login(persistent, client(stub));
        ASSERT_TRUE(login.beginLogin());
        const QUrlQuery query(login.authorizationUrl());
        browse(query.queryItemValue("redirect_uri", QUrl::FullyDecoded) + "?state=" + query.queryItemValue("state") +
               "&code=C");
        ASSERT_EQ(login.accessToken(), "ya29.SECRET-A");
        EXPECT_FALSE(login.hasValidAccessToken()) << "a token about to expire is not used";
        store.save();
    }
    QDirIterator files(QString::fromStdString(config.dir().string()), QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile saved(files.next());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        EXPECT_FALSE(text.contains("SECRET")) << saved.fileName().toStdString();
        ++seen;
    }
    EXPECT_GT(seen, 0);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}

TEST_F(LoginFixture, DenialAndIncompleteAnswersEndTheLogin)
{
    const struct {
        const char* name;
        QByteArray tokenAnswer;
        const char* redirectQuery;
        const char* expected;
    } cases[] = {
        {"denied", httpOk("{}"), "error=access_denied", "denied;"},
        {"no refresh token", httpOk(R"({"access_token":"A"})"), "code=C", "failed;"},
        {"token error", httpStatus(400, R"({"error":"invalid_grant"})"), "code=C", "failed;"},
        {"not JSON", httpOk("access_token=A&refresh_token=R"), "code=C", "failed;"},
        {"bad lifetime", httpOk(R"({"access_token":"A","refresh_token":"R","expires_in":"soon"})"), "code=C", "failed;"},
        {"line break in a token", httpOk(R"({"access_token":"A\r\nX-Evil: 1","refresh_token":"R"})"), "code=C",
         "failed;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue("YouTube", "AccessToken", "old");
        HttpStub stub(c.tokenAnswer);
        OAuthLogin login(context, client(stub));
        Signals seen(login);
        ASSERT_TRUE(login.beginLogin());
        const QUrlQuery query(login.authorizationUrl());
        browse(query.queryItemValue("redirect_uri", QUrl::FullyDecoded) + "?state=" + query.queryItemValue("state") +
               "&" + c.redirectQuery);
        EXPECT_EQ(seen.seen, c.expected);
        EXPECT_TRUE(login.accessToken().isEmpty());
        EXPECT_TRUE(login.refreshToken().isEmpty());
    }

    // No usable addresses: no login starts.
    HttpStub stub(httpOk("{}"));
    OAuthLogin::Client plain = client(stub);
    plain.authorization = OnlineEndpoint("http://accounts.example/o/oauth2/auth");
    OAuthLogin refused(context, plain);
    EXPECT_FALSE(refused.beginLogin());
    EXPECT_FALSE(refused.lastError().isEmpty());
}

TEST_F(LoginFixture, RefreshRenewsAnExpiredTokenAndARefusalForgetsTheLogin)
{
    settings.setValue("YouTube", "AccessToken", "expired");
    settings.setValue("YouTube", "RefreshToken", "1//R1");
    settings.setValue("YouTube", "AccessTokenExpiry", std::to_string(QDateTime::currentSecsSinceEpoch() - 10));
    HttpStub stub(httpOk(R"({"access_token":"A2","expires_in":3599})"));
    OAuthLogin login(context, client(stub));
    EXPECT_FALSE(login.hasValidAccessToken());
    ASSERT_TRUE(login.refresh());
    EXPECT_EQ(login.accessToken(), "A2");
    EXPECT_EQ(login.refreshToken(), "1//R1");
    EXPECT_TRUE(login.hasValidAccessToken());
    const QUrlQuery sent(QString::fromUtf8(stub.body()));
    EXPECT_EQ(sent.queryItemValue("grant_type"), "refresh_token");
    EXPECT_EQ(sent.queryItemValue("refresh_token", QUrl::FullyDecoded), "1//R1");

    stub.setResponse(httpStatus(400, R"({"error":"invalid_grant"})"));
    EXPECT_FALSE(login.refresh());
    EXPECT_TRUE(login.accessToken().isEmpty());
    EXPECT_TRUE(login.refreshToken().isEmpty());
    EXPECT_FALSE(login.refresh()) << "nothing is kept to refresh with";
    EXPECT_EQ(stub.requests(), 2);
}

TEST_F(OnlineFixture, VideoUploadSendsABearerTokenAndEscapedMetadata)
{
    HttpStub stub(httpOk(R"({"kind":"youtube#video","id":"vid_1-x"})"));
    settings.setQString("YouTube", "UploadUrl", base(stub));
    const QString video = QString::fromStdString(file("clip.mp4", "not really a video"));
    YoutubeUploader uploader(context);
    uploader.setInfo("ya29.T0K", QString::fromUtf8("My \"quoted\" vidéo"), "line one\nline two", "a,b, c");
    EXPECT_EQ(uploader.tags(), (QStringList{"a", "b", " c"}));
    EXPECT_EQ(uploader.upload(video), "vid_1-x");

    EXPECT_TRUE(stub.headers().startsWith("POST /upload/youtube/v3/videos?part=snippet HTTP/1.1\r\n"));
    EXPECT_TRUE(stub.headers().contains("\r\nAuthorization: Bearer ya29.T0K"));
    EXPECT_FALSE(stub.headers().contains("access_token"));
    EXPECT_TRUE(stub.headers().contains("Content-Type: multipart/mixed; boundary="));
    const QByteArray body = stub.body();
    const QByteArray metaHead = "Content-Type: application/json; charset=UTF-8\r\n\r\n";
    const int metaAt = body.indexOf(metaHead) + metaHead.size();
    const QByteArray meta = body.mid(metaAt, body.indexOf("\r\n", metaAt) - metaAt);
    QJsonParseError error;
    const QJsonObject snippet = QJsonDocument::fromJson(meta, &error).object().value("snippet").toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << meta.toStdString();
    EXPECT_EQ(snippet.value("title").toString(), QString::fromUtf8("My \"quoted\" vidéo"));
    EXPECT_EQ(snippet.value("description").toString(), "line one\nline two");
    EXPECT_EQ(snippet.value("tags").toArray().size(), 3);
    EXPECT_TRUE(body.contains("Content-Type: video/*\r\nContent-Disposition: Slug\r\n\r\nnot really a video\r\n"));

    const struct {
        QByteArray answer;
    } failures[] = {{httpStatus(401, R"({"id":"vid"})")}, {httpOk(R"({"id":""})")}, {httpOk("")},
                    {httpOk(R"({"id":"a/../b"})")}, {httpOk("[1]")}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.answer.toStdString());
        stub.setResponse(f.answer);
        EXPECT_TRUE(uploader.upload(video).isEmpty());
    }
    settings.setQString("YouTube", "UploadUrl", "http://upload.example");
    const int before = stub.requests();
    EXPECT_TRUE(uploader.upload(video).isEmpty());
    EXPECT_EQ(stub.requests(), before);
}
