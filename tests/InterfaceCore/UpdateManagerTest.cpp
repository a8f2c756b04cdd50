// The update checker against a local HTTP stub: the request's exact bytes,
// the answers it accepts and refuses, the installer kept only with a valid
// signature in a private folder, checked again before it starts.
#include "InterfaceCore/UpdateManager.h"

#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskCore/Logger.h"
#include "support/ConditionWait.h"

namespace {

using InterfaceTest::HttpStub;
using InterfaceTest::httpOk;

// A fresh Ed25519 key pair for each object, so that no key is stored with the tests and a second
// object gives signatures the first one's public key does not verify.
struct Keys {
    Keys()
    {
        // libsodium must be initialised before its other functions are used. It returns 0 the
        // first time, 1 when that was already done and -1 on failure, so later tests in the same
        // process pass this check too.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string publicBase64() const
    {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64().toStdString();
    }
    QByteArray sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The signature is detached: the raw bytes alone, without the data. Its length is fixed,
        // so the pointer that would receive it is null.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), secretKey);
        return signature;
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

// The results of one of the manager's two result signals, in order.
struct Results {
    Results(UpdateManager& manager, void (UpdateManager::*signal)(UpdateManager::UpdateManagerNetworkResponse))
    {
        // The lambda holds this object's address, so a Results must stay where it was built and
        // outlive the last signal. The connection itself ends with the manager.
        QObject::connect(&manager, signal, &manager,
                         [this](UpdateManager::UpdateManagerNetworkResponse r) { received.push_back(r); });
    }
    bool isEmpty() const { return received.empty(); }
    std::vector<UpdateManager::UpdateManagerNetworkResponse> received;
};

struct UpdateFixture : ::testing::Test {
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        // Name and version appear in the request body, and the name in its User-Agent header, so
        // the expected bytes below depend on them.
        QCoreApplication::setApplicationName("Ovt Corvane");
        QCoreApplication::setApplicationVersion("3.100");
    }

    // The next result, once it has arrived.
    UpdateManager::UpdateManagerNetworkResponse result(Results& results)
    {
        // The event loop has to run for the network replies to arrive. If none comes, this check
        // fails and Failure is returned, which keeps front() off an empty list.
        EXPECT_TRUE(VeskTest::processEventsUntil([&results] { return !results.isEmpty(); }));
        if (results.isEmpty())
            return UpdateManager::Failure;
        // The oldest result is taken out, so the next call waits for a new one.
        const auto first = results.received.front();
        results.received.erase(results.received.begin());
        return first;
    }

    // Serves the message answers, the installer and its signature.
    void serveInstaller(HttpStub& stub, const QByteArray& installer, const QByteArray& signature)
    {
        // The message address now answers with the installer's address. The signature is served at
        // that address with .sig added.
        stub.setRoute("/net/message.php", httpOk(QByteArray::fromStdString(stub.urlOf("/files/setup.run"))));
        stub.setRoute("/files/setup.run", httpOk(installer));
        stub.setRoute("/files/setup.run.sig", httpOk(signature));
    }

    Keys keys;
};

} // namespace

TEST_F(UpdateFixture, CheckAnswersAndTheRequestBytes)
{
    HttpStub stub(httpOk("NEW_UPDATE|52428800|Faster meshes"));
    // The endpoint, the language and the public key in base64.
    UpdateManager manager(nullptr, {stub.url(), "it", keys.publicBase64()});
    Results checked(manager, &UpdateManager::versionChecked);
    manager.checkVersion();
    ASSERT_EQ(result(checked), UpdateManager::UpdateAvailable);
    // The body is compared whole, so the order of the fields counts too. The space in the name is
    // sent as %20, and the architecture is asked of the manager because it differs between
    // machines.
    EXPECT_EQ(stub.body().toStdString(), "action=checkUpdates&architecture=" + manager.architecture().toStdString() +
                                             "&product=Ovt%20Corvane&ver=3.100&language=it&appVersion=3.100");
    EXPECT_TRUE(stub.headers().contains("User-Agent: Ovt Corvane"));
    EXPECT_EQ(manager.updateSize(), 52428800);
    EXPECT_EQ(manager.changelog(), "Faster meshes");

    // An answer needs the exact word, a size that is a number and not negative, and a changelog,
    // which may be empty. Further fields are ignored. A text that begins with NEW_UPDATE but
    // breaks these rules is a Failure, while one that does not begin so, even in lower case, means
    // no update.
    const struct {
        const char* answer;
        UpdateManager::UpdateManagerNetworkResponse expected;
        int size;
        const char* changelog;
    } cases[] = {
        {"NEW_UPDATE|1000|log|ignored", UpdateManager::UpdateAvailable, 1000, "log"},
        {"NEW_UPDATE|1000||", UpdateManager::UpdateAvailable, 1000, ""},
        {"NEW_UPDATE|1000", UpdateManager::Failure, 0, ""},
        {"NEW_UPDATE|big|log", UpdateManager::Failure, 0, ""},
        {"NEW_UPDATE|-5|log", UpdateManager::Failure, 0, ""},
        {"NEW_UPDATEX|1000|log", UpdateManager::Failure, 0, ""},
        {"new_update|1000|log", UpdateManager::NoUpdate, 0, ""},
        {"", UpdateManager::NoUpdate, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Both start with values no case expects, so a refused answer must reset them and not
        // merely leave them.
        int size = -1;
        QByteArray changelog = "stale";
        EXPECT_EQ(UpdateManager::parseCheckAnswer(c.answer, size, changelog), c.expected);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(changelog, c.changelog);
    }

    // A stored size of 0 is logged each time it is asked.
    UpdateManager empty(nullptr, {"", "", ""});
    InterfaceTest::LogRecorder log;
    EXPECT_EQ(empty.updateSize(), 0);
    EXPECT_EQ(empty.updateSize(), 0);
    int lines = 0;
    // The comparison adds 1 for a line that holds the text and 0 for another.
    for (const std::string& line : log.lines())
        lines += line.find("Update file Size is 0 byte") != std::string::npos;
    EXPECT_EQ(lines, 2);
    // The percentage is cut down, not rounded: 99.9 shows as 99, so 100 is not shown before the
    // last byte is there.
    EXPECT_FLOAT_EQ(UpdateManager::progressPercent(999, 1000), 99.0f);
    EXPECT_FLOAT_EQ(UpdateManager::progressPercent(1000, 1000), 100.0f);
}

TEST_F(UpdateFixture, NothingIsSentWithoutAnEndpointOrToAnotherHostInTheClear)
{
    HttpStub stub(httpOk("NEW_UPDATE|1|x"));
    // An empty endpoint, and plain http to another host. The stub's own address is plain http as
    // well but on this machine, and the other tests use it successfully.
    for (const std::string& endpoint : {std::string(), std::string("http://example.com/net/message.php")}) {
        SCOPED_TRACE(endpoint);
        UpdateManager manager(nullptr, {endpoint, "", keys.publicBase64()});
        // This tells whether an endpoint is set, not whether it may be used: the second one is set
        // and still refused.
        EXPECT_EQ(manager.hasEndpoint(), !endpoint.empty());
        Results checked(manager, &UpdateManager::versionChecked);
        manager.checkVersion();
        EXPECT_TRUE(checked.isEmpty()) << "the result comes after the call returns";
        EXPECT_EQ(result(checked), UpdateManager::Failure);
    }
    EXPECT_EQ(stub.requests(), 0);
}

TEST_F(UpdateFixture, TheInstallerIsKeptOnlyWithItsSignatureAndCheckedAgainBeforeItStarts)
{
    // 22 bytes repeated 40 times, 880 in all, which is also the size the stub announces.
    const QByteArray installer = QByteArray("#!/bin/sh\necho update\n").repeated(40);
    HttpStub stub(httpOk("NEW_UPDATE|" + QByteArray::number(installer.size()) + "|log"));
    InterfaceTest::RecordingLauncher launcher;
    UpdateManager manager(nullptr, {stub.url(), "", keys.publicBase64()});
    // The launcher records the paths it is given, so the checks on started show whether a start
    // was attempted.
    manager.setLauncher(launcher.launcher());
    const QStringList& started = launcher.started;
    Results checked(manager, &UpdateManager::versionChecked);
    manager.checkVersion();
    ASSERT_EQ(result(checked), UpdateManager::UpdateAvailable);

    serveInstaller(stub, installer, keys.sign(installer).toBase64());
    Results downloaded(manager, &UpdateManager::fileDownloaded);
    std::vector<float> progress;
    QObject::connect(&manager, &UpdateManager::fileProgress, &manager, [&progress](float p) { progress.push_back(p); });
    manager.getInstaller();
    ASSERT_EQ(result(downloaded), UpdateManager::FileWritten);
    EXPECT_FALSE(progress.empty());
    const QString path = manager.installerPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), installer);
    file.close();
    // The file has a fixed name on every platform, whatever the address calls it: setup.run here.
    EXPECT_EQ(QFileInfo(path).fileName(), "CorvaneAutoUpdate.exe");
    // The mask keeps the read and write bits of the group and of others, and none may be set.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther |
                                                                          QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions()) << "the folder is private";
    EXPECT_TRUE(QFileInfo(path).isExecutable());

    // The file changed after the check: it does not start.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("rm -rf ~\n");
    // Closing writes the buffered bytes out, so the check before the start reads the changed file.
    file.close();
    EXPECT_FALSE(manager.launchInstaller());
    EXPECT_TRUE(started.isEmpty());
    // With the signed bytes put back the same file starts. The refusal depends on the content at
    // that moment and is not remembered.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(installer);
    file.close();
    EXPECT_TRUE(manager.launchInstaller());
    EXPECT_EQ(started, QStringList{path});
}

TEST_F(UpdateFixture, BadSignaturesAddressesAndAbortFail)
{
    const QByteArray installer(4000, 'i');
    HttpStub stub(httpOk("NEW_UPDATE|4000|log"));
    UpdateManager manager(nullptr, {stub.url(), "", keys.publicBase64()});
    Results checked(manager, &UpdateManager::versionChecked);
    manager.checkVersion();
    ASSERT_EQ(result(checked), UpdateManager::UpdateAvailable);
    Results downloaded(manager, &UpdateManager::fileDownloaded);

    // Signed by another key, or not at all.
    Keys other;
    // The first has the right form but the wrong key, the second is no signature at all. Each
    // download must end in Failure and leave no installer behind.
    for (const QByteArray& signature : {other.sign(installer), QByteArray("not a signature")}) {
        serveInstaller(stub, installer, signature);
        manager.getInstaller();
        EXPECT_EQ(result(downloaded), UpdateManager::Failure);
        EXPECT_TRUE(manager.installerPath().isEmpty() || !QFileInfo::exists(manager.installerPath()));
    }
    // Addresses the rule refuses.
    for (const char* address : {"ftp://127.0.0.1/setup.run", "http://example.com/setup.run", "setup.run"}) {
        // Another scheme, plain http to another host, and a name without scheme or host.
        SCOPED_TRACE(address);
        stub.setRoute("/net/message.php", httpOk(address));
        manager.getInstaller();
        EXPECT_EQ(result(downloaded), UpdateManager::Failure);
    }
    // Aborted before the transfer reports progress.
    serveInstaller(stub, installer, keys.sign(installer));
    // The signature is valid and the address is allowed again, so the Failure below can come only
    // from the abort.
    manager.getInstaller();
    manager.abort();
    // An abort is reported through the same signal as any other failure, so whoever waits for the
    // download gets an answer.
    EXPECT_EQ(result(downloaded), UpdateManager::Failure);
    EXPECT_FALSE(manager.launchInstaller());
}
