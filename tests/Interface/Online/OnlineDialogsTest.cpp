// The online dialogs without a screen: the upload settings' key rule, the
// workshop form's limits, the cloud site's address rule and paused view,
// and the sign-in dialog's three ways against a local token server.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "Interface/ImportExport/ExportMVSPointDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/ImportExport/ExportSketchfabDialog.h"
#include "Interface/Common/WebViews.h"
#include "Interface/Online/AubrelDialog.h"
#include "Interface/Common/GoogleLoginDialog.h"
#include "Interface/Online/SteamWorkshopDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Online/OAuthLogin.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoPointCloud.h"
#include "support/ConditionWait.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceView.h"

namespace {

using InterfaceTest::HttpStub;
using InterfaceTest::httpOk;
using Lines = std::vector<std::string>;

// Keeps only the last call as a flag, so a test can see whether a dialog has paused the view and
// whether it was started again.
struct PausingViewport : WorkspaceView {
    void stopRendering() override { stopped = true; }
    void startRendering() override { stopped = false; }
    bool isRenderingStopped() const override { return stopped; }
    bool stopped = false;
};

class OnlineDialogs_ : public ::testing::Test {
protected:
    OnlineDialogs_() { InterfaceTest::ensureApplication(); }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    PausingViewport viewport;
    InterfaceTest::ProgressRecorder progress;
    // Given the addresses of the four objects above, which are therefore built before it and
    // destroyed after it.
    ApplicationContext context{&settings, &progress, &prompts, &viewport};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
};

QPushButton* okButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// The browser coming back to the sign-in's redirect address with the query.
void browseBack(const QUrl& signIn, const QString& query)
{
    // The redirect address sits percent-encoded in the sign-in page's query and has to be decoded
    // in full to be an address again. The state goes back as it was sent; with the query code=C1
    // the request ends in ?state=...&code=C1.
    const QUrlQuery sent(signIn);
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(sent.queryItemValue("redirect_uri", QUrl::FullyDecoded) +
                                                            "?state=" + sent.queryItemValue("state") + "&" + query)));
    // While this loop runs, the thread's other events are handled too, which a listener in the
    // same thread needs in order to answer. The manager is local and owns the reply, so the
    // function must not return before the reply has finished.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}

} // namespace

TEST_F(OnlineDialogs_, UploadSettingsAcceptOnlyAWholeKey)
{
    settings.setValue("Sketchfab", "APIkey", std::string("k").append(31, 'x'));
    const std::string stored = settings.getString("Sketchfab", "APIkey");
    // The last entry has 2 spaces, 26 letters, 1 space and 3 digits, 32 in all: spaces count and
    // are stored as typed. It has to stay last, because once it is accepted a further dialog would
    // open with it and not with the stored key compared below.
    const struct {
        const char* name;
        QString typed;
        bool accepted;
    } cases[] = {
        {"31 characters", QString(31, 'a'), false},
        {"empty", QString(), false},
        {"32 with spaces", "  abcdefghijklmnopqrstuvwxyz 123", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSketchfabDialog dialog(services);
        auto* key = dialog.findChild<QLineEdit*>("APIkey");
        EXPECT_EQ(key->echoMode(), QLineEdit::Password);
        EXPECT_EQ(key->text().toStdString(), stored);
        EXPECT_EQ(dialog.modelName(), "My Awesome 3D Model");
        key->setText(c.typed);
        okButton(dialog)->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(prompts.take(), c.accepted ? Lines{}
                                             : Lines{"info It looks like your API key is not complete. API keys "
                                                     "are 32 characters long. "});
        EXPECT_EQ(settings.getString("Sketchfab", "APIkey"), c.accepted ? c.typed.toStdString() : stored);
    }

    // A 33rd character is refused; Cancel keeps the stored key.
    ExportSketchfabDialog dialog(services);
    auto* key = dialog.findChild<QLineEdit*>("APIkey");
    // The field opens with the 32 stored characters and would take no typing until it is emptied.
    key->clear();
    QTest::keyClicks(key, QString(33, 'z'));
    EXPECT_EQ(key->text().size(), 32);
    // The 32 typed characters are a whole key, so it is Cancel alone that keeps them out of the
    // settings.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.getString("Sketchfab", "APIkey"), "  abcdefghijklmnopqrstuvwxyz 123");
}

TEST_F(OnlineDialogs_, WorkshopFormLimitsAndPreviewChoice)
{
    SteamWorkshopDialog dialog(services);
    EXPECT_EQ(dialog.windowTitle(), "Steam Workshop Uploader");
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.visibility(), 2);
    const struct {
        const char* field;
        int limit;
    } fields[] = {{"ItemName", 80}, {"ItemDescription", 200}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        auto* edit = dialog.findChild<QLineEdit*>(f.field);
        edit->clear();
        // Five more than allowed: 85 typed characters leave 80, and 205 leave 200.
        QTest::keyClicks(edit, QString(f.limit + 5, 'w'));
        EXPECT_EQ(edit->text().size(), f.limit);
    }
    // One entry for each file choice to come: the first gives a path, the second is empty and
    // stands for a cancelled choice.
    prompts.files = {{"/photos/icon.png"}, {}};
    auto* select = dialog.findChild<QPushButton*>("SelectPreview");
    QTest::mousePress(select, Qt::LeftButton);
    QTest::mouseRelease(select, Qt::LeftButton);
    EXPECT_EQ(dialog.previewFile(), "/photos/icon.png");
    QTest::mousePress(select, Qt::LeftButton);
    QTest::mouseRelease(select, Qt::LeftButton);
    EXPECT_EQ(dialog.previewFile(), "") << "a cancelled choice empties the field";
}

TEST_F(OnlineDialogs_, CloudSiteRefusesAddressesThatAreNotHttps)
{
    // Each address fails for a different reason: nothing at all, the wrong scheme, no scheme, and
    // the right scheme without a host.
    for (const char* address : {"", "http://cloud.example/", "not a url", "https://"}) {
        SCOPED_TRACE(address);
        settings.setValue("Aubrel", "SiteUrl", std::string(address));
        {
            // The dialog is never shown, so the pause comes from its construction. The inner scope
            // ends its life, and the view has to be running again after that.
            AubrelDialog dialog(services);
            EXPECT_TRUE(viewport.stopped);
            EXPECT_TRUE(dialog.siteUrl().isEmpty());
            EXPECT_FALSE(dialog.browserButton()->isEnabled());
            EXPECT_EQ(dialog.webView(), nullptr);
            EXPECT_GE(dialog.minimumWidth(), 1280);
        }
        EXPECT_FALSE(viewport.stopped);
    }
}

// Without a desktop browser (the offscreen platform has none) the button
// says so instead of doing nothing.
TEST_F(OnlineDialogs_, CloudSiteWithoutABrowserSaysSo)
{
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "another platform than offscreen may start a browser";
    // No web engine under the offscreen platform: with the sandbox kept, a
    // user who is root gets the page as a label.
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The environment belongs to the whole process, so both values are saved and put back on
    // either way out; later tests would otherwise run under other conditions.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (WebViews::unavailableReason().isEmpty()) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        GTEST_SKIP() << "web views are available to this user: the dialog would start the web engine";
    }
    settings.setValue("Aubrel", "SiteUrl", std::string("https://cloud.example/"));
    AubrelDialog dialog(services);
    // The dialog has chosen its view by now, so the variables can return before the checks, which
    // may end the test early.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    ASSERT_EQ(dialog.webView()->metaObject()->className(), std::string("QLabel"));
    ASSERT_TRUE(dialog.browserButton()->isEnabled());
    // Drops whatever the construction may have said, so that the next take() holds the click's
    // message alone.
    prompts.take();
    QTest::mouseClick(dialog.browserButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>{"warning No web browser could be started to open https://cloud.example/."});
}

TEST_F(OnlineDialogs_, CloudSiteShowsAnHttpsAddressInItsView)
{
    // Qt WebEngine runs on a real X server only.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the web view needs a real X server";
    settings.setValue("Aubrel", "SiteUrl", std::string("https://127.0.0.1:1/"));
    {
        AubrelDialog dialog(services);
        EXPECT_TRUE(viewport.stopped);
        EXPECT_EQ(dialog.siteUrl(), QUrl("https://127.0.0.1:1/"));
        EXPECT_TRUE(dialog.browserButton()->isEnabled());
        ASSERT_NE(dialog.webView(), nullptr);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    EXPECT_FALSE(viewport.stopped);
}

namespace {

// Sets the sign-in up against a stub that answers with the token A1 and the refresh token R1, good
// for an hour, until a test sets another answer. The sign-in page itself is never fetched, because
// run() replaces the browser; only the redirect and the token requests go over the local network.
class SignIn_ : public OnlineDialogs_ {
protected:
    explicit SignIn_() : stub(httpOk(R"({"access_token":"A1","refresh_token":"R1","expires_in":3600})"))
    {
        settings.setValue("YouTube", "AuthorizationUrl", std::string("https://accounts.example/o/oauth2/auth"));
        settings.setValue("YouTube", "TokenUrl", stub.urlOf("/token"));
        settings.setValue("YouTube", "ClientId", std::string("123456789012-abc.apps.example"));
    }
    // Runs the dialog; the browser answers with the query (none: it is not
    // expected to open).
    int run(GoogleLoginDialog& dialog, const QString& answer)
    {
        // The page is noted and the answer put off with a zero timer, so the dialog gets its true
        // back before the redirect arrives. Calling browseBack() directly would run its event loop
        // inside the dialog's own call.
        dialog.setBrowser([this, answer](const QUrl& page) {
            opened.push_back(page);
            QTimer::singleShot(0, [page, answer] { browseBack(page, answer); });
            return true;
        });
        dialog.startLogin();
        return dialog.exec();
    }
    HttpStub stub;
    std::vector<QUrl> opened;
};

} // namespace

TEST_F(SignIn_, NewLoginOpensTheBrowserAndAcceptsWithTheToken)
{
    GoogleLoginDialog dialog(context);
    ASSERT_EQ(run(dialog, "code=C1"), QDialog::Accepted);
    EXPECT_EQ(dialog.accessToken(), "A1");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), "accounts.example");
    EXPECT_EQ(stub.requests(), 1);
    EXPECT_EQ(prompts.take(), Lines{});

    // Kept and lasting: accepted at once, without page or request.
    GoogleLoginDialog again(context);
    EXPECT_EQ(run(again, ""), QDialog::Accepted);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(stub.requests(), 1);
}

TEST_F(SignIn_, AnExpiredTokenIsRenewedWithoutAPageAndARefusalRejects)
{
    settings.setValue("YouTube", "AccessToken", std::string("old"));
    settings.setValue("YouTube", "RefreshToken", std::string("R0"));
    // Five seconds in the past, so the old token no longer counts and R0 has to fetch a new one.
    settings.setValue("YouTube", "AccessTokenExpiry", std::to_string(QDateTime::currentSecsSinceEpoch() - 5));
    stub.setResponse(httpOk(R"({"access_token":"A2","expires_in":3600})"));
    GoogleLoginDialog dialog(context);
    ASSERT_EQ(run(dialog, ""), QDialog::Accepted);
    EXPECT_EQ(dialog.accessToken(), "A2");
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(stub.body().indexOf("grant_type=refresh_token"), -1);

    // The user denies access on the page: rejected, nothing kept.
    dialog.forgetAuthorization();
    GoogleLoginDialog denied(context);
    EXPECT_EQ(run(denied, "error=access_denied"), QDialog::Rejected);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(prompts.take(), Lines{"error You must authorize " + QCoreApplication::applicationName().toStdString() +
                                    " with your Google Account in order to proceed with a Youtube upload."});
    EXPECT_TRUE(denied.accessToken().isEmpty());

    // No sign-in address: nothing opens, the reason is shown.
    settings.setValue("YouTube", "AuthorizationUrl", std::string());
    GoogleLoginDialog unset(context);
    EXPECT_EQ(run(unset, ""), QDialog::Rejected);
    EXPECT_EQ(opened.size(), 1u);
    const Lines shown = prompts.take();
    ASSERT_EQ(shown.size(), 1u);
    // rfind() from position 0 can match only at the very start, so this tests a prefix and leaves
    // the reason after it open.
    EXPECT_EQ(shown[0].rfind("error The sign-in could not start", 0), 0u) << shown[0];
}

TEST_F(OnlineDialogs_, DenseCloudUploadPacksOneBinaryPlyAndLeavesNothingBehind)
{
    VeskTest::TempFolder temp("online-upload");
    context.setTempPath(temp.dir().string() + "/");
    // The default answer reports finished processing; the upload's path has a route of its own
    // that gives the model's uid.
    HttpStub stub(httpOk(R"({"status":{"processing":"SUCCEEDED"}})"));
    stub.setRoute("/v3/models", httpOk(R"({"uid":"abc123"})"));
    settings.setValue("Sketchfab", "ApiUrl", stub.urlOf(""));
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName("dense");
    cloud->positions() = Eigen::MatrixXd::Random(3, 50);
    addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud)));

    // Cancelled upload settings: nothing runs, the export dialog stays.
    ExportMVSPointDialog dialog(services, 0);
    auto* formats = dialog.findChild<QComboBox*>("Formats");
    ASSERT_TRUE(formats);
    formats->setCurrentIndex(formats->findText("Upload to Sketchfab"));
    // Pinned because the last part of the test selects this entry by its number.
    ASSERT_EQ(formats->currentIndex(), 7);
    // onExec decides how a dialog run by the program ends. False is a cancel, after which no
    // request may go out.
    dialogs.onExec = [](QDialog&) { return false; };
    okButton(dialog)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stub.requests(), 0);

    // This time the details dialog gets 32 characters and its own OK is pressed; its result is
    // handed back as the answer.
    dialogs.onExec = [](QDialog& details) {
        details.findChild<QLineEdit*>("APIkey")->setText("0123456789abcdef0123456789abcdef");
        okButton(details)->click();
        return details.result() == QDialog::Accepted;
    };
    okButton(dialog)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_GE(stub.requests(), 1);
    const QByteArray post = stub.requestLog().at(0);
    // The archive starts right after the header of its form part. If the header is not found,
    // indexOf() gives -1 and begin becomes one less than the header's size, so the check below
    // fails.
    const QByteArray head = "sketchfabTemp.zip\"\r\n\r\n";
    const int begin = post.indexOf(head) + head.size();
    ASSERT_GT(begin, head.size());
    // The form begins after the blank line that ends the HTTP headers, and its first line is the
    // boundary. The archive ends at a line break followed by that boundary; a line break alone can
    // occur within packed bytes.
    const QByteArray form = post.mid(post.indexOf("\r\n\r\n") + 4);
    const QByteArray boundary = form.left(form.indexOf("\r\n"));
    VeskTest::TempFolder received("online-received");
    const std::string zip = received.write("model.zip", post.mid(begin, post.indexOf("\r\n" + boundary, begin) - begin).toStdString());
    int status = 0;
    // Python's zipfile reads the archive independently of the program and prints its names and the
    // second line of its first entry. The expected output thus shows one single file with a binary
    // PLY header.
    const std::string out = VeskTest::runCommand(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); n = z.namelist(); "
        "print(n, z.read(n[0]).split(b\"\\n\")[1].decode())' '" + zip + "'",
        status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "['sketchfabTemp.ply'] format binary_little_endian 1.0\n");
    ASSERT_TRUE(VeskTest::processEventsUntil([this] {
        for (const std::string& line : prompts.lines)
            if (line.find("Your model is now ready on sketchfab!") != std::string::npos)
                return true;
        return false;
    }));
    EXPECT_TRUE(QDir(QString::fromStdString(temp.dir().string())).isEmpty());

    // The last window closing while the service still processes ends the
    // wait at once, so the program can quit.
    stub.setResponse(httpOk(R"({"status":{"processing":"PENDING"}})"));
    InterfaceTest::LogRecorder log;
    ExportMVSPointDialog again(services, 0);
    again.findChild<QComboBox*>("Formats")->setCurrentIndex(7);
    okButton(again)->click();
    // The upload is already counted, so a request beyond this number is a poll. Waiting for one
    // makes sure that the processing wait is under way before the signal is raised.
    const int uploads = stub.requests();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return stub.requests() > uploads; })) << "no processing poll";
    QMetaObject::invokeMethod(qGuiApp, "lastWindowClosed");
    EXPECT_TRUE(VeskTest::processEventsUntil([&log] { return log.contains("Sketchfab processing abc123 timed out."); }));
}
